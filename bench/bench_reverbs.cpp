// Cost of the two algorithmic reverbs, driven as the reverb frame drives them: one stereo frame per
// call at 48 kHz, on noise, in blocks of 64 frames. Reports seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/reverb/bk_reverb.h"
#include "engine/effects/reverb/misty_reverb.h"
#include "engine/effects/reverb/stormy_reverb.h"
#include "bench/bench_support.h"

namespace {

constexpr double kRate = 48000.0;

// The plug-in runs with flush-to-zero and denormals-are-zero; so does the benchmark.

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
  const tolvane::bench::StereoNoise input(5);
  tolvane::bench::RunPerFrame(state, input, [&](float& l, float& r) { misty->Process(l, r); });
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
  const tolvane::bench::StereoNoise input(5);
  tolvane::bench::RunPerFrame(state, input, [&](float& l, float& r) { stormy->Process(&l, &r, 1); });
}
BENCHMARK(BM_StormyReverb)->ArgName("shimmer")->Arg(0)->Arg(1);

// The reverb frame around each engine, as the effects chain runs it: pre-delay 20 ms, a darkening
// tone and a 30 % mix, so every part of the frame works on every frame.
std::unique_ptr<BK::BKReverb> MakeReverbFrame(int32_t mode) {
  auto reverb = std::make_unique<BK::BKReverb>();
  reverb->SetMode(mode);
  reverb->SetSize(0.5);
  reverb->SetDamping(0.5);
  reverb->SetWidth(1.0);
  reverb->SetPreDelayMs(20.0);
  reverb->SetTone(-50.0);
  reverb->SetMixPercent(30.0);
  reverb->Prepare(static_cast<float>(kRate));
  return reverb;
}

void BM_ReverbFrame(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  auto reverb = MakeReverbFrame(static_cast<int32_t>(state.range(0)));
  const tolvane::bench::StereoNoise input(5);
  tolvane::bench::RunPerFrame(state, input, [&](float& l, float& r) { reverb->Process(l, r); });
}
BENCHMARK(BM_ReverbFrame)->ArgName("mode")->Arg(BK::BKReverb::kMisty)->Arg(BK::BKReverb::kCloudy);

// The same in blocks of 64 frames, as the effects chain's block path runs it.
void BM_ReverbFrameBlocks(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  auto reverb = MakeReverbFrame(static_cast<int32_t>(state.range(0)));
  const tolvane::bench::StereoNoise input(5);
  tolvane::bench::RunInBlocks(state, input, [&](float* l, float* r, int32_t n) { reverb->ProcessBlock(l, r, n); });
}
BENCHMARK(BM_ReverbFrameBlocks)->ArgName("mode")->Arg(BK::BKReverb::kMisty)->Arg(BK::BKReverb::kCloudy);

}  // namespace
