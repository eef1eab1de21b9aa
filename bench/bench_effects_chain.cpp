// Cost of the whole effects chain (delay, equal-power delay mix, reverb frame) per reverb
// character, driven frame by frame and in blocks as the plug-in drives it, at 48 kHz on noise
// in blocks of 64 frames; reported as seconds of audio per second of CPU. Also the time of one
// Reset (every tail cleared after a preset change) at 48 and 192 kHz, where the delay lines are
// four times longer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/bk_effects_chain.h"
#include "bench/bench_support.h"

namespace {

constexpr float kRate = 48000.0f;

// A chain prepared for the rate with the factory defaults of the effect parameters, the reverb
// in the given character, and both mixes open so that every stage is heard.
std::unique_ptr<BK::BKEffectsChain> MakeChain(float rate, int32_t reverbMode, bool shimmer) {
  auto chain = std::make_unique<BK::BKEffectsChain>();
  chain->Prepare(rate);
  BK::BKDelay& delay = chain->Delay();
  delay.SetTimeLeftMs(375.0);
  delay.SetTimeRightMs(375.0);
  delay.SetFeedbackPercent(35.0);
  delay.SetTone(-10.0);
  delay.SetSaturationPercent(0.0);
  delay.SetMode(BK::ModeRouter::kPingPong);
  chain->DelayMix().SetMixPercent(30.0);
  BK::BKReverb& reverb = chain->Reverb();
  reverb.SetMode(reverbMode);
  reverb.SetSize(0.5);
  reverb.SetDamping(0.5);
  reverb.SetWidth(1.0);
  reverb.SetModulation(0.35);
  reverb.SetPreDelayMs(20.0);
  reverb.SetTone(-20.0);
  reverb.SetShimmer(shimmer ? 1.0 : 0.5);
  reverb.SetMixPercent(35.0);
  return chain;
}

void BM_EffectsChain(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  const auto mode = static_cast<int32_t>(state.range(0));
  auto chain = MakeChain(kRate, mode, state.range(1) != 0);
  const tolvane::bench::StereoNoise input(11);
  tolvane::bench::RunPerFrame(state, input, [&](float& l, float& r) { chain->ProcessFrame(l, r); });
}
BENCHMARK(BM_EffectsChain)
    ->ArgNames({"reverb", "shimmer"})
    ->Args({BK::BKReverb::kMisty, 0})
    ->Args({BK::BKReverb::kCloudy, 0})
    ->Args({BK::BKReverb::kStormy, 0})
    ->Args({BK::BKReverb::kStormy, 1});

// The same in blocks of 64 frames, as the plug-in runs the chain once its preset fade has settled.
void BM_EffectsChainBlocks(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  auto chain = MakeChain(kRate, static_cast<int32_t>(state.range(0)), false);
  const tolvane::bench::StereoNoise input(11);
  tolvane::bench::RunInBlocks(state, input, [&](float* l, float* r, int32_t n) { chain->ProcessBlock(l, r, n); });
}
BENCHMARK(BM_EffectsChainBlocks)
    ->ArgName("reverb")
    ->Arg(BK::BKReverb::kMisty)
    ->Arg(BK::BKReverb::kCloudy)
    ->Arg(BK::BKReverb::kStormy);

void BM_EffectsChainReset(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  const auto rate = static_cast<float>(state.range(0));
  auto chain = MakeChain(rate, BK::BKReverb::kStormy, false);
  float l = 0.1f, r = -0.1f;
  for (int i = 0; i < 256; ++i) chain->ProcessFrame(l, r);
  for (auto _ : state) {
    chain->Reset();
    benchmark::ClobberMemory();
  }
  state.SetLabel("one Reset");
}
BENCHMARK(BM_EffectsChainReset)->ArgName("rate")->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

}  // namespace
