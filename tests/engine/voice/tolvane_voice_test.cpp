#include "engine/voice/tolvane_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/base/rest_gate.h"
#include "tests/engine/voice/voice_test_rig.h"
#include "tests/support/audio_analysis.h"

namespace Tolvane {
namespace {

using test::Noise;
using test::Slice;
using test::Stereo;
using test::VoiceRig;
using tolvane::test::AllFinite;
using tolvane::test::AllZero;
using tolvane::test::PeakAbs;
using tolvane::test::PeakFrequency;
using tolvane::test::Rms;

constexpr int kModal = 0;
constexpr int kStringSynthChorus = 7;
constexpr int kClassic = 0, kMallet = 1, kPlectrum = 2, kParticles = 3;

// MIDI 69 sounds at 440 Hz at every rate: the engine runs at 48 kHz and the voice shifts its
// note by 12 log2(48000 / rate).
TEST(TolvaneVoiceTest, PlayedNoteSoundsAtItsFrequencyAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    SCOPED_TRACE(rate);
    VoiceRig rig(kModal, 1, rate);
    rig.voice().NoteOn(69, 100);
    const std::vector<float> x = rig.RenderSeconds(0.2).Sum();
    EXPECT_NEAR(rig.voice().performance_state().note, 69.0 + 12.0 * std::log2(48000.0 / rate), 1e-4);
    EXPECT_NEAR(PeakFrequency(x, rate, 380.0, 500.0, rig.Frames(0.05), rig.Frames(0.2)), 440.0, 1.3);
  }
}

TEST(TolvaneVoiceTest, FMTransposesTheEngine) {
  struct Case {
    float fm;
    double hz;
  };
  for (const Case& c : {Case{0.25f, 110.0}, Case{0.5f, 440.0}, Case{0.75f, 1760.0}}) {
    SCOPED_TRACE(c.fm);
    VoiceRig rig(kModal, 1);
    rig.voice().SetFM(c.fm);
    rig.voice().NoteOn(69, 100);
    const std::vector<float> x = rig.RenderSeconds(0.3).Sum();
    EXPECT_NEAR(PeakFrequency(x, 48000.0, 0.8 * c.hz, 1.2 * c.hz, 2400, 14400), c.hz, 0.003 * c.hz);
  }
}

TEST(TolvaneVoiceTest, NoteOnsOfOneBlockStartInSuccessiveChunks) {
  VoiceRig rig(kModal, 4);
  for (int i = 0; i < 9; ++i) rig.voice().NoteOn(60 + i, 100);
  // The ninth is not queued, yet the voice's note and gate follow it at once.
  EXPECT_EQ(rig.voice().pending_notes(), 8);
  EXPECT_EQ(rig.voice().note(), 68.0f);
  EXPECT_TRUE(rig.voice().gate());
  for (int chunk = 0; chunk < 10; ++chunk) {
    rig.Render(TolvaneVoice::kChunkSize);
    const reso::PerformanceState& state = rig.voice().performance_state();
    if (chunk < 8) {
      EXPECT_EQ(state.strum, 1) << chunk;
      EXPECT_EQ(state.note, static_cast<float>(60 + chunk)) << chunk;
    } else {
      EXPECT_EQ(state.strum, 0) << chunk;
    }
  }
}

// Velocity scales the excitation (here an external click), with a floor of 0.2.
TEST(TolvaneVoiceTest, VelocityScalesTheExcitationFromAFloorOf0_2) {
  struct Case {
    int velocity;
    float expected;
  };
  std::vector<float> click(9600, 0.0f);
  click[0] = 0.05f;
  double full_level = 0.0;
  for (const Case& c : {Case{127, 1.0f}, Case{0, 0.2f}}) {
    SCOPED_TRACE(c.velocity);
    VoiceRig rig(kModal, 1);
    rig.voice().SetInternalExciter(false);
    rig.voice().NoteOn(69, c.velocity);
    EXPECT_FLOAT_EQ(rig.voice().velocity(), c.expected);
    const std::vector<float> x = rig.Render(click.size(), &click).Sum();
    const double level = Rms(x);
    if (c.velocity == 127) {
      full_level = level;
      EXPECT_GT(level, 1e-4);
      EXPECT_LT(PeakAbs(x), 0.2);  // in the limiter's almost linear range
    } else {
      EXPECT_NEAR(level / full_level, 0.2, 0.01);
    }
  }
}

TEST(TolvaneVoiceTest, NoteOffOfAnotherNoteLeavesTheGateOn) {
  VoiceRig rig;
  rig.voice().NoteOn(60, 100);
  rig.voice().NoteOn(64, 100);
  rig.voice().NoteOff(60);
  EXPECT_TRUE(rig.voice().gate());
  rig.voice().NoteOff(64);
  EXPECT_FALSE(rig.voice().gate());
}

// With polyphony 2 or 4 the first note goes to voice 1 (right), the next to voice 2 or 0 (left).
TEST(TolvaneVoiceTest, PolyphonicVoicesAlternateBetweenTheChannels) {
  for (int model = 0; model < 5; ++model) {
    for (int polyphony : {2, 4}) {
      SCOPED_TRACE(testing::Message() << "model " << model << " polyphony " << polyphony);
      VoiceRig rig(model, polyphony);
      rig.voice().NoteOn(60, 100);
      const Stereo first = rig.RenderSeconds(0.1);
      EXPECT_TRUE(AllZero(first.left));
      EXPECT_GT(Rms(first.right), 1e-3);
      rig.voice().NoteOn(67, 100);
      const Stereo second = rig.RenderSeconds(0.1);
      EXPECT_GT(Rms(second.left), 1e-3);
    }
  }
}

TEST(TolvaneVoiceTest, ModelChangeSilencesWhatRang) {
  for (int next_model : {kModal, kStringSynthChorus}) {
    SCOPED_TRACE(next_model);
    VoiceRig rig(1, 2);  // sympathetic strings ring for seconds
    rig.voice().NoteOn(60, 100);
    rig.RenderSeconds(0.2);
    ASSERT_GT(Rms(rig.RenderSeconds(0.05).Sum()), 1e-3);
    rig.voice().SetModel(next_model);
    const Stereo after = rig.RenderSeconds(0.2);
    EXPECT_TRUE(AllZero(after.left));
    EXPECT_TRUE(AllZero(after.right));
    EXPECT_EQ(rig.voice().use_string_synth(), next_model >= 6);
  }
}

// Without notes or input every model is silent to the last bit, whatever the exciter mode, as
// long as neither the mode (Flow, Noise) nor the damping (FM above 0.9, string synth above 0.98)
// makes a drone.
TEST(TolvaneVoiceTest, EveryModelIsExactlySilentWithoutExcitation) {
  for (int model = 0; model < TolvaneVoice::kNumModels; ++model) {
    for (int polyphony : {1, 4}) {
      for (int mode : {kClassic, kMallet, kPlectrum, kParticles}) {
        SCOPED_TRACE(testing::Message() << "model " << model << " polyphony " << polyphony << " mode " << mode);
        VoiceRig rig(model, polyphony);
        rig.voice().SetExciterMode(mode);
        const Stereo s = rig.RenderSeconds(0.1);
        EXPECT_TRUE(AllZero(s.left));
        EXPECT_TRUE(AllZero(s.right));
      }
    }
  }
}

// A script of notes and setting changes, rendered twice from a fresh voice and a reseeded random
// source, gives the same bits.
TEST(TolvaneVoiceTest, SameScriptRendersBitIdentically) {
  auto render = [](int model) {
    VoiceRig rig(model, 2);
    rig.voice().SetExciterMode(kParticles);
    rig.voice().SetFriction(0.6f);
    rig.voice().SetImpactHardness(0.7f);
    Stereo all;
    for (int step = 0; step < 6; ++step) {
      if (step == 3) rig.voice().SetExciterMode(kClassic);
      rig.voice().SetStructure(0.2f + 0.1f * static_cast<float>(step));
      rig.voice().NoteOn(48 + 5 * step, 40 + 15 * step);
      const Stereo s = rig.Render(4000, nullptr, 37);  // odd blocks: chunks straddle them
      rig.voice().NoteOff(48 + 5 * step);
      all.left.insert(all.left.end(), s.left.begin(), s.left.end());
      all.right.insert(all.right.end(), s.right.begin(), s.right.end());
    }
    return all;
  };
  for (int model = 0; model < TolvaneVoice::kNumModels; ++model) {
    SCOPED_TRACE(model);
    const Stereo a = render(model);
    const Stereo b = render(model);
    EXPECT_GT(Rms(a.Sum()), 1e-4);
    EXPECT_TRUE(a.left == b.left);
    EXPECT_TRUE(a.right == b.right);
  }
}

TEST(TolvaneVoiceTest, OutputStaysFiniteUnderLoudAndBrokenInput) {
  std::vector<float> input = Noise(12000, 1000.0f);
  input[100] = std::numeric_limits<float>::quiet_NaN();
  input[5000] = std::numeric_limits<float>::infinity();
  input[5001] = -std::numeric_limits<float>::infinity();
  for (int model = 0; model < TolvaneVoice::kNumModels; ++model) {
    for (int mode = 0; mode < TolvaneVoice::kNumExciterModes; ++mode) {
      SCOPED_TRACE(testing::Message() << "model " << model << " mode " << mode);
      VoiceRig rig(model, 4);
      rig.voice().SetExciterMode(mode);
      rig.voice().SetFriction(1.0f);
      rig.voice().SetImpactHardness(1.0f);
      rig.voice().SetStructureEnvelope(1.0f);
      rig.voice().SetDamping(0.9995f);
      rig.voice().SetBrightness(0.9995f);
      rig.voice().SetLevel(1.0f);
      rig.voice().NoteOn(30 + 7 * model, 127);
      rig.voice().NoteOn(100, 64);
      const Stereo s = rig.Render(input.size(), &input);
      ASSERT_TRUE(AllFinite(s.left));
      ASSERT_TRUE(AllFinite(s.right));
      EXPECT_GT(PeakAbs(s.left) + PeakAbs(s.right), 0.0);
    }
  }
}

// Every ordered pair of exciter modes with a note held through the switch: the new mode takes
// over from whatever state the previous one left (run under the sanitizers, this also catches
// conversions of out-of-range state).
TEST(TolvaneVoiceTest, ExciterModeSwitchesWithANoteHeldStayFinite) {
  for (int from = 0; from < TolvaneVoice::kNumExciterModes; ++from) {
    for (int to = 0; to < TolvaneVoice::kNumExciterModes; ++to) {
      SCOPED_TRACE(testing::Message() << "mode " << from << " then " << to);
      VoiceRig rig(kModal, 1);
      rig.voice().SetExciterMode(from);
      rig.voice().SetExciterParameter(0.9f);  // flow flips its polarity often
      rig.voice().NoteOn(60, 100);
      const Stereo before = rig.RenderSeconds(0.15);
      rig.voice().SetExciterMode(to);
      const Stereo after = rig.RenderSeconds(0.15);
      ASSERT_TRUE(AllFinite(before.left) && AllFinite(after.left) && AllFinite(after.right));
      EXPECT_GT(PeakAbs(after.left) + PeakAbs(after.right), 0.0);
    }
  }
}

TEST(TolvaneVoiceTest, RenderBeforeInitIsSilentAndNullOutputsWriteNothing) {
  auto voice = std::make_unique<TolvaneVoice>();
  voice->NoteOn(60, 100);
  voice->SetModel(3);
  std::vector<float> left(100, 1.0f), right(100, 1.0f);
  voice->Render(nullptr, left.data(), right.data(), left.size());
  EXPECT_TRUE(AllZero(left));
  EXPECT_TRUE(AllZero(right));

  voice->Init(48000.0f);
  std::fill(right.begin(), right.end(), 1.0f);
  voice->Render(nullptr, nullptr, right.data(), right.size());
  EXPECT_EQ(right, std::vector<float>(100, 1.0f));
  voice->Render(nullptr, left.data(), right.data(), 0);
}

// Friction bows the resonator while the key is held; without it a strike just rings out.
TEST(TolvaneVoiceTest, FrictionSustainsTheNoteWhileTheKeyIsHeld) {
  struct Case {
    float friction;
    bool sustained;
  };
  for (const Case& c : {Case{0.0f, false}, Case{1.0f, true}}) {
    SCOPED_TRACE(c.friction);
    VoiceRig rig(kModal, 1);
    rig.voice().SetFriction(c.friction);
    rig.voice().SetDamping(0.3f);
    rig.voice().NoteOn(57, 127);
    const std::vector<float> x = rig.RenderSeconds(1.5).Sum();
    const double early = Rms(Slice(x, rig.Frames(0.1), rig.Frames(0.3)));
    const double late = Rms(Slice(x, rig.Frames(1.3), rig.Frames(1.5)));
    if (c.sustained) {
      EXPECT_GT(late, 0.3 * early);
    } else {
      EXPECT_LT(late, 0.05 * early);
    }
  }
}

// Structure envelope 1, velocity 1: the note-on lifts structure 18 % of the way to the top,
// falling back by 1.2 % per chunk while the key is held. Impact hardness brightens the patch
// while the strike decays.
TEST(TolvaneVoiceTest, NoteOnEnvelopesShapeTheEnginePatch) {
  VoiceRig rig(kModal, 1);
  rig.voice().SetStructure(0.3f);
  rig.voice().SetStructureEnvelope(1.0f);
  rig.Render(TolvaneVoice::kChunkSize * 400, nullptr, TolvaneVoice::kChunkSize);  // the patch smoothing settles
  ASSERT_NEAR(rig.voice().engine_patch().structure, 0.3f, 1e-6f);
  rig.voice().NoteOn(60, 127);
  rig.Render(TolvaneVoice::kChunkSize, nullptr, TolvaneVoice::kChunkSize);
  const float lift = (0.9995f - 0.3f) * 0.18f;
  EXPECT_NEAR(rig.voice().engine_patch().structure, 0.3f + lift, 1e-5f);
  rig.Render(TolvaneVoice::kChunkSize * 100, nullptr, TolvaneVoice::kChunkSize);
  EXPECT_NEAR(rig.voice().engine_patch().structure, 0.3f + lift * std::pow(0.988f, 100.0f), 1e-4f);

  VoiceRig struck(kModal, 1);
  struck.voice().SetImpactHardness(1.0f);
  struck.voice().SetBrightness(0.3f);
  struck.Render(TolvaneVoice::kChunkSize * 400);
  struck.voice().NoteOn(60, 127);
  struck.Render(TolvaneVoice::kChunkSize);
  EXPECT_GT(struck.voice().engine_patch().brightness, 0.5f);  // 0.3 + 0.24 x 1.25
  struck.Render(TolvaneVoice::kChunkSize * 400);
  EXPECT_NEAR(struck.voice().engine_patch().brightness, 0.3f, 1e-3f);
}

}  // namespace
}  // namespace Tolvane

namespace Tolvane {
namespace {

// Bowed and released, a voice whose engine rests through the wait goes on as one whose stages never
// rest: the voice's noise and a second bowed note give the same bits.
TEST(TolvaneVoiceTest, FrictionAfterARestSoundsAsFrictionThatKeptRunning) {
  struct Played {
    std::vector<float> noise;
    std::vector<float> note;
    bool rested = false;
  };
  auto play = [](bool mayRest, double wait) {
    BK::gRestingAllowed.store(mayRest);
    VoiceRig rig(kModal, 1);
    rig.voice().SetFriction(1.0f);
    rig.voice().SetDamping(0.3f);
    rig.voice().NoteOn(57, 127);
    rig.RenderSeconds(0.5);
    rig.voice().NoteOff(57);
    rig.RenderSeconds(wait);
    Played played;
    played.rested = rig.voice().resting();
    for (int i = 0; i < 64; ++i) played.noise.push_back(rig.voice().NextNoiseSample(0.2f));
    rig.voice().NoteOn(60, 100);
    played.note = rig.RenderSeconds(0.5).Sum();
    BK::gRestingAllowed.store(true);
    return played;
  };
  for (const double wait : {0.77, 6.0}) {
    SCOPED_TRACE(wait);
    const Played rested = play(true, wait);
    const Played running = play(false, wait);
    EXPECT_EQ(rested.rested, wait > 1.0);
    EXPECT_FALSE(running.rested);
    EXPECT_EQ(rested.noise, running.noise);
    EXPECT_GT(Rms(running.note), 1e-3);
    EXPECT_EQ(rested.note, running.note);
  }
}

}  // namespace
}  // namespace Tolvane
