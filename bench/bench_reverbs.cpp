// Cost of the two algorithmic reverbs, driven as the reverb frame drives them: one stereo frame per
// call at 48 kHz, on noise, in blocks of 64 frames. Reports seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/effects/misty_reverb.h"
#include "engine/effects/stormy_reverb.h"
#include "bench/bench_support.h"

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kBlock = 64;

struct Input {
  std::vector<float> left, right;
  Input() : left(kBlock * 750), right(kBlock * 750) {  // one second
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> unit(-0.3f, 0.3f);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = unit(generator);
      right[i] = unit(generator);
    }
  }
};

// The plug-in runs with flush-to-zero and denormals-are-zero; so does the benchmark.

void ReportRealtime(benchmark::State& state, size_t frames) {
  tolvane::bench::ReportRealtime(state, static_cast<double>(frames) / kRate / static_cast<double>(state.iterations()));
}

void BM_MistyReverb(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  auto misty = std::make_unique<Tolvane::MistyReverb>();
  fdn::ReverbAlgo& algo = misty->Algo();
  algo.mDryGain.value = 0.0;
  algo.mWetGain.value = 1.0;
  algo.mRoomMs.value = 105.0;  // size 0.5
  algo.mDecaySeconds.value = 4.05;
  algo.mEarlyGain.value = 2.5;
  algo.mDetuneRate.value = 20.0;
  algo.mHighCutHz.value = 10000.0;
  algo.mHighDampingExponent.value = 5.0;
  misty->mInputGain = 0.25f;
  misty->Init(static_cast<float>(kRate));
  const Input input;
  std::vector<float> left(kBlock), right(kBlock);
  size_t position = 0, frames = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kBlock; ++i) {
      float l = input.left[position + i], r = input.right[position + i];
      misty->Process(l, r);
      left[i] = l;
      right[i] = r;
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    position = (position + kBlock) % input.left.size();
    frames += kBlock;
  }
  ReportRealtime(state, frames);
}
BENCHMARK(BM_MistyReverb);

void BM_StormyReverb(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  const bool shimmer = state.range(0) != 0;
  std::vector<uint16_t> ring(Tolvane::StormyReverb::kRingSize);
  auto stormy = std::make_unique<Tolvane::StormyReverb>();
  stormy->Init(ring.data());
  // Size 0.5, damping 0.5, width 1, modulation 0.35.
  stormy->mRoomSize = 0.52f;
  stormy->mRoomSizeSmoothed = 0.52f;
  stormy->mDiffusion = 0.8f;
  stormy->mDecay = 0.61f;
  stormy->mLowPass = 0.48f;
  stormy->mHighPass = 0.07f;
  stormy->mModDepth = 0.35f * 42.0f;
  stormy->mModSpeed = 0.35f * 0.15f;
  if (shimmer) {
    stormy->mShimmerAmount = 0.35f;
    stormy->mShifterRatio = 2.0f;
  }
  const Input input;
  std::vector<float> left(kBlock), right(kBlock);
  size_t position = 0, frames = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kBlock; ++i) {
      left[i] = input.left[position + i];
      right[i] = input.right[position + i];
      stormy->Process(&left[i], &right[i], 1);
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    position = (position + kBlock) % input.left.size();
    frames += kBlock;
  }
  ReportRealtime(state, frames);
}
BENCHMARK(BM_StormyReverb)->ArgName("shimmer")->Arg(0)->Arg(1);

}  // namespace
