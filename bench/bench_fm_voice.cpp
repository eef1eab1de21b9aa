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

// Four voices of a four-voice part, with the excitation on one of them at a time (a strum moves it
// on every 250 ms), rendered one by one (argument 0) or together (argument 1). x_realtime counts
// seconds of all four voices.
void BM_FMVoices(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  constexpr size_t kChunk = 24;
  constexpr size_t kFrames = 48000;
  constexpr size_t kVoices = 4;
  const std::vector<float> noise = tolvane::bench::MonoNoise(kFrames);
  std::vector<float> in[kVoices], out[kVoices], aux[kVoices];
  reso::FMVoice voices[kVoices];
  for (size_t v = 0; v < kVoices; ++v) {
    in[v].assign(kFrames, 0.0f);
    out[v].resize(kFrames);
    aux[v].resize(kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
      if ((i / 12000) % kVoices == v) in[v][i] = noise[i];
    }
    voices[v].Init();
    voices[v].set_frequency((220.0f + 55.0f * static_cast<float>(v)) / 48000.0f);
    voices[v].set_ratio(0.55f);
    voices[v].set_brightness(0.6f);
    voices[v].set_damping(0.75f);
    voices[v].set_feedback_amount(0.45f);
  }
  const bool together = state.range(0) != 0;
  reso::FMVoice* const group[kVoices] = {&voices[0], &voices[1], &voices[2], &voices[3]};
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; i += kChunk) {
      const float* chunk_in[kVoices];
      float* chunk_out[kVoices];
      float* chunk_aux[kVoices];
      for (size_t v = 0; v < kVoices; ++v) {
        chunk_in[v] = &in[v][i];
        chunk_out[v] = &out[v][i];
        chunk_aux[v] = &aux[v][i];
      }
      if (together) {
        reso::FMVoice::Process(group, kVoices, chunk_in, chunk_out, chunk_aux, kChunk);
      } else {
        for (size_t v = 0; v < kVoices; ++v) voices[v].Process(chunk_in[v], chunk_out[v], chunk_aux[v], kChunk);
      }
    }
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kVoices * kFrames) / 48000.0);
}
BENCHMARK(BM_FMVoices)->Arg(0)->Arg(1);

}  // namespace
