#pragma once

#include <cstddef>
#include <cstdint>

namespace dsp {

// The engine's one shared pseudo-random source: a 32-bit linear congruential generator
// (Numerical Recipes constants). Every user in the process draws from the same state, so the
// sequence is deterministic for a given order of calls. Not thread-safe by design: its users run
// on the audio thread, or on the main thread while no audio runs.
class Random {
 public:
  static constexpr uint32_t kMultiplier = 1664525u;
  static constexpr uint32_t kIncrement = 1013904223u;
  static constexpr uint32_t kInitialState = 33u;

  static uint32_t GetWord() {
    rng_state_ = Next(rng_state_);
    return rng_state_;
  }

  // Uniform in [0, 1).
  static float GetFloat() { return ToFloat(GetWord()); }

  // The generator's step and its word-to-float mapping, for sample loops that keep a copy of the
  // state in a register (taken with state(), handed back with Seed()); the sequence is the same.
  static uint32_t Next(uint32_t state) { return state * kMultiplier + kIncrement; }
  // The state n steps on, Next applied n times, in log2(n) steps.
  static constexpr uint32_t Skip(uint32_t state, size_t n) {
    uint32_t multiplier = kMultiplier;
    uint32_t increment = kIncrement;
    for (; n > 0; n >>= 1) {
      if (n & 1) state = state * multiplier + increment;
      increment *= multiplier + 1u;
      multiplier *= multiplier;
    }
    return state;
  }
  static float ToFloat(uint32_t word) { return static_cast<float>(word) * (1.0f / 4294967296.0f); }

  // n draws in sequence (the words of n GetWord calls), each mapped to [-1, 1) as
  // 2 ToFloat(word) - 1. Four chains jump four draws at a time, so that their multiplications
  // overlap; the words are the same.
  static void FillBipolar(float* out, size_t n) {
    uint32_t state = rng_state_;
    size_t i = 0;
    if (n >= 4) {
      uint32_t words[4];
      words[0] = Next(state);
      for (size_t k = 1; k < 4; ++k) words[k] = Next(words[k - 1]);
      for (;;) {
        for (size_t k = 0; k < 4; ++k) out[i + k] = Bipolar(words[k]);
        i += 4;
        state = words[3];
        if (i + 4 > n) break;
        for (size_t k = 0; k < 4; ++k) words[k] = words[k] * kMultiplier4 + kIncrement4;
      }
    }
    for (; i < n; ++i) {
      state = Next(state);
      out[i] = Bipolar(state);
    }
    rng_state_ = state;
  }

  static uint32_t state() { return rng_state_; }
  static void Seed(uint32_t state) { rng_state_ = state; }

 private:
  static float Bipolar(uint32_t word) { return 2.0f * ToFloat(word) - 1.0f; }

  // Four steps at once: state * kMultiplier4 + kIncrement4 is Next(Next(Next(Next(state)))).
  static constexpr uint32_t kMultiplier4 = kMultiplier * kMultiplier * kMultiplier * kMultiplier;
  static constexpr uint32_t kIncrement4 =
      kIncrement * (kMultiplier * kMultiplier * kMultiplier + kMultiplier * kMultiplier + kMultiplier + 1u);

  static inline uint32_t rng_state_ = kInitialState;
};

}  // namespace dsp
