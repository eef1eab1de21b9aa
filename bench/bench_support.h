#pragma once

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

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

// Full-scale white noise from a fixed linear congruential sequence, the same on every run.
inline std::vector<float> MonoNoise(size_t frames) {
  std::vector<float> x(frames);
  uint32_t seed = 1;
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
  return x;
}

// One second of stereo noise at 48 kHz (+-0.3), the same for a given seed.
struct StereoNoise {
  std::vector<float> left, right;
  explicit StereoNoise(unsigned seed, size_t frames = 48000) : left(frames), right(frames) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> unit(-0.3f, 0.3f);
    for (size_t i = 0; i < frames; ++i) {
      left[i] = unit(generator);
      right[i] = unit(generator);
    }
  }
};

// Runs process(left, right, n) in place on blocks of 64 stereo frames, cycling through the input,
// and reports the real-time ratio at 48 kHz.
template <typename Process>
void RunInBlocks(benchmark::State& state, const StereoNoise& input, Process process) {
  constexpr size_t kBlock = 64;
  std::vector<float> left(kBlock), right(kBlock);
  size_t position = 0;
  for (auto _ : state) {
    std::copy_n(input.left.begin() + static_cast<std::ptrdiff_t>(position), kBlock, left.begin());
    std::copy_n(input.right.begin() + static_cast<std::ptrdiff_t>(position), kBlock, right.begin());
    process(left.data(), right.data(), static_cast<int32_t>(kBlock));
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    position = (position + kBlock) % (input.left.size() / kBlock * kBlock);
  }
  ReportRealtime(state, static_cast<double>(kBlock) / 48000.0);
}

// Runs process(l, r) in place on one stereo frame at a time, 64 frames per iteration, cycling
// through the input, and reports the real-time ratio at 48 kHz.
template <typename Process>
void RunPerFrame(benchmark::State& state, const StereoNoise& input, Process process) {
  RunInBlocks(state, input, [&](float* left, float* right, int32_t n) {
    for (int32_t i = 0; i < n; ++i) process(left[i], right[i]);
  });
}

// The preset folders the plug-in creates go to a temporary HOME, removed at exit.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      mPath = pattern;
      ::setenv("HOME", mPath.c_str(), 1);
    }
  }
  ~TemporaryHome() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }

 private:
  std::string mPath;
};

}  // namespace tolvane::bench
