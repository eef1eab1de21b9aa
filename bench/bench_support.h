#pragma once

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

namespace tolvane::bench {

// The audio thread runs with flush-to-zero and denormals-are-zero; so do the benchmarks, or
// decaying filter tails would fall into slow denormal arithmetic.
inline void EnableFlushToZero() { _mm_setcsr(_mm_getcsr() | 0x8040); }

// Reports x_realtime: seconds of audio rendered per second of CPU time, given the seconds of audio
// that one iteration renders.
inline void ReportRealtime(benchmark::State& state, double audio_seconds_per_iteration,
                           const char* counter = "x_realtime") {
  state.counters[counter] =
      benchmark::Counter(audio_seconds_per_iteration, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace tolvane::bench
