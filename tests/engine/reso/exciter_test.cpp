#include "engine/reso/exciter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/reso/random.h"
#include "tests/support/audio_analysis.h"

namespace reso {
namespace {

using tolvane::test::AllFinite;
using tolvane::test::FirstAbove;
using tolvane::test::PeakAbs;
using tolvane::test::PeakIndex;
using tolvane::test::Rms;
using tolvane::test::SignChanges;
using tolvane::test::ZeroCrossingFrequency;

constexpr double kRate = 48000.0;
constexpr size_t kChunk = 24;

Exciter MakeExciter(int model, float parameter, float timbre) {
  dsp::Random::Seed(dsp::Random::kInitialState);  // the same random sequence for every case
  Exciter exciter;
  exciter.Init();
  exciter.set_model(model);
  exciter.set_parameter(parameter);
  exciter.set_timbre(timbre);
  return exciter;
}

size_t Samples(double seconds) { return static_cast<size_t>(seconds * kRate); }

// Renders `total` seconds in 24-frame chunks, with the flags the voice sends: a note starts in the
// first chunk and is held for `hold` seconds, then released. A rising edge is also sent at every
// multiple of `repeat` seconds when it is above 0.
std::vector<float> PlayNote(Exciter& exciter, double hold, double total, double repeat = 0.0) {
  std::vector<float> out(Samples(total));
  const size_t hold_end = Samples(hold);
  const size_t period = Samples(repeat);
  bool gate_was_on = false;
  for (size_t start = 0; start < out.size(); start += kChunk) {
    const size_t n = std::min(kChunk, out.size() - start);
    const bool gate = start < hold_end;
    uint8_t flags = 0;
    if (start == 0 || (period > 0 && gate && start % period < kChunk)) flags |= Exciter::kRisingEdge;
    if (gate) flags |= Exciter::kGate;
    if (!gate && gate_was_on) flags |= Exciter::kFallingEdge;
    gate_was_on = gate;
    exciter.Process(flags, out.data() + start, n);
  }
  return out;
}

// Mallet and plectrum make one event per note: the mallet's impulse at the onset, the plectrum's
// small negative pre-push at the onset and its release 64 + 4096 parameter^2 samples later (the
// countdown already runs on the onset sample). Timbre 1 leaves the filter wide open.
TEST(Exciter, ImpulseModelsPlaceTheirPulsesAfterTheOnset) {
  struct Case {
    int model;
    float parameter;
    long peak_index;
    float first_sign;
  };
  const Case cases[] = {
      {Exciter::kMallet, 0.0f, 0, 1.0f},       {Exciter::kMallet, 1.0f, 0, 1.0f},
      {Exciter::kPlectrum, 0.0f, 63, -1.0f},    // 1.3 ms: the third 24-frame chunk
      {Exciter::kPlectrum, 0.5f, 1087, -1.0f},  // 23 ms
      {Exciter::kPlectrum, 1.0f, 4159, -1.0f},  // 87 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << ", parameter " << c.parameter);
    Exciter exciter = MakeExciter(c.model, c.parameter, 1.0f);
    const std::vector<float> out = PlayNote(exciter, 0.15, 0.2);
    ASSERT_TRUE(AllFinite(out));
    const long peak_index = PeakIndex(out);
    const float peak = std::fabs(out[peak_index]);
    EXPECT_EQ(FirstAbove(out, 0.0f), 0);
    EXPECT_EQ(out[0] > 0.0f ? 1.0f : -1.0f, c.first_sign);
    EXPECT_EQ(peak_index, c.peak_index);
    EXPECT_GT(out[peak_index], 0.0f);
    // One event only: before the release nothing louder than the pre-push, after it silence.
    if (peak_index > 8) {
      EXPECT_LT(PeakAbs(std::vector<float>(out.begin() + 1, out.begin() + peak_index - 4)), 0.06f * peak);
    }
    EXPECT_LT(PeakAbs(std::vector<float>(out.begin() + peak_index + 400, out.end())), 1e-4f * peak);
  }
}

// Lower timbres low-pass the same impulse: the pulse becomes longer and its spectrum darker.
TEST(Exciter, TimbreDarkensTheMalletPulse) {
  const float timbres[] = {0.3f, 0.5f, 0.75f, 1.0f};
  long previous_width = 1 << 30, first_width = 0;
  for (float timbre : timbres) {
    SCOPED_TRACE(timbre);
    Exciter exciter = MakeExciter(Exciter::kMallet, 0.0f, timbre);
    const std::vector<float> out = PlayNote(exciter, 0.01, 0.01);
    const float peak = static_cast<float>(PeakAbs(out));
    long width = 0;
    for (float v : out) width += std::fabs(v) > 0.1f * peak;
    EXPECT_LE(width, previous_width);
    previous_width = width;
    if (timbre == timbres[0]) first_width = width;
  }
  EXPECT_GE(first_width, 4 * previous_width);
}

// Which models keep sounding: the impulse models are silent once their event has passed, the
// particles make grains only while the key is held, flow and noise sound regardless of the gate.
TEST(Exciter, GateDecidesWhichModelsSound) {
  struct Case {
    int model;
    bool sounds_while_held;     // from 100 ms after the onset to the release
    bool sounds_after_release;  // from 10 ms after the release
  };
  const Case cases[] = {
      {Exciter::kMallet, false, false}, {Exciter::kPlectrum, false, false}, {Exciter::kParticles, true, false},
      {Exciter::kFlow, true, true},     {Exciter::kNoise, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model);
    Exciter exciter = MakeExciter(c.model, 0.5f, 0.7f);
    const std::vector<float> out = PlayNote(exciter, 0.6, 1.2);
    const std::vector<float> held(out.begin() + Samples(0.1), out.begin() + Samples(0.6));
    const std::vector<float> released(out.begin() + Samples(0.61), out.end());
    EXPECT_EQ(PeakAbs(held) > 0.01, c.sounds_while_held);
    EXPECT_EQ(PeakAbs(released) > 0.01, c.sounds_after_release);
    if (!c.sounds_after_release) {
      EXPECT_LT(PeakAbs(released), 1e-6);
    }
  }
}

// Particles: a grain at the onset, then grains at random intervals (0.02 to 1.25 times 150 ms) that
// shrink as the note goes on; each new note starts the sequence afresh.
TEST(Exciter, ParticlesScatterGrainsAndRestartWithEachNote) {
  Exciter exciter = MakeExciter(Exciter::kParticles, 0.5f, 0.5f);
  const std::vector<float> out = PlayNote(exciter, 2.0, 2.0, 1.0);
  ASSERT_TRUE(AllFinite(out));
  // At this timbre a grain is a positive pulse a few samples long.
  std::vector<size_t> grains;
  std::vector<float> heights;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] > 1e-7f && out[i] > 10.0f * std::fabs(i > 0 ? out[i - 1] : 0.0f)) {
      grains.push_back(i);
      heights.push_back(static_cast<float>(PeakAbs(std::vector<float>(out.begin() + i, out.begin() + i + 4))));
    }
  }
  ASSERT_GE(grains.size(), 6u);
  EXPECT_EQ(grains[0], 0u);
  const size_t second_note = Samples(1.0);
  const auto restart = std::find(grains.begin(), grains.end(), second_note);
  ASSERT_NE(restart, grains.end());
  const size_t first_of_second = static_cast<size_t>(restart - grains.begin());
  ASSERT_GE(first_of_second, 3u);
  for (size_t g = 1; g < grains.size(); ++g) {
    if (g == first_of_second) continue;
    EXPECT_GE(grains[g] - grains[g - 1], 145u) << g;
    EXPECT_LE(grains[g] - grains[g - 1], 9001u) << g;
  }
  // Shrinking within a note, full size again at the next.
  EXPECT_LT(heights[first_of_second - 1], 0.6f * heights[0]);
  EXPECT_GT(heights[first_of_second], 1.5f * heights[first_of_second - 1]);
}

// Flow at parameter 0 holds +-0.5 and flips polarity about five times a second; at parameter 1 it is
// white noise. Noise gets brighter as the timbre rises.
TEST(Exciter, FlowAndNoiseTextures) {
  {
    Exciter exciter = MakeExciter(Exciter::kFlow, 0.0f, 1.0f);
    const std::vector<float> out = PlayNote(exciter, 5.0, 5.0);
    EXPECT_GT(out[0], 0.0f);
    const long flips = SignChanges(out);
    EXPECT_GE(flips, 8);
    EXPECT_LE(flips, 45);
    EXPECT_NEAR(Rms(out), 0.5, 0.01);
  }
  double previous_rate = 0.0;
  const float timbres[] = {0.3f, 0.45f, 0.6f, 0.75f};
  for (float timbre : timbres) {
    SCOPED_TRACE(timbre);
    Exciter exciter = MakeExciter(Exciter::kNoise, 0.5f, timbre);
    const std::vector<float> out = PlayNote(exciter, 0.5, 0.5);
    const double rate = ZeroCrossingFrequency(out, kRate);
    EXPECT_GT(rate, 1.05 * previous_rate);
    previous_rate = rate;
  }
}

// Every model at the ends of its parameter and timbre ranges, with a note every 100 ms: finite,
// bounded and never silent.
TEST(Exciter, OutputsAreFiniteAndBoundedAtTheExtremes) {
  for (int model = 0; model < Exciter::kNumModels; ++model) {
    for (float parameter : {0.0f, 1.0f}) {
      for (float timbre : {0.3f, 1.0f}) {  // the voice's range
        SCOPED_TRACE(testing::Message() << "model " << model << ", parameter " << parameter << ", timbre " << timbre);
        Exciter exciter = MakeExciter(model, parameter, timbre);
        const std::vector<float> out = PlayNote(exciter, 1.0, 1.0, 0.1);
        ASSERT_TRUE(AllFinite(out));
        EXPECT_LT(PeakAbs(out), 2.0);
        EXPECT_GT(PeakAbs(out), 1e-3);
      }
    }
  }
}

// A model chosen while a note is held starts from state that is valid for it, whatever ran before:
// the models that sound with the key held (particles, flow, noise) keep sounding after the switch.
// Flow is left at its negative polarity, which particles must not take for a grain size.
TEST(Exciter, EveryModelSwitchWithANoteHeldStartsFromValidState) {
  const auto sounds_while_held = [](int model) {
    return model == Exciter::kParticles || model == Exciter::kFlow || model == Exciter::kNoise;
  };
  for (int from = 0; from < Exciter::kNumModels; ++from) {
    for (int to = 0; to < Exciter::kNumModels; ++to) {
      SCOPED_TRACE(testing::Message() << "model " << from << " then " << to);
      Exciter exciter = MakeExciter(from, 0.0f, 0.5f);
      std::vector<float> before(kChunk);
      exciter.Process(Exciter::kRisingEdge | Exciter::kGate, before.data(), kChunk);
      // Up to two seconds, until flow's held level is negative (its output follows the polarity).
      for (size_t i = 0; i < Samples(2.0) / kChunk; ++i) {
        exciter.Process(Exciter::kGate, before.data(), kChunk);
        if (from != Exciter::kFlow || (i > 100 && before.back() < 0.0f)) break;
      }
      if (from == Exciter::kFlow) {
        ASSERT_LT(before.back(), 0.0f);
      }

      exciter.set_model(to);
      exciter.set_parameter(1.0f);  // particles keep their full spread at 1
      std::vector<float> after(Samples(0.5));
      for (size_t start = 0; start + kChunk <= after.size(); start += kChunk)
        exciter.Process(Exciter::kGate, after.data() + start, kChunk);
      ASSERT_TRUE(AllFinite(after));
      EXPECT_LE(PeakAbs(after), 2.0);
      // The last quarter second lies past the previous model's filter tail.
      const std::vector<float> late(after.begin() + static_cast<long>(Samples(0.25)), after.end());
      if (sounds_while_held(to)) {
        EXPECT_GT(PeakAbs(late), 0.01);
      }
    }
  }
}

}  // namespace
}  // namespace reso
