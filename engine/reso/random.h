#pragma once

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
  static float ToFloat(uint32_t word) { return static_cast<float>(word) * (1.0f / 4294967296.0f); }

  static uint32_t state() { return rng_state_; }
  static void Seed(uint32_t state) { rng_state_ = state; }

 private:
  static inline uint32_t rng_state_ = kInitialState;
};

}  // namespace dsp
