#include "engine/reso/string_synth_part.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/reso/random.h"
#include "tests/support/audio_analysis.h"

namespace reso {
namespace {

using tolvane::test::AllFinite;
using tolvane::test::AllZero;
using tolvane::test::PeakFrequency;
using tolvane::test::Rms;
using tolvane::test::ToneMagnitude;

constexpr double kRate = 48000.0;
constexpr size_t kChunk = 24;

struct Stereo {
  std::vector<float> out, aux;
};

// A string-synth part on its own memory. Default: chorus at position 0, which passes the dry
// signal unchanged.
class SynthRig {
 public:
  SynthRig(int polyphony, int effect = StringSynthPart::kChorus) {
    dsp::Random::Seed(dsp::Random::kInitialState);
    part_->Init(memory_->data());
    part_->set_effect(effect);
    part_->set_polyphony(polyphony);
    state_.note = 69.0f;
  }

  StringSynthPart& part() { return *part_; }
  PerformanceState& state() { return state_; }
  Patch& patch() { return patch_; }
  const uint16_t* memory() const { return memory_->data(); }

  Stereo Render(size_t chunks, bool strum = false) {
    Stereo o{std::vector<float>(chunks * kChunk), std::vector<float>(chunks * kChunk)};
    const std::vector<float> silence(kChunk, 0.0f);
    for (size_t c = 0; c < chunks; ++c) {
      state_.strum = strum && c == 0;
      part_->Process(state_, patch_, silence.data(), o.out.data() + c * kChunk, o.aux.data() + c * kChunk, kChunk);
    }
    state_.strum = 0;
    return o;
  }

  size_t NonZeroMemoryWords() const {
    size_t count = 0;
    for (uint16_t word : *memory_) count += word != 0;
    return count;
  }

 private:
  std::unique_ptr<StringSynthPart> part_ = std::make_unique<StringSynthPart>();
  std::unique_ptr<std::array<uint16_t, Reverb::kMemorySize>> memory_ =
      std::make_unique<std::array<uint16_t, Reverb::kMemorySize>>();
  PerformanceState state_ = {};
  Patch patch_ = {0.5f, 0.0f, 0.5f, 0.0f};
};

std::vector<float> Slice(const std::vector<float>& x, double from, double to) {
  return std::vector<float>(x.begin() + static_cast<long>(from * kRate), x.begin() + static_cast<long>(to * kRate));
}

// Polyphony 4, chord 0 (offsets 0, 0.01, 12): the first strum goes to group 1, whose second note
// (0.01 semitones up) is alone on the right output.
TEST(StringSynthPartTest, ChordNoteSoundsAtItsPitch) {
  for (float note : {57.0f, 69.0f, 81.0f}) {
    SCOPED_TRACE(note);
    SynthRig rig(4);
    rig.state().note = note;
    const Stereo s = rig.Render(600, true);
    const double hz = 440.0 * std::pow(2.0, (note + 0.01 - 69.0) / 12.0);
    EXPECT_NEAR(PeakFrequency(s.aux, kRate, 0.75 * hz, 1.25 * hz, 2400, 14400), hz, 0.002 * hz);
  }
}

// Brightness 0 plays the filtered square of the fundamentals; brightness 1 the sawtooth of the
// third oscillator, two octaves up (on the left output: notes 0 and 12, at 440 and 880 Hz).
TEST(StringSynthPartTest, BrightnessMovesTheRegistrationUpTwoOctaves) {
  struct Case {
    float brightness;
    bool fundamental_dominates;
  };
  for (const Case& c : {Case{0.0f, true}, Case{1.0f, false}}) {
    SCOPED_TRACE(c.brightness);
    SynthRig rig(4);
    rig.patch().brightness = c.brightness;
    const Stereo s = rig.Render(400, true);
    const double fundamental = ToneMagnitude(s.out, 440.0, kRate, 2400, 9600);
    const double top = ToneMagnitude(s.out, 3520.0, kRate, 2400, 9600);
    if (c.fundamental_dominates) {
      EXPECT_GT(fundamental, 20.0 * top);
    } else {
      EXPECT_GT(top, 20.0 * fundamental);
    }
  }
}

TEST(StringSynthPartTest, DampingSetsDecayUpToASustainedOrgan) {
  {
    SCOPED_TRACE("damping 0: gone after the 0.18 s decay");
    SynthRig rig(1);
    rig.patch().damping = 0.0f;
    const Stereo s = rig.Render(1000, true);
    EXPECT_GT(Rms(Slice(s.out, 0.0, 0.1)), 0.01);
    EXPECT_TRUE(AllZero(Slice(s.out, 0.25, 0.5)));
    EXPECT_TRUE(AllZero(Slice(s.aux, 0.25, 0.5)));
  }
  {
    SCOPED_TRACE("damping 0.5: a decay of about 2 s, steep at first");
    SynthRig rig(1);
    rig.patch().damping = 0.5f;
    const Stereo s = rig.Render(4800, true);
    const double early = Rms(Slice(s.out, 0.05, 0.15));
    const double late = Rms(Slice(s.out, 0.45, 0.55));  // (1 - 0.5 / 2.04)^4 = 0.32
    EXPECT_LT(late, 0.6 * early);
    EXPECT_GT(late, 0.15 * early);
    EXPECT_GT(Rms(Slice(s.out, 1.5, 1.6)), 0.0);
    EXPECT_TRUE(AllZero(Slice(s.out, 2.2, 2.4)));
  }
  {
    SCOPED_TRACE("damping 0.9995: held");
    SynthRig rig(1);
    rig.patch().damping = 0.9995f;
    const Stereo s = rig.Render(8000, true);  // 4 s: the attack takes about 1.3 s
    EXPECT_NEAR(Rms(Slice(s.out, 3.8, 4.0)), Rms(Slice(s.out, 2.0, 2.2)), 0.05 * Rms(Slice(s.out, 2.0, 2.2)));
  }
}

// Damping at the top holds the envelopes, but only of groups that have played: without a note
// the part is silent, and after one only the struck group sounds.
TEST(StringSynthPartTest, HoldSoundsOnlyGroupsThatWereStruck) {
  for (const int polyphony : {1, 2, 4}) {
    SCOPED_TRACE(polyphony);
    SynthRig rig(polyphony);
    rig.patch().damping = 0.9995f;
    const Stereo before = rig.Render(4000);  // 2 s
    EXPECT_TRUE(AllZero(before.out));
    EXPECT_TRUE(AllZero(before.aux));

    rig.state().note = 60.0f;
    const Stereo after = rig.Render(6000, true);  // 3 s: the attack takes about 1.3 s
    const std::vector<float> held = Slice(after.out, 2.0, 3.0);
    EXPECT_GT(Rms(held), 0.01);
    // Groups that never played sit at tonic 0 (8.2 Hz and its octaves): nothing there.
    const double played = ToneMagnitude(held, 261.63, kRate);
    for (const double unstruck : {8.18, 16.35, 32.7}) {
      EXPECT_LT(ToneMagnitude(held, unstruck, kRate), 1e-3 * played) << unstruck;
    }
  }
}

TEST(StringSynthPartTest, NotesAbove12kHzAreSilent) {
  SynthRig rig(4);
  rig.state().note = 127.0f;  // 12.4 kHz and up: above a quarter of the rate
  const Stereo s = rig.Render(100, true);
  // The first chunks still play the group's previous (low) pitch; from the fourth chunk on the
  // group has taken the note, and every oscillator stands still.
  const std::vector<float> out(s.out.begin() + 4 * kChunk, s.out.end());
  const std::vector<float> aux(s.aux.begin() + 4 * kChunk, s.aux.end());
  EXPECT_TRUE(AllZero(out));
  EXPECT_TRUE(AllZero(aux));
}

TEST(StringSynthPartTest, StrumHandsTheNewNoteToTheNextGroupAndLeavesTheOldOne) {
  SynthRig rig(2);
  rig.state().note = 60.0f;
  rig.Render(100, true);
  ASSERT_EQ(rig.part().active_group(), 1);
  ASSERT_FLOAT_EQ(rig.part().group_tonic(1), 60.0f);

  rig.state().note = 67.0f;
  rig.Render(1, true);
  EXPECT_EQ(rig.part().active_group(), 0);
  EXPECT_FLOAT_EQ(rig.part().group_tonic(0), 67.0f);
  EXPECT_FLOAT_EQ(rig.part().group_tonic(1), 60.0f);  // the old chord keeps its pitch
  // One chunk later, before the new group's acquisition delay has run out, the next note of a
  // block chord leaves it on its own note.
  rig.state().note = 71.0f;
  rig.Render(1, true);
  EXPECT_EQ(rig.part().active_group(), 1);
  EXPECT_FLOAT_EQ(rig.part().group_tonic(0), 67.0f);
  EXPECT_FLOAT_EQ(rig.part().group_tonic(1), 71.0f);
  rig.Render(10);
  EXPECT_FLOAT_EQ(rig.part().group_tonic(0), 67.0f);
  EXPECT_FLOAT_EQ(rig.part().group_tonic(1), 71.0f);
}

// Chorus and ensemble share the memory and keep it; a change to the reverb family clears it.
TEST(StringSynthPartTest, EffectChangeAcrossFamiliesClearsTheSharedMemory) {
  struct Case {
    int next_effect;
    bool cleared;
  };
  for (const Case& c : {Case{StringSynthPart::kEnsemble, false}, Case{StringSynthPart::kReverb, true}}) {
    SCOPED_TRACE(c.next_effect);
    SynthRig rig(1, StringSynthPart::kChorus);
    rig.patch().position = 0.5f;
    rig.Render(200, true);
    ASSERT_GT(rig.NonZeroMemoryWords(), 1000u);
    rig.part().set_effect(c.next_effect);
    // One frame: the reverb writes at most one word into each of its ten lines.
    float out[1] = {0.0f}, aux[1] = {0.0f};
    const float in[1] = {0.0f};
    rig.part().Process(rig.state(), rig.patch(), in, out, aux, 1);
    if (c.cleared) {
      EXPECT_LE(rig.NonZeroMemoryWords(), 10u);
    } else {
      EXPECT_GT(rig.NonZeroMemoryWords(), 1000u);
    }
  }
}

TEST(StringSynthPartTest, EveryEffectIsSilentWithoutANoteAndFiniteWithOne) {
  for (int effect = 0; effect < StringSynthPart::kNumEffects; ++effect) {
    for (int polyphony : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << "effect " << effect << " polyphony " << polyphony);
      SynthRig rig(polyphony, effect);
      rig.patch().position = 0.7f;
      const Stereo silent = rig.Render(200);
      EXPECT_TRUE(AllZero(silent.out));
      EXPECT_TRUE(AllZero(silent.aux));
      const Stereo played = rig.Render(200, true);
      EXPECT_TRUE(AllFinite(played.out));
      EXPECT_TRUE(AllFinite(played.aux));
      EXPECT_GT(Rms(played.out) + Rms(played.aux), 1e-3);
    }
  }
}

}  // namespace
}  // namespace reso
