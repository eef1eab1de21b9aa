#include "engine/reso/part.h"

#include <gtest/gtest.h>

#include <algorithm>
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
using tolvane::test::PeakAbs;
using tolvane::test::PeakFrequency;
using tolvane::test::Rms;

constexpr double kRate = 48000.0;
constexpr size_t kChunk = 24;

struct Stereo {
  std::vector<float> out, aux;
};

// A resonator part on its own reverb memory, played chunk by chunk as the voice does.
class PartRig {
 public:
  PartRig(int model, int polyphony) {
    dsp::Random::Seed(dsp::Random::kInitialState);
    part_->Init(memory_->data());
    part_->set_model(model);
    part_->set_polyphony(polyphony);
    state_.internal_exciter = 1;
    state_.note = 69.0f;
  }

  Part& part() { return *part_; }
  PerformanceState& state() { return state_; }
  Patch& patch() { return patch_; }

  // Renders `chunks` chunks; a strum in the first one when `strum` is set. `in` (optional) is
  // read from its start.
  Stereo Render(size_t chunks, bool strum = false, const std::vector<float>* in = nullptr) {
    Stereo o{std::vector<float>(chunks * kChunk), std::vector<float>(chunks * kChunk)};
    const std::vector<float> silence(kChunk, 0.0f);
    for (size_t c = 0; c < chunks; ++c) {
      state_.strum = strum && c == 0;
      const float* input = in != nullptr && (c + 1) * kChunk <= in->size() ? in->data() + c * kChunk : silence.data();
      part_->Process(state_, patch_, input, o.out.data() + c * kChunk, o.aux.data() + c * kChunk, kChunk);
    }
    state_.strum = 0;
    return o;
  }

 private:
  std::unique_ptr<Part> part_ = std::make_unique<Part>();
  std::unique_ptr<std::array<uint16_t, Reverb::kMemorySize>> memory_ =
      std::make_unique<std::array<uint16_t, Reverb::kMemorySize>>();
  PerformanceState state_ = {};
  Patch patch_ = {0.5f, 0.5f, 0.5f, 0.5f};
};

std::vector<float> Sum(const Stereo& s) {
  std::vector<float> x(s.out.size());
  for (size_t i = 0; i < x.size(); ++i) x[i] = s.out[i] + s.aux[i];
  return x;
}

TEST(PartTest, ModalModelSoundsAtThePlayedNote) {
  struct Case {
    float note;
    double hz;
  };
  for (const Case& c : {Case{57.0f, 220.0}, Case{69.0f, 440.0}, Case{81.0f, 880.0}}) {
    SCOPED_TRACE(c.note);
    PartRig rig(Part::kModal, 1);
    rig.state().note = c.note;
    const std::vector<float> x = Sum(rig.Render(800, true));  // 0.4 s
    EXPECT_NEAR(PeakFrequency(x, kRate, 0.9 * c.hz, 1.1 * c.hz, 2400, 19200), c.hz, 0.003 * c.hz);
  }
}

TEST(PartTest, StrumsGoToTheNextVoiceInTurn) {
  struct Case {
    int polyphony;
    std::vector<int> active;  // active voice after each of four strums
  };
  for (const Case& c : {Case{1, {0, 0, 0, 0}}, Case{2, {1, 0, 1, 0}}, Case{4, {1, 2, 3, 0}}}) {
    SCOPED_TRACE(c.polyphony);
    PartRig rig(Part::kModal, c.polyphony);
    for (int strum = 0; strum < 4; ++strum) {
      rig.Render(4, true);
      EXPECT_EQ(rig.part().active_voice(), c.active[strum]) << "strum " << strum;
    }
  }
}

// With several voices, even voices sound on the left output and odd voices on the right; with one
// voice both outputs carry it.
TEST(PartTest, VoicesAreSplitBetweenTheOutputs) {
  for (int model : {Part::kModal, Part::kString, Part::kFM, Part::kSympatheticStrings}) {
    for (int polyphony : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << "model " << model << " polyphony " << polyphony);
      PartRig rig(model, polyphony);
      for (int strum = 0; strum < std::min(polyphony, 2); ++strum) {
        const Stereo s = rig.Render(100, true);
        const int voice = rig.part().active_voice();
        if (polyphony == 1) {
          EXPECT_GT(Rms(s.out), 1e-3);
          EXPECT_GT(Rms(s.aux), 1e-3);
        } else if (strum == 0) {
          // Only the newly struck voice sounds yet.
          EXPECT_EQ(voice % 2, 1);
          EXPECT_TRUE(AllZero(s.out));
          EXPECT_GT(Rms(s.aux), 1e-3);
        } else {
          EXPECT_EQ(voice % 2, 0);
          EXPECT_GT(Rms(s.out), 1e-3);
        }
      }
    }
  }
}

TEST(PartTest, NoteJumpsAreTakenAtOnceAndSmallStepsSmoothed) {
  PartRig rig(Part::kModal, 1);
  rig.Render(20, true);
  ASSERT_FLOAT_EQ(rig.part().voice_note(0), 69.0f);

  // 0.5 semitones: more than the 0.4 jump threshold.
  rig.state().note = 69.5f;
  rig.Render(1);
  EXPECT_FLOAT_EQ(rig.part().voice_note(0), 69.5f);

  // 0.3 semitones: the median of the last four notes holds the old note for one chunk, then the
  // note glides towards the new one.
  rig.state().note = 69.8f;
  rig.Render(1);
  EXPECT_FLOAT_EQ(rig.part().voice_note(0), 69.5f);
  rig.Render(1);
  const float moving = rig.part().voice_note(0);
  EXPECT_GT(moving, 69.5f);
  EXPECT_LT(moving, 69.8f);
  rig.Render(400);
  EXPECT_NEAR(rig.part().voice_note(0), 69.8f, 1e-3f);
}

TEST(PartTest, StrumLeavesThePreviousVoiceAtTheNoteItWasPlaying) {
  PartRig rig(Part::kModal, 2);
  rig.state().note = 60.0f;
  rig.Render(100, true);  // voice 1 at 60, settled
  // A slow glide: each step is below the jump threshold, so the smoother follows it.
  for (int step = 1; step <= 20; ++step) {
    rig.state().note = 60.0f + 0.05f * static_cast<float>(step);
    rig.Render(1);
  }
  const float glided = rig.part().voice_note(1);
  EXPECT_GT(glided, 60.5f);
  rig.state().note = 72.0f;
  rig.Render(1, true);
  EXPECT_EQ(rig.part().active_voice(), 0);
  EXPECT_FLOAT_EQ(rig.part().voice_note(0), 72.0f);
  EXPECT_FLOAT_EQ(rig.part().voice_note(1), glided);
}

// Notes of a block chord strum in successive chunks: each voice keeps the note it took one chunk
// before, whatever was played before the chord, also on a fresh part.
TEST(PartTest, BlockChordLeavesEveryVoiceOnItsOwnNote) {
  for (const bool fresh : {true, false}) {
    SCOPED_TRACE(fresh);
    PartRig rig(Part::kFM, 4);
    if (!fresh) {
      rig.state().note = 48.0f;
      rig.Render(100, true);
    }
    for (const float note : {72.0f, 76.0f, 79.0f, 84.0f}) {
      rig.state().note = note;
      rig.Render(1, true);
    }
    float notes[4];
    for (int v = 0; v < 4; ++v) notes[v] = rig.part().voice_note(v);
    std::sort(notes, notes + 4);
    EXPECT_FLOAT_EQ(notes[0], 72.0f);
    EXPECT_FLOAT_EQ(notes[1], 76.0f);
    EXPECT_FLOAT_EQ(notes[2], 79.0f);
    EXPECT_FLOAT_EQ(notes[3], 84.0f);
  }
}

TEST(PartTest, QuantizedSympatheticStringsFollowTheChordTable) {
  PartRig rig(Part::kSympatheticStringsQuantized, 2);
  float notes[4];
  rig.part().ComputeSympatheticStringsNotes(0.0f, 60.0f, 2.0f + 10.0f, notes, 4);
  const float expected[4] = {48.0f, 64.0f, 67.0f, 72.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(notes[i], expected[i]) << i;
}

TEST(PartTest, SympatheticStringsSpreadWithStructureAndDoubleTheLowerStrings) {
  PartRig rig(Part::kSympatheticStrings, 1);
  float low[8], high[8];
  rig.part().ComputeSympatheticStringsNotes(0.0f, 60.0f, 0.3f, low, 8);
  rig.part().ComputeSympatheticStringsNotes(0.0f, 60.0f, 0.8f, high, 8);
  EXPECT_FLOAT_EQ(low[0], 60.0f);
  // Strings 1..4 climb the anchors (octave below, fifth below, unison, fifth, octave, ...): a
  // higher structure puts each of them at least as high.
  for (int i = 1; i < 5; ++i) {
    EXPECT_GE(low[i], low[i - 1] - 12.01f) << i;
    EXPECT_GE(high[i], low[i]) << i;
  }
  EXPECT_GT(high[4], 60.0f + 12.0f);
  // Strings 5, 6, 7 double strings 0, 1, 2, a few cents sharp.
  const float detune[3] = {0.013f, 0.011f, 0.007f};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(low[i + 5] - low[i], detune[i], 1e-5f) << i;
}

TEST(PartTest, SilenceStaysExactlyZeroInEveryModel) {
  for (int model = 0; model < Part::kNumModels; ++model) {
    for (int polyphony : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "model " << model << " polyphony " << polyphony);
      PartRig rig(model, polyphony);
      const Stereo s = rig.Render(400);
      EXPECT_TRUE(AllZero(s.out));
      EXPECT_TRUE(AllZero(s.aux));
    }
  }
}

TEST(PartTest, LimiterKeepsLoudInputBoundedAndFinite) {
  std::vector<float> noise(400 * kChunk);
  uint32_t seed = 7;
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = 1000.0f * (static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
  }
  for (int model = 0; model < Part::kNumModels; ++model) {
    SCOPED_TRACE(model);
    PartRig rig(model, 2);
    rig.state().internal_exciter = 0;
    const Stereo s = rig.Render(400, true, &noise);
    ASSERT_TRUE(AllFinite(s.out));
    ASSERT_TRUE(AllFinite(s.aux));
    // Once the peak follower has caught up, the gain keeps the output below full scale.
    const std::vector<float> out(s.out.begin() + s.out.size() / 2, s.out.end());
    const std::vector<float> aux(s.aux.begin() + s.aux.size() / 2, s.aux.end());
    EXPECT_LE(PeakAbs(out), 1.0);
    EXPECT_LE(PeakAbs(aux), 1.0);
    EXPECT_GT(PeakAbs(out) + PeakAbs(aux), 0.1);
  }
}

}  // namespace
}  // namespace reso
