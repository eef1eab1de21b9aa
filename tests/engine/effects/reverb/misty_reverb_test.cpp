#include "engine/effects/reverb/misty_reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/rest_gate.h"
#include "tests/support/audio_analysis.h"

namespace Tolvane {
namespace {

using tolvane::test::AllFinite;
using tolvane::test::AllZero;
using tolvane::test::DecayTime;
using tolvane::test::PeakAbs;

constexpr float kRate = 48000.0f;

struct Stereo {
  std::vector<float> left, right;
};

// The reverb frame's settings for "Misty" at a size, damping and width (all 0..1): wet only.
void ApplyFrameSettings(MistyReverb& misty, double size, double damping, double width) {
  fdn::ReverbAlgo& algo = misty.Algo();
  algo.mDryGain.value = 0.0;
  algo.mWetGain.value = 1.0;
  algo.mRoomMs.value = 190.0 * size + 10.0;
  algo.mDecaySeconds.value = 7.9 * size + 0.1;
  algo.mEarlyGain.value = 2.0 * width + 0.5;
  algo.mDetuneRate.value = 20.0 * width;
  algo.mHighCutHz.value = 16000.0 * (1.0 - damping) + 2000.0;
  algo.mHighDampingExponent.value = 8.0 * damping + 1.0;
  misty.mInputGain = static_cast<float>(0.1 * size + 0.2);
}

std::unique_ptr<MistyReverb> MakeMisty(double size = 0.5, double damping = 0.5, double width = 1.0,
                                       float rate = kRate) {
  auto misty = std::make_unique<MistyReverb>();
  ApplyFrameSettings(*misty, size, damping, width);
  misty->Init(rate);
  return misty;
}

// Frames through the one-frame interface: input[i] for i < input length, silence after.
Stereo Render(MistyReverb& misty, const Stereo& input, size_t frames) {
  Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
  for (size_t i = 0; i < frames; ++i) {
    float l = i < input.left.size() ? input.left[i] : 0.0f;
    float r = i < input.right.size() ? input.right[i] : 0.0f;
    misty.Process(l, r);
    out.left[i] = l;
    out.right[i] = r;
  }
  return out;
}

Stereo Noise(size_t frames, float amplitude, uint32_t seed = 7) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(-amplitude, amplitude);
  Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
  for (size_t i = 0; i < frames; ++i) {
    s.left[i] = unit(generator);
    s.right[i] = unit(generator);
  }
  return s;
}

// Each channel's ring holds what its reads reach at the longest room: a diffuser's delay plus the
// segment it writes ahead of its reads, the loop's delay plus one frame, the detune depth and the
// interpolator's taps. Together the rings take well under the 1.6 MB that eight equal strides in
// power-of-two rings took at 48 kHz.
TEST(MistyReverb, RingsHoldTheLongestRoomAndNoMore) {
  for (const float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    SCOPED_TRACE(rate);
    auto misty = std::make_unique<MistyReverb>();
    misty->Init(rate);
    fdn::ReverbAlgo& algo = misty->Algo();
    const double maxRoom = 0.2 * rate;
    algo.updateDelays(maxRoom);
    const int32_t segment = fdn::ReverbAlgo::kSegment;
    const int32_t detuneReach = static_cast<int32_t>(std::ceil(algo.mMaxDetuneSamples)) + 1 + 8;
    size_t floats = 0;
    for (const fdn::MultiDelay* d : {&algo.mDiffuserA, &algo.mDiffuserB, &algo.mOutputDiffuserA, &algo.mOutputDiffuserB,
                                     &algo.mEarlyDiffuser, &algo.mLoop}) {
      const bool loop = d == &algo.mLoop;
      for (int c = 0; c < 8; ++c) {
        const int32_t reach = -d->mOffsets[c] + (loop ? detuneReach : segment);
        EXPECT_LE(reach, d->mLength[c]) << "channel " << c;
        EXPECT_GE(reach + (loop ? 8 : 2), d->mLength[c]) << "channel " << c;
      }
      floats += d->mBuffer.size();
    }
    const double bytesAt48k = static_cast<double>(floats * sizeof(float)) / (rate / 48000.0);
    EXPECT_LT(bytesAt48k, 0.5 * 1.6e6);
    RecordProperty("ring bytes at " + std::to_string(static_cast<int>(rate)) + " Hz",
                   std::to_string(floats * sizeof(float)));
  }
}

// The layout of an 80 ms room. The diffusers' offsets come from std::mt19937 with fixed seeds and
// libstdc++'s uniform distributions; a change here changes the sound of every preset.
TEST(MistyReverb, LayoutOfAnEightyMillisecondRoom) {
  auto misty = MakeMisty();
  fdn::ReverbAlgo& algo = misty->Algo();
  algo.updateDelays(0.08 * 48000.0);
  struct Case {
    const char* name;
    const fdn::MultiDelay& delay;
    int32_t offsets[8];
  };
  const Case cases[] = {
      {"diffuser A", algo.mDiffuserA, {-107, -290, -239, -452, -123, -410, -9, -358}},
      {"diffuser B", algo.mDiffuserB, {-2765, -1022, -1472, -489, -3340, 0, -2470, -1772}},
      {"output diffuser A", algo.mOutputDiffuserA, {-360, -1432, -75, -1105, -625, -979, -1555, 0}},
      {"output diffuser B", algo.mOutputDiffuserB, {0, -547, -728, -851, -298, -66, -416, -189}},
      {"early diffuser", algo.mEarlyDiffuser, {-695, -848, 0, -113, -172, -583, -430, -282}},
      // 3840 * 2^(+-k/16), floored.
      {"loop", algo.mLoop, {-4010, -3677, -4372, -3372, -4768, -3092, -5200, -2835}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(c.delay.mOffsets[k], c.offsets[k]) << "channel " << k;
  }
  // Diffuser A keeps its minimum: one delay in each eighth of 480 samples.
  std::vector<int32_t> sorted(algo.mDiffuserA.mOffsets, algo.mDiffuserA.mOffsets + 8);
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  for (int j = 0; j < 8; ++j) {
    EXPECT_LE(-sorted[j], (j + 1) * 60);
    EXPECT_GE(-sorted[j], j * 60);
  }
}

TEST(MistyReverb, InitAndClearGiveExactSilence) {
  auto misty = MakeMisty();
  EXPECT_TRUE(AllZero(Render(*misty, {}, 48000).left));

  Render(*misty, Noise(9600, 1.0f), 9600);
  misty->Clear();
  const Stereo after = Render(*misty, {}, 48000);
  EXPECT_TRUE(AllZero(after.left));
  EXPECT_TRUE(AllZero(after.right));
}

// A cleared network sounds bit for bit like a new one, also when the room changes after the clear
// (a preset change clears the reverb and then sets its size): one that ran loud noise for longer
// than its rings reach and was then cleared, against one cleared as soon as it was made, both
// driven by the same noise bursts and room changes from the clear on.
TEST(MistyReverb, ClearedNetworkMatchesANewOneThroughRoomChanges) {
  struct Case {
    float rate;
    double sizeBeforeClear;
    double sizes[2];  // set 0.4 s and 1.2 s after the clear
  };
  constexpr Case kCases[] = {{44100.0f, 0.5, {0.1, 0.9}},
                             {48000.0f, 1.0, {0.0, 0.6}},
                             {96000.0f, 0.5, {0.2, 0.0}},
                             {192000.0f, 0.3, {0.0, 1.0}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rate);
    const auto frames = [&](double seconds) { return static_cast<size_t>(seconds * c.rate); };
    auto used = MakeMisty(c.sizeBeforeClear, 0.3, 0.8, c.rate);
    Render(*used, Noise(frames(0.6), 1.0f, 5), frames(0.6));
    used->Clear();
    auto fresh = MakeMisty(c.sizeBeforeClear, 0.3, 0.8, c.rate);
    fresh->Clear();

    const Stereo bursts = Noise(frames(2.5), 0.5f, 9);
    auto drive = [&](MistyReverb& misty) {
      Stereo out = bursts;
      for (size_t i = 0; i < out.left.size(); ++i) {
        if (i == frames(0.4)) ApplyFrameSettings(misty, c.sizes[0], 0.3, 0.8);
        if (i == frames(1.2)) ApplyFrameSettings(misty, c.sizes[1], 0.3, 0.8);
        const bool sounding = i < frames(0.2) || (i >= frames(1.2) && i < frames(1.4));
        if (!sounding) out.left[i] = out.right[i] = 0.0f;
        misty.Process(out.left[i], out.right[i]);
      }
      return out;
    };
    const Stereo mine = drive(*used), theirs = drive(*fresh);
    EXPECT_FALSE(AllZero(theirs.left));
    EXPECT_EQ(mine.left, theirs.left);
    EXPECT_EQ(mine.right, theirs.right);
  }
}

// A network lets go of what it holds once its input is zero and that has died away far below
// -140 dB, then rests, keeping the layout and the detune moving. Woken by a second burst on the
// first block of its rest, it gives the bits of a network that never rests.
TEST(MistyReverb, RestedNetworkWakesAsOneThatNeverRests) {
  struct Case {
    float rate;
    double size, damping;
    double silence;  // longest wait for the rest, in seconds
  };
  constexpr Case kCases[] = {
      {48000.0f, 0.0, 0.5, 5.0}, {44100.0f, 0.05, 0.2, 16.0}, {96000.0f, 0.0, 0.8, 5.0}, {192000.0f, 0.0, 0.3, 5.0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rate);
    const size_t burst = static_cast<size_t>(0.1 * c.rate);
    const size_t frames = burst + static_cast<size_t>((c.silence + 1.0) * c.rate);
    const Stereo noise = Noise(frames, 0.5f, 4);
    // The second burst starts on the frame after `second`; frames - 1: none.
    Stereo input;
    auto place = [&](size_t second) {
      input = noise;
      const auto from = static_cast<std::ptrdiff_t>(burst), to = static_cast<std::ptrdiff_t>(second + 1);
      std::fill(input.left.begin() + from, input.left.begin() + to, 0.0f);
      std::fill(input.right.begin() + from, input.right.begin() + to, 0.0f);
    };
    auto run = [&](bool mayRest, size_t* restedAt) {
      BK::gRestingAllowed.store(mayRest);
      auto misty = MakeMisty(c.size, c.damping, 0.8, c.rate);
      Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
      for (size_t i = 0; i < frames; ++i) {
        float l = input.left[i], r = input.right[i];
        misty->Process(l, r);
        out.left[i] = l;
        out.right[i] = r;
        if (restedAt && *restedAt == 0 && i > burst && misty->Resting()) *restedAt = i;
      }
      BK::gRestingAllowed.store(true);
      return out;
    };
    size_t restedAt = 0;
    place(frames - 1);
    const Stereo undisturbed = run(true, &restedAt);
    ASSERT_GT(restedAt, burst);
    ASSERT_LT(restedAt + static_cast<size_t>(c.rate), frames);
    // What was let go: far below -140 dB, from the block before the rest.
    const auto from = static_cast<std::ptrdiff_t>(restedAt - MistyReverb::kBlockSize);
    const std::vector<float> tail(undisturbed.left.begin() + from,
                                  undisturbed.left.begin() + static_cast<std::ptrdiff_t>(restedAt));
    EXPECT_LT(PeakAbs(tail), BK::kSilenceLevel);
    place(restedAt);
    size_t restedAgain = 0;
    const Stereo rested = run(true, &restedAgain);
    ASSERT_EQ(restedAgain, restedAt);
    const Stereo running = run(false, nullptr);
    EXPECT_GT(PeakAbs(running.left), 1e-3);
    EXPECT_EQ(rested.left, running.left);
    EXPECT_EQ(rested.right, running.right);
  }
}

// Calls of any length give the bits of single frames, also across a clear in the middle of a
// block, after which the adapter answers silence until its next block is full.
TEST(MistyReverb, RunsOfAnyLengthGiveTheBitsOfSingleFrames) {
  constexpr size_t kLengths[] = {1, 3, 128, 200, 127, 129, 60, 256, 7};
  const Stereo input = Noise(24000, 0.5f, 3);
  size_t clearedAt = 0;
  auto render = [&](bool inRuns) {
    auto misty = MakeMisty(0.7, 0.3, 0.8);
    Stereo out = input;
    size_t run = 0;
    for (size_t start = 0; start < out.left.size(); ++run) {
      if (run == 50) {
        misty->Clear();
        clearedAt = start;
      }
      const size_t n = std::min(kLengths[run % std::size(kLengths)], out.left.size() - start);
      if (inRuns) {
        misty->Process(&out.left[start], &out.right[start], n);
      } else {
        for (size_t i = start; i < start + n; ++i) misty->Process(out.left[i], out.right[i]);
      }
      start += n;
    }
    return out;
  };
  const Stereo frames = render(false);
  const Stereo runs = render(true);
  EXPECT_FALSE(AllZero(frames.left));
  const auto silence = runs.left.begin() + static_cast<std::ptrdiff_t>(clearedAt);
  EXPECT_TRUE(std::all_of(silence, silence + 127, [](float x) { return x == 0.0f; }));
  EXPECT_EQ(frames.left, runs.left);
  EXPECT_EQ(frames.right, runs.right);
}

// Dry only: the adapter returns each input frame, times the input gain, 127 frames later.
TEST(MistyReverb, DryPathArrivesOneBlockLate) {
  auto misty = std::make_unique<MistyReverb>();
  misty->Algo().mDryGain.value = 1.0;
  misty->Algo().mWetGain.value = 0.0;
  misty->mInputGain = 0.5f;
  misty->Init(kRate);
  const Stereo input = Noise(1000, 1.0f);
  const Stereo out = Render(*misty, input, 1200);
  for (size_t i = 0; i < 127; ++i) ASSERT_EQ(out.left[i], 0.0f) << i;
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(out.left[i + 127], input.left[i] * 0.5f) << i;
    ASSERT_EQ(out.right[i + 127], input.right[i] * 0.5f) << i;
  }
}

// A setting change glides over 20 ms (960 frames at 48 kHz), rounded up to whole 128-frame blocks.
TEST(MistyReverb, ChangesGlideOverTwentyMilliseconds) {
  auto misty = std::make_unique<MistyReverb>();
  misty->Algo().mDryGain.value = 0.0;
  misty->Algo().mWetGain.value = 1.0;
  misty->mInputGain = 1.0f;
  misty->Init(kRate);
  const Stereo input = Noise(4096, 0.5f);
  Stereo out{std::vector<float>(4096), std::vector<float>(4096)};
  const size_t change = 1024;  // a block boundary of the input
  for (size_t i = 0; i < 4096; ++i) {
    if (i == change) {
      misty->Algo().mDryGain.value = 1.0;
      misty->Algo().mWetGain.value = 0.0;
    }
    float l = input.left[i], r = input.right[i];
    misty->Process(l, r);
    out.left[i] = l;
  }
  // Output frame i carries input frame i - 127. The glide takes ceil(960 / 128) = 8 blocks.
  const size_t glideEnd = change + 8 * 128;
  size_t lastDifferent = 0;
  for (size_t i = change; i < 4096 - 127; ++i)
    if (out.left[i + 127] != input.left[i]) lastDifferent = i;
  EXPECT_GE(lastDifferent, change + 7 * 128);
  EXPECT_LT(lastDifferent, glideEnd);
}

struct DecayCase {
  double size, damping;
};

class MistyDecay : public ::testing::TestWithParam<DecayCase> {};

// The settings ask for 20 dB per (7.9 size + 0.1) s, so 60 dB take three times that; the damping
// shelves only shorten the tail at its low and high ends.
TEST_P(MistyDecay, TailFallsSixtyDecibelsInThreeDecayTimes) {
  const DecayCase c = GetParam();
  auto misty = MakeMisty(c.size, c.damping, 1.0);
  const double implied = 3.0 * (7.9 * c.size + 0.1);
  const size_t burst = 4800;
  const size_t frames = burst + static_cast<size_t>((implied * 1.2 + 0.5) * kRate);
  const Stereo out = Render(*misty, Noise(burst, 0.5f), frames);
  const double t60 = DecayTime(out.left, kRate, 60.0, 2400, burst + 127);
  ASSERT_GT(t60, 0.0) << "never fell by 60 dB";
  EXPECT_LE(t60, implied * 1.1 + 0.05);
  EXPECT_GE(t60, implied * 0.4);
}

INSTANTIATE_TEST_SUITE_P(Settings, MistyDecay,
                         ::testing::Values(DecayCase{0.0, 0.0}, DecayCase{0.0, 1.0}, DecayCase{0.15, 0.0},
                                           DecayCase{0.15, 1.0}));

// The rings wrap at their ends: with every head placed anywhere in its ring, just before its
// end or at its start, an empty reverb must sound exactly like a fresh one.
TEST(MistyReverb, HeadsAnywhereInTheRingsSoundTheSame) {
  const Stereo input = Noise(4800, 1.0f);
  auto fresh = MakeMisty(0.5, 0.3, 0.7);
  const Stereo expected = Render(*fresh, input, 24000);
  for (const int place : {0, 1, 2}) {
    SCOPED_TRACE(place);
    auto moved = MakeMisty(0.5, 0.3, 0.7);
    fdn::ReverbAlgo& algo = moved->Algo();
    for (fdn::MultiDelay* d : {&algo.mDiffuserA, &algo.mDiffuserB, &algo.mOutputDiffuserA, &algo.mOutputDiffuserB,
                               &algo.mLoop, &algo.mEarlyDiffuser}) {
      for (int c = 0; c < 8; ++c) {
        const int32_t length = d->mLength[c];
        d->mHead[c] = place == 0 ? length - 1 : place == 1 ? length - 3 - 17 * c : (length / 3 + 101 * c) % length;
      }
    }
    const Stereo out = Render(*moved, input, 24000);
    EXPECT_TRUE(AllFinite(out.left));
    EXPECT_EQ(out.left, expected.left);
    EXPECT_EQ(out.right, expected.right);
  }
}

// Misty has no limiter: its gain is linear, so loud input gives proportionally loud, finite output.
TEST(MistyReverb, LoudNoiseStaysFiniteAndProportional) {
  for (float amplitude : {1.0f, 1000.0f}) {
    SCOPED_TRACE(amplitude);
    auto misty = MakeMisty(1.0, 0.0, 1.0);  // longest decay, no damping
    const Stereo out = Render(*misty, Noise(96000, amplitude), 96000);
    EXPECT_TRUE(AllFinite(out.left));
    EXPECT_TRUE(AllFinite(out.right));
    EXPECT_LT(PeakAbs(out.left), 4.0 * amplitude);
    EXPECT_LT(PeakAbs(out.right), 4.0 * amplitude);
  }
}

}  // namespace
}  // namespace Tolvane
