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
  // Modes that run: those that sound, rounded up to a pair.
  const int32_t sounding = resonator.ComputeFilters();
  const double modes = 2.0 * ((sounding + 1) / 2);
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; i += kChunk) resonator.Process(&in[i], &out[i], &aux[i], kChunk);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kFrames) / 48000.0);
  // Float operations of the inner loop: per mode and sample, 12 for the band-pass step and 2 for
  // its pick-up weight and sum (compare with BM_FloatPeakSse in bench_float_peak).
  state.counters["flops"] =
      benchmark::Counter(static_cast<double>(kFrames) * modes * 14.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Resonator)->Arg(60)->Arg(28)->Arg(12);

}  // namespace
