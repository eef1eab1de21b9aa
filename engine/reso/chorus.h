#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/sample16.h"
#include "engine/reso/tables.h"

namespace reso {

// Stereo chorus on the first 2048 words of a shared 16-bit memory owned by the caller.
//
// Both inputs are summed into one mono line. Each output reads two taps of it, one swinging around
// 1200 samples and one around 800 samples (25 ms and 17 ms at 48 kHz), moved by two slow sines of
// 0.2 Hz and 0.26 Hz; the right output uses the quadrature phases of the left one's sines, so the
// two sides move apart. Depth is the swing in samples (at most about 250 keeps every read inside
// the line). Amount 0 passes the input untouched; amount 1 gives both taps plus half the dry signal.
class Chorus {
 public:
  static constexpr int32_t kMemorySize = 2048;

  // Attaches the memory and restarts the line and the sines; the owner zeroes the memory.
  void Init(uint16_t* memory) {
    memory_ = memory;
    write_index_ = 0;
    phase_[0] = phase_[1] = 0.0f;
  }

  void set_amount(float amount) { amount_ = amount; }
  void set_depth(float depth) { depth_ = depth; }

  // In place on n frames; passes audio through while no memory is attached.
  void Process(float* left, float* right, size_t n) {
    if (memory_ == nullptr) return;
    uint16_t* const m = memory_;
    const float amount = amount_;
    const float dry = 1.0f - 0.5f * amount;
    const float depth = depth_;
    int32_t p = write_index_;
    for (size_t i = 0; i < n; ++i) {
      p = p == 0 ? kMemorySize - 1 : p - 1;
      phase_[0] = Advance(phase_[0], kPhaseIncrementA);
      phase_[1] = Advance(phase_[1], kPhaseIncrementB);
      float sine_a, cosine_a, sine_b, cosine_b;
      SineAndCosine(phase_[0], sine_a, cosine_a);
      SineAndCosine(phase_[1], sine_b, cosine_b);

      Memory::Write(m, p, 0.5f * (left[i] + right[i]));
      const float wet_left = Memory::ReadLinear(m, p, kLongDelay + depth * sine_a) +
                             Memory::ReadLinear(m, p, kShortDelay + depth * sine_b);
      left[i] = amount * wet_left + dry * left[i];
      const float wet_right = Memory::ReadLinear(m, p, kShortDelay + depth * cosine_a) +
                              Memory::ReadLinear(m, p, kLongDelay + depth * cosine_b);
      right[i] = amount * wet_right + dry * right[i];
    }
    write_index_ = p;
  }

 private:
  using Memory = Sample16Ring<kMemorySize>;

  static constexpr float kLongDelay = 1200.0f;             // samples
  static constexpr float kShortDelay = 800.0f;             // samples
  static constexpr float kPhaseIncrementA = 0.00000417f;   // 0.2 Hz at 48 kHz
  static constexpr float kPhaseIncrementB = 0.000005417f;  // 0.26 Hz at 48 kHz
  static constexpr float kSineSteps = 4096.0f;             // entries per cycle of lut_sine
  static constexpr int32_t kQuarterCycle = 1024;

  static float Advance(float phase, float increment) {
    phase += increment;
    return phase >= 1.0f ? phase - 1.0f : phase;
  }

  // Linearly interpolated sin and cos (a read a quarter cycle later) of a phase in [0, 1).
  static void SineAndCosine(float phase, float& sine, float& cosine) {
    const float x = phase * kSineSteps;
    const int32_t i = static_cast<int32_t>(x);
    const float t = x - static_cast<float>(i);
    sine = lut_sine[i] + (lut_sine[i + 1] - lut_sine[i]) * t;
    const int32_t j = i + kQuarterCycle;
    cosine = lut_sine[j] + (lut_sine[j + 1] - lut_sine[j]) * t;
  }

  int32_t write_index_ = 0;
  uint16_t* memory_ = nullptr;
  float amount_ = 0.0f;
  float depth_ = 0.0f;
  float phase_[2] = {0.0f, 0.0f};
};

}  // namespace reso
