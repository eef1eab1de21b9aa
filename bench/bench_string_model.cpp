#include <benchmark/benchmark.h>

#include <vector>

#include "engine/reso/plucker.h"
#include "engine/reso/string_model.h"
#include "bench/bench_support.h"

namespace {

constexpr size_t kChunk = 24;
constexpr size_t kFrames = 48000;

std::vector<float> Noise() { return tolvane::bench::MonoNoise(kFrames); }

// One string, plain (arg 0) or dispersive (arg 1, with stretch and noise), fed noise in 24-frame
// chunks.
void BM_String(benchmark::State& state) {
  // Flush-to-zero and denormals-are-zero, as on the audio thread.
  tolvane::bench::EnableFlushToZero();
  const std::vector<float> in = Noise();
  std::vector<float> out(kFrames), aux(kFrames);
  static reso::String string;
  string.Init(state.range(0) != 0);
  string.set_frequency(110.0f / 48000.0f);
  string.set_dispersion(0.9f);
  string.set_brightness(0.5f);
  string.set_damping(0.7f);
  string.set_position(0.3f);
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; i += kChunk) string.Process(&in[i], &out[i], &aux[i], kChunk);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kFrames) / 48000.0);
}
BENCHMARK(BM_String)->Arg(0)->Arg(1);

// One plucker re-triggered every 100 ms, as strums of a string voice.
void BM_Plucker(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  std::vector<float> out(kFrames);
  reso::Plucker plucker;
  plucker.Init();
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; i += kChunk) {
      if (i % 4800 == 0) plucker.Trigger(110.0f / 48000.0f, 0.05f, 0.3f);
      plucker.Process(&out[i], kChunk);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kFrames) / 48000.0);
}
BENCHMARK(BM_Plucker);

}  // namespace
