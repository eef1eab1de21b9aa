// The "Misty" network's frame loop against a plain per-frame reference of the same network.
//
// The engine works through a block stage by stage, channel by channel over the frames where it can
// and in runs of the loop's shortest delay, with the detuned reads planned for eight frames at a
// time; the reference below takes one frame and one channel at a time, with the same float
// operations in the same order, so outputs and every piece of state must agree bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/effects/reverb/fdn/reverb_algo.h"
#include "tests/support/bit_compare.h"
#include "tests/support/vector_widths.h"

namespace fdn {
namespace {

using tolvane::test::SameBits;

constexpr int kChannels = 8;

// Diffuser step of one frame: the eight channels are written and read back at their offsets,
// crossfaded from the previous offsets at x during a layout change; then the heads move on.
void DiffuserStep(MultiDelay& d, float* ch, float x, bool crossfade) {
  for (int c = 0; c < kChannels; ++c) *d.slot(c, 0) = ch[c];
  for (int c = 0; c < kChannels; ++c) {
    float y = *d.slot(c, d.mOffsets[c]);
    if (crossfade) {
      const float before = *d.slot(c, d.mPreviousOffsets[c]);
      y = before + (y - before) * x;
    }
    ch[c] = y;
  }
  d.advance(1);
}

// Unnormalised 8-point Hadamard transform, in place: three butterfly stages.
void Hadamard(float* v) {
  for (int h = 1; h < kChannels; h *= 2) {
    for (int i = 0; i < kChannels; i += 2 * h) {
      for (int j = i; j < i + h; ++j) {
        const float a = v[j], b = v[j + h];
        v[j] = a + b;
        v[j + h] = a - b;
      }
    }
  }
}

// Order-7 Lagrange read of channel c at `delay` samples before the loop's last write (plus the
// interpolator's 3): the weight of node j is the product of (t - m) over m != j divided by the
// product of (j - m), formed from the products before and after node j.
float LagrangeRead(const MultiDelay& d, int c, float delay) {
  static constexpr float kDenominators[8] = {-1.0f / 5040.0f, 1.0f / 720.0f, -1.0f / 240.0f, 1.0f / 144.0f,
                                             -1.0f / 144.0f,  1.0f / 240.0f, -1.0f / 720.0f, 1.0f / 5040.0f};
  const int32_t whole = static_cast<int32_t>(delay);
  const float t = (delay - static_cast<float>(whole)) + 3.0f;
  float w[8];
  float before = 1.0f;
  for (int j = 0; j < 8; ++j) {
    w[j] = before;
    before = before * (t - static_cast<float>(j));
  }
  float after = 1.0f;
  for (int j = 7; j >= 0; --j) {
    w[j] = w[j] * (after * kDenominators[j]);
    after = after * (t - static_cast<float>(j));
  }
  float sum = 0.0f;
  for (int32_t k = 0; k < 8; ++k) sum = sum + w[k] * *d.slot(c, -1 - whole - k);
  return sum;
}

float Glide(float from, float to, float x) { return from + (to - from) * x; }

double LoopGain(double roomMs, double decaySeconds) {
  const float exponent = static_cast<float>(roomMs * 0.001 * (-20.0 / decaySeconds));
  const double g = std::pow(10.0, exponent * 0.05);
  return std::isfinite(g) ? g : 0.0;
}

double InputScale(double g, double roomMs) {
  const double s = std::sqrt((1.0 - g) / (1.0 - std::pow(g, 100.0 / roomMs))) / 64.0;
  return std::isfinite(s) ? s : 0.0;
}

// One block of the network, frame by frame.
void ReferenceProcess(ReverbAlgo& a, const float* const* in, float* const* out, size_t n, double position, double step,
                      bool relayout) {
  const double fs = a.mSampleRate;
  if (relayout) a.updateDelays(a.mRoomMs.to * 0.001 * fs);
  const double gFrom = LoopGain(a.mRoomMs.from, a.mDecaySeconds.from);
  const double gTo = LoopGain(a.mRoomMs.to, a.mDecaySeconds.to);
  const float loop[2] = {static_cast<float>(gFrom), static_cast<float>(gTo)};
  const float scale[2] = {static_cast<float>(InputScale(gFrom, a.mRoomMs.from)),
                          static_cast<float>(InputScale(gTo, a.mRoomMs.to))};
  const float early[2] = {static_cast<float>(0.35 * a.mEarlyGain.from), static_cast<float>(0.35 * a.mEarlyGain.to)};
  const float dry[2] = {static_cast<float>(a.mDryGain.from), static_cast<float>(a.mDryGain.to)};
  const float wet[2] = {static_cast<float>(a.mWetGain.from), static_cast<float>(a.mWetGain.to)};
  a.updateFilters(gTo);
  const double increment =
      std::sqrt(std::max(0.0, a.mRoomMs.value * 0.001)) * a.mDetuneRate.value * 0.0004 / a.mMaxDetuneSamples;
  const bool crossfade = step != 0.0;
  const float depth = static_cast<float>(a.mMaxDetuneSamples);

  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(position + static_cast<double>(i) * step);

    const float theta = static_cast<float>(2.0 * std::numbers::pi * a.mDetunePhase);
    a.mDetunePhase += increment;
    const float c = std::cos(theta), s = std::sin(theta);
    const float detune[3] = {depth * (0.5f + 0.5f * c), depth * (0.5f - 0.25f * c + 0.43301270189f * s),
                             depth * (0.5f - 0.25f * c - 0.43301270189f * s)};

    const float l = in[0][i] * Glide(scale[0], scale[1], x), r = in[1][i] * Glide(scale[0], scale[1], x);
    float b[kChannels];
    for (int k = 0; k < 4; ++k) {
      b[2 * k] = l * a.mRotation[k].cosine + r * a.mRotation[k].sine;
      b[2 * k + 1] = r * a.mRotation[k].cosine - l * a.mRotation[k].sine;
    }
    DiffuserStep(a.mDiffuserA, b, x, crossfade);
    Hadamard(b);
    DiffuserStep(a.mDiffuserB, b, x, crossfade);
    Hadamard(b);

    // The loop, read before this frame's write.
    MultiDelay& ring = a.mLoop;
    float f[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
      const auto read = [&](int32_t offset) {
        if (ch < 3) return LagrangeRead(ring, ch, detune[ch] - static_cast<float>(offset));
        return *ring.slot(ch, offset - 1);
      };
      f[ch] = read(ring.mOffsets[ch]);
      if (crossfade) {
        const float before = read(ring.mPreviousOffsets[ch]);
        f[ch] = before + (f[ch] - before) * x;
      }
    }
    float sum = 0.0f;
    for (const float v : f) sum += v;
    for (int ch = 0; ch < kChannels; ++ch)
      f[ch] = a.mHighShelf[ch].process(a.mLowShelf[ch].process(f[ch] - 0.25f * sum));
    for (int ch = 0; ch < kChannels; ++ch) {
      const int from = (ch + 5) % kChannels;
      *ring.slot(ch, 0) = f[from] * Glide(loop[0], loop[1], x) + b[from];
    }
    ring.advance(1);

    float o[kChannels];
    std::copy(b, b + kChannels, o);
    DiffuserStep(a.mEarlyDiffuser, o, x, crossfade);
    Hadamard(o);
    for (int ch = 0; ch < kChannels; ++ch) o[ch] = o[ch] * Glide(early[0], early[1], x) + f[ch];
    DiffuserStep(a.mOutputDiffuserA, o, x, crossfade);
    Hadamard(o);
    DiffuserStep(a.mOutputDiffuserB, o, x, crossfade);

    float left = 0.0f, right = 0.0f;
    for (int k = 0; k < 4; ++k) {
      left = left + (o[2 * k] * a.mRotation[k].cosine - o[2 * k + 1] * a.mRotation[k].sine);
      right = right + (o[2 * k + 1] * a.mRotation[k].cosine + o[2 * k] * a.mRotation[k].sine);
    }
    left = a.mOutputLowPass[0].process(a.mOutputHighPass[0].process(left));
    right = a.mOutputLowPass[1].process(a.mOutputHighPass[1].process(right));
    out[0][i] = in[0][i] * Glide(dry[0], dry[1], x) + left * Glide(wet[0], wet[1], x);
    out[1][i] = in[1][i] * Glide(dry[0], dry[1], x) + right * Glide(wet[0], wet[1], x);
  }
  a.mDetunePhase -= std::floor(a.mDetunePhase);
}

// The records a block runs with; a block that changes them starts a transition of `blocks`
// blocks to the new values.
struct Settings {
  double room = 80.0, decay = 1.0, early = 1.5, detune = 2.0, lowCut = 80.0, highCut = 12000.0;
  double lowExponent = 1.5, highExponent = 2.5, dry = 1.0, wet = 0.5;
};

struct Case {
  std::string name;
  double rate;
  std::vector<Settings> stages;  // each held for `blocks` blocks, its first ones a transition
  int blocks = 80;
  size_t block = 128;  // frames per block
};

void Apply(ReverbAlgo& a, const Settings& s) {
  const std::pair<ReverbAlgo::Param*, double> records[] = {{&a.mDryGain, s.dry},
                                                           {&a.mWetGain, s.wet},
                                                           {&a.mRoomMs, s.room},
                                                           {&a.mDecaySeconds, s.decay},
                                                           {&a.mEarlyGain, s.early},
                                                           {&a.mDetuneRate, s.detune},
                                                           {&a.mLowCutHz, s.lowCut},
                                                           {&a.mHighCutHz, s.highCut},
                                                           {&a.mLowDampingExponent, s.lowExponent},
                                                           {&a.mHighDampingExponent, s.highExponent}};
  for (const auto& [record, value] : records) {
    record->value = value;
    record->from = record->to;
    record->to = value;
  }
}

const std::vector<Case>& Cases() {
  Settings frame;  // as the reverb frame sets it: size 0.6, damping 0.3, width 0.7
  frame.dry = 0.0;
  frame.wet = 1.0;
  frame.room = 190.0 * 0.6 + 10.0;
  frame.decay = 7.9 * 0.6 + 0.1;
  frame.early = 2.0 * 0.7 + 0.5;
  frame.detune = 20.0 * 0.7;
  frame.highCut = 16000.0 * 0.7 + 2000.0;
  frame.highExponent = 8.0 * 0.3 + 1.0;
  Settings still = frame;
  still.detune = 0.0;
  Settings small = frame;
  small.room = 10.0;
  small.decay = 0.1;
  // Loop delays of 35..65 samples: the loop runs in pieces shorter than a block.
  Settings tiny = frame;
  tiny.room = 1.0;
  tiny.decay = 0.3;
  Settings mid = frame;
  mid.room = 29.0;
  Settings large = frame;
  large.room = 200.0;
  large.decay = 8.0;
  large.highCut = 2000.0;
  static const std::vector<Case> cases = {
      {"defaults at 48 kHz", 48000.0, {Settings{}}},
      {"frame settings at 44.1 kHz", 44100.0, {frame}},
      {"detune at rest at 48 kHz", 48000.0, {still}},
      {"room changes at 48 kHz", 48000.0, {frame, small, large, frame}},
      {"room changes at 96 kHz", 96000.0, {small, large}},
      // More than one lap of every ring, so that reads wrap around the ring's end with data there.
      {"room changes at 22.05 kHz, past a lap of the rings", 22050.0, {large, still, small}, 240},
      {"tiny rooms at 48 kHz", 48000.0, {tiny, still, tiny}},
      // Past a turning point of the detune, where a detuned read's whole delay steps across an
      // integer and back within eight frames (blocks 892 and 1049).
      {"a turning point of the detune at 96 kHz", 96000.0, {small}, 900},
      {"a turning point of the detune at 192 kHz", 192000.0, {mid}, 1060},
      // Blocks that are no multiple of the eight-frame vectors, and blocks longer than the
      // engine's 128-frame segments.
      {"blocks of 61 frames", 48000.0, {frame, tiny, small}, 160, 61},
      {"blocks of 300 frames", 44100.0, {small, frame}, 40, 300},
  };
  return cases;
}

class MistyReference : public ::testing::TestWithParam<Case> {};

// Runs the case through the engine, with its block stages at the active vector width, and through
// the reference.
void MatchReference(const Case& c) {
  auto engine = std::make_unique<ReverbAlgo>();
  fxblock::Config config;
  config.sampleRate = c.rate;
  const size_t kBlock = c.block;
  config.maxBlockLength = kBlock;
  engine->configureEffect(config);
  engine->reset();
  Apply(*engine, c.stages.front());
  auto reference = std::make_unique<ReverbAlgo>(*engine);

  std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock), refL(kBlock), refR(kBlock);
  const float* in[2] = {inL.data(), inR.data()};
  float* out[2] = {outL.data(), outR.data()};
  float* ref[2] = {refL.data(), refR.data()};
  uint32_t noise = 3;
  int block = 0;
  for (size_t stage = 0; stage < c.stages.size(); ++stage) {
    bool relayout = stage == 0;
    if (stage > 0) {
      Apply(*engine, c.stages[stage]);
      Apply(*reference, c.stages[stage]);
      relayout = true;
    }
    // A 20 ms transition in blocks: position p, step 1 / (0.02 fs) per frame, the last block
    // finishing it; then steady blocks.
    const double frames = 0.02 * c.rate;
    double position = 0.0;
    bool transition = stage > 0;
    for (int b = 0; b < c.blocks; ++b, ++block) {
      double step = 0.0;
      if (transition) {
        const double end = static_cast<double>(kBlock) / frames + position;
        step = end >= 1.0 ? (1.0 - position) / static_cast<double>(kBlock) : 1.0 / frames;
      }
      for (size_t i = 0; i < kBlock; ++i) {
        const float u = tolvane::test::NextNoise(noise);
        const float level = block < 4 ? 1.0f : 0.01f;  // a burst, then a quiet floor
        inL[i] = level * u;
        inR[i] = level * (i % 3 == 0 ? -u : 0.5f * u);
      }
      engine->process(in, out, kBlock, position, step, relayout);
      ReferenceProcess(*reference, in, ref, kBlock, position, step, relayout);
      relayout = false;
      ASSERT_TRUE(tolvane::test::SameSamples(outL.data(), refL.data(), kBlock)) << "left, block " << block;
      ASSERT_TRUE(tolvane::test::SameSamples(outR.data(), refR.data(), kBlock)) << "right, block " << block;
      if (transition) {
        const double end = static_cast<double>(kBlock) / frames + position;
        position = end < 1.0 ? end : 0.0;
        transition = position != 0.0;
      }
    }
  }

  // Every lane's state: the rings, counters, filter states and the detune phase.
  ASSERT_EQ(engine->mDetunePhase, reference->mDetunePhase);
  const std::pair<const MultiDelay*, const MultiDelay*> rings[] = {
      {&engine->mDiffuserA, &reference->mDiffuserA},
      {&engine->mDiffuserB, &reference->mDiffuserB},
      {&engine->mOutputDiffuserA, &reference->mOutputDiffuserA},
      {&engine->mOutputDiffuserB, &reference->mOutputDiffuserB},
      {&engine->mLoop, &reference->mLoop},
      {&engine->mEarlyDiffuser, &reference->mEarlyDiffuser}};
  for (const auto& [mine, theirs] : rings) {
    for (int ch = 0; ch < kChannels; ++ch) ASSERT_EQ(mine->mHead[ch], theirs->mHead[ch]);
    ASSERT_EQ(mine->mBuffer.size(), theirs->mBuffer.size());
    for (size_t k = 0; k < mine->mBuffer.size(); ++k) ASSERT_TRUE(SameBits(mine->mBuffer[k], theirs->mBuffer[k])) << k;
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    for (const auto& [mine, theirs] : {std::pair{&engine->mLowShelf[ch], &reference->mLowShelf[ch]},
                                       std::pair{&engine->mHighShelf[ch], &reference->mHighShelf[ch]}}) {
      EXPECT_TRUE(SameBits(mine->y1, theirs->y1) && SameBits(mine->y2, theirs->y2) && SameBits(mine->x1, theirs->x1) &&
                  SameBits(mine->x2, theirs->x2))
          << "loop shelf of channel " << ch;
    }
  }
}

// The stages built for any x86-64, and for AVX2 where the machine has it.
TEST_P(MistyReference, LanesMatchThePerFrameNetworkBitForBit) {
  tolvane::test::ForEachVectorWidth([this](BK::VectorWidth) { MatchReference(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(Settings, MistyReference, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

}  // namespace
}  // namespace fdn
