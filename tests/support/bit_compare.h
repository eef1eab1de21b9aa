#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

// Helpers for tests that hold an optimised loop to a plain reference of itself, bit for bit.
namespace tolvane::test {

// The same bit pattern: 0 and -0 differ, and a NaN matches only the same NaN.
inline bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Success when the first n samples of `engine` and `reference` have the same bits; otherwise
// names the first sample that differs.
inline ::testing::AssertionResult SameSamples(const float* engine, const float* reference, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!SameBits(engine[i], reference[i]))
      return ::testing::AssertionFailure() << "sample " << i << ": " << engine[i] << " vs " << reference[i];
  }
  return ::testing::AssertionSuccess();
}

// A description made into a test name: every character but letters and digits becomes '_'.
inline std::string TestName(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

// Uniform noise in [-0.5, 0.5) from a 32-bit linear congruential generator held by the caller.
inline float NextNoise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state) * (1.0f / 4294967296.0f) - 0.5f;
}

}  // namespace tolvane::test
