// The stereo delay in each routing mode, one second of 48 kHz stereo noise per iteration, with the
// plug-in's settings (filters on, 35 % feedback, "Tape" followers). Reported as x_realtime:
// seconds of audio processed per second of CPU time.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/effects/delay/bk_delay.h"
#include "bench/bench_support.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 48000;

void PrepareDelay(BK::BKDelay& delay, const benchmark::State& state) {
  delay.Prepare(kRate, 2.5);
  delay.SetFiltersOn(true);
  delay.SetMode(static_cast<int32_t>(state.range(0)));
  delay.SetLinkLR(false);
  delay.SetTimeLeftMs(375.0);
  delay.SetTimeRightMs(250.0);
  delay.SetFeedbackPercent(35.0);
  delay.SetTone(-10.0);
  delay.SetSaturationPercent(state.range(1) != 0 ? 30.0 : 0.0);
  delay.SetTimeModeFade(false);
  delay.Reset();
}

struct Noise {
  std::vector<double> left = std::vector<double>(kFrames);
  std::vector<double> right = std::vector<double>(kFrames);
  Noise() {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (int i = 0; i < kFrames; ++i) {
      left[i] = noise(random);
      right[i] = noise(random);
    }
  }
};

void BM_Delay(benchmark::State& state) {
  BK::BKDelay delay;
  PrepareDelay(delay, state);
  const Noise input;
  const std::vector<double>& left = input.left;
  const std::vector<double>& right = input.right;

  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kFrames; ++i) {
      const BK::DelayFrame wet = delay.Process(left[i], right[i]);
      sum += wet.left + wet.right;
    }
    benchmark::DoNotOptimize(sum);
  }
  tolvane::bench::ReportRealtime(state, kFrames / kRate);
}

// The same in blocks of 64 frames, as the effects chain runs it.
void BM_DelayBlock(benchmark::State& state) {
  constexpr int kBlock = 64;
  BK::BKDelay delay;
  PrepareDelay(delay, state);
  const Noise input;
  std::vector<BK::DelayFrame> wet(kBlock);
  for (auto _ : state) {
    double sum = 0.0;
    for (int start = 0; start < kFrames; start += kBlock) {
      const int n = kFrames - start < kBlock ? kFrames - start : kBlock;
      delay.ProcessBlock(&input.left[start], &input.right[start], wet.data(), n);
      for (int i = 0; i < n; ++i) sum += wet[i].left + wet[i].right;
    }
    benchmark::DoNotOptimize(sum);
  }
  tolvane::bench::ReportRealtime(state, kFrames / kRate);
}

// Range 0: "Delay Mode" (0 Dual, 1 PingPong, 2 Single, 3 Cascade); range 1: saturation on.
BENCHMARK(BM_Delay)
    ->ArgNames({"mode", "saturation"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DelayBlock)
    ->ArgNames({"mode", "saturation"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
