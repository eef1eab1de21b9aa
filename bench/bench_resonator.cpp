#include <benchmark/benchmark.h>

#include <vector>

#include "engine/reso/resonator.h"
#include "bench/bench_support.h"

namespace {

// One modal resonator with the resolution the resonator part gives it at polyphony 1, 2 and 4
// (60, 28 and 12 modes), struck by noise in 24-frame chunks at a low note, where every mode sounds.
void BM_Resonator(benchmark::State& state) {
  // Flush-to-zero and denormals-are-zero, as on the audio thread.
  tolvane::bench::EnableFlushToZero();
  constexpr size_t kChunk = 24;
  constexpr size_t kFrames = 48000;
  const std::vector<float> in = tolvane::bench::MonoNoise(kFrames);
  std::vector<float> out(kFrames), aux(kFrames);
  reso::Resonator resonator;
  resonator.Init();
  resonator.set_resolution(static_cast<int32_t>(state.range(0)));
  resonator.set_frequency(110.0f / 48000.0f);
  resonator.set_structure(0.4f);
  resonator.set_brightness(0.5f);
  resonator.set_damping(0.5f);
  resonator.set_position(0.3f);
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; i += kChunk) resonator.Process(&in[i], &out[i], &aux[i], kChunk);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kFrames) / 48000.0);
}
BENCHMARK(BM_Resonator)->Arg(60)->Arg(28)->Arg(12);

}  // namespace
