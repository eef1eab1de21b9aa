#include <benchmark/benchmark.h>

#include <vector>

#include "engine/reso/exciter.h"
#include "bench/bench_support.h"

namespace {

// The exciter in each model, rendering one second in 24-frame chunks with a note every 100 ms.
void BM_Exciter(benchmark::State& state) {
  // Flush-to-zero and denormals-are-zero, as on the audio thread: decaying filter tails would
  // otherwise fall into slow denormal arithmetic.
  tolvane::bench::EnableFlushToZero();
  constexpr size_t kChunk = 24;
  constexpr size_t kFrames = 48000;
  std::vector<float> out(kFrames);
  reso::Exciter exciter;
  exciter.Init();
  exciter.set_model(static_cast<int>(state.range(0)));
  exciter.set_parameter(0.5f);
  exciter.set_timbre(0.7f);
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; i += kChunk) {
      uint8_t flags = reso::Exciter::kGate;
      if (i % 4800 == 0) flags |= reso::Exciter::kRisingEdge;
      exciter.Process(flags, &out[i], kChunk);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kFrames) / 48000.0);
}
BENCHMARK(BM_Exciter)->DenseRange(0, 4);

}  // namespace
