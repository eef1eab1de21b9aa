#include <benchmark/benchmark.h>

#include <algorithm>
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

// The eight strings of four sympathetic voices (arg 1: 4; each voice's first string drives the
// second) or of two (arg 1: 2; each first string drives three): one after another through Process
// (arg 0: 0), or all side by side (arg 0: 1), every voice's first string first, then the driven
// ones.
void BM_SympatheticStrings(benchmark::State& state) {
  tolvane::bench::EnableFlushToZero();
  constexpr size_t kMaxVoices = 4;
  constexpr size_t kStrings = 8;
  const size_t voices = static_cast<size_t>(state.range(1));
  const size_t per_voice = kStrings / voices;
  const std::vector<float> in = Noise();
  // String k of voice v is string v + k * voices; string v drives the others of voice v.
  static reso::String strings[kStrings];
  static float outs[kMaxVoices][kChunk], auxes[kMaxVoices][kChunk], feeds[kMaxVoices][kChunk];
  for (size_t s = 0; s < kStrings; ++s) {
    strings[s].Init(false);
    strings[s].set_frequency(110.0f * static_cast<float>(1 + s) / 48000.0f);
    strings[s].set_brightness(0.5f);
    strings[s].set_damping(s < voices ? 0.5f : 0.8f);
    strings[s].set_position(0.3f);
  }
  const bool side_by_side = state.range(0) != 0;
  const float gain = 0.1f;
  for (auto _ : state) {
    for (size_t i = 0; i < kFrames; i += kChunk) {
      for (auto& out : outs) std::fill(out, out + kChunk, 0.0f);
      for (auto& aux : auxes) std::fill(aux, aux + kChunk, 0.0f);
      if (side_by_side) {
        reso::String::PlainPlan drivers[kMaxVoices], driven[kStrings];
        size_t driven_count = 0;
        for (size_t v = 0; v < voices; ++v) {
          drivers[v] = {&strings[v], &in[i], outs[v], auxes[v], {}};
          strings[v].PreparePlain(kChunk, drivers[v]);
        }
        for (size_t v = 0; v < voices; ++v) {
          for (size_t k = 1; k < per_voice; ++k, ++driven_count) {
            reso::String& string = strings[v + k * voices];
            driven[driven_count] = {&string, feeds[v], outs[v], auxes[v], {}};
            string.PreparePlain(kChunk, driven[driven_count]);
          }
        }
        reso::String::RunPlain(drivers, voices, kChunk);
        for (size_t v = 0; v < voices; ++v) {
          for (size_t k = 0; k < kChunk; ++k) feeds[v][k] = (outs[v][k] - auxes[v][k]) * gain;
        }
        reso::String::RunPlain(driven, driven_count, kChunk);
      } else {
        for (size_t v = 0; v < voices; ++v) {
          strings[v].Process(&in[i], outs[v], auxes[v], kChunk);
          for (size_t k = 0; k < kChunk; ++k) feeds[v][k] = (outs[v][k] - auxes[v][k]) * gain;
          for (size_t k = 1; k < per_voice; ++k) strings[v + k * voices].Process(feeds[v], outs[v], auxes[v], kChunk);
        }
      }
    }
    benchmark::DoNotOptimize(outs);
    benchmark::ClobberMemory();
  }
  tolvane::bench::ReportRealtime(state, static_cast<double>(kFrames) / 48000.0);
}
BENCHMARK(BM_SympatheticStrings)->Args({0, 4})->Args({1, 4})->Args({0, 2})->Args({1, 2});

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
