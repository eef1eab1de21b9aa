// Speed of the string-synth effects and the internal reverb, as ratios to real time at 48 kHz.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/reso/chorus.h"
#include "engine/reso/ensemble.h"
#include "engine/reso/reverb.h"
#include "bench/bench_support.h"

namespace {

constexpr double kRate = 48000.0;
// 4800 frames is 0.1 s at 48 kHz, and it divides evenly by both chunk sizes, 24 and 1, so no call
// gets a partial chunk.
constexpr size_t kFrames = 4800;

// A fixed stereo test signal: a linear congruential generator started at seed 1 maps each 32-bit
// state to [-1, 1) scaled by 0.25, so a state of 0 gives -0.25; the right channel is the left one
// negated.
struct Signal {
  Signal() : left(kFrames), right(kFrames) {
    uint32_t seed = 1;
    for (size_t i = 0; i < kFrames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      left[i] = 0.25f * (static_cast<float>(seed) * (2.0f / 4294967296.0f) - 1.0f);
      right[i] = -left[i];
    }
  }
  std::vector<float> left, right;
};

// Besides the real-time ratio, this reports frames processed: 4800 per iteration.
void ReportRealtime(benchmark::State& state, const char* counter) {
  tolvane::bench::ReportRealtime(state, static_cast<double>(kFrames) / kRate, counter);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}

// `chunk` frames per call: 24 for the voice's chunks, 1 for the reverb frame's per-frame calls.
void BM_Reverb(benchmark::State& state) {
  const size_t chunk = static_cast<size_t>(state.range(0));
  // Declared before the reverb, so the buffer is destroyed after it.
  std::vector<uint16_t> memory(reso::Reverb::kMemorySize);
  reso::Reverb reverb;
  reverb.Init(memory.data());
  reverb.set_amount(0.5f);
  reverb.set_input_gain(0.2f);
  reverb.set_time(0.8f);
  Signal in;
  std::vector<float> left(kFrames), right(kFrames);
  for (auto _ : state) {
    // Process works in place, so the input is copied back on every iteration; the copy is part of
    // the measured time.
    left = in.left;
    right = in.right;
    for (size_t i = 0; i < kFrames; i += chunk) reverb.Process(left.data() + i, right.data() + i, chunk);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  ReportRealtime(state, "x_realtime");
}
BENCHMARK(BM_Reverb)->Arg(24)->Arg(1);

template <typename Effect>
void BM_ModulatedDelay(benchmark::State& state) {
  // Both effects get the same 32768-word buffer, the same settings and 200 calls of 24 frames per
  // iteration.
  std::vector<uint16_t> memory(32768);
  Effect effect;
  effect.Init(memory.data());
  effect.set_amount(0.75f);
  effect.set_depth(128.0f);
  Signal in;
  std::vector<float> left(kFrames), right(kFrames);
  for (auto _ : state) {
    left = in.left;
    right = in.right;
    for (size_t i = 0; i < kFrames; i += 24) effect.Process(left.data() + i, right.data() + i, 24);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  ReportRealtime(state, "x_realtime");
}
BENCHMARK(BM_ModulatedDelay<reso::Chorus>)->Name("BM_Chorus");
BENCHMARK(BM_ModulatedDelay<reso::Ensemble>)->Name("BM_Ensemble");

}  // namespace
