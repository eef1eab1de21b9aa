#include <benchmark/benchmark.h>

#include <vector>

#include "engine/reso/fm_voice.h"
#include "bench/bench_support.h"

namespace {

// One FM voice rendering an excitation of noise in 24-frame chunks, as the resonator part runs it.
void BM_FMVoice(benchmark::State& state) {
  // Flush-to-zero and denormals-are-zero, as on the audio thread: decaying filter tails would
  // otherwise fall into slow denormal arithmetic.
  tolvane::bench::EnableFlushToZero();
  constexpr size_t kChunk = 24;
  constexpr size_t kFrames = 48000;
  const std::vector<float> in = tolvane::bench::MonoNoise(kFrames);
  std::vector<float> out(kFrames), aux(kFrames);
  reso::FMVoice voice;
  voice.Init();
  voice.set_frequency(220.0f / 48000.0f);
  voice.set_ratio(0.5f);
  voice.set_brightness(0.7f);
  voice.set_damping(0.6f);
  voice.set_feedback_amount(0.8f);
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; i += kChunk) voice.Process(&in[i], &out[i], &aux[i], kChunk);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kFrames) / 48000.0);
}
BENCHMARK(BM_FMVoice);

}  // namespace
