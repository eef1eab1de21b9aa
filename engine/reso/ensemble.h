#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/sample16.h"
#include "engine/reso/tables.h"

namespace reso {

// Stereo string ensemble on the first 4096 words of a shared 16-bit memory owned by the caller.
//
// Each channel has its own line (the right line sits 2048 words after the left one in the same
// ring). Three taps swing around 1024 samples (21 ms at 48 kHz), a third of a cycle apart on a
// slow 0.75 Hz sine plus a tenth as much of a fast 6.6 Hz one: the classic three-phase ensemble
// shimmer. Each output sums two taps of its own line and one of the other. Depth is the slow swing
// in samples (128 keeps the reads within 1024 +- 141). Amount 0 passes the input untouched; amount
// 1 gives the taps plus half the dry signal.
class Ensemble {
 public:
  static constexpr int32_t kMemorySize = 4096;

  // Attaches the memory and restarts the lines and the sines; the owner zeroes the memory.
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
    const float slow_depth = depth_;
    const float fast_depth = 0.1f * depth_;
    int32_t p = write_index_;
    for (size_t i = 0; i < n; ++i) {
      p = p == 0 ? kMemorySize - 1 : p - 1;
      phase_[0] = Advance(phase_[0], kSlowIncrement);
      phase_[1] = Advance(phase_[1], kFastIncrement);
      const int32_t slow = static_cast<int32_t>(phase_[0] * kSineSteps);
      const int32_t fast = static_cast<int32_t>(phase_[1] * kSineSteps);

      const int32_t left_line = p;
      const int32_t right_line = p + kRightLineOffset;
      Memory::Write(m, left_line, left[i]);
      Memory::Write(m, right_line, right[i]);

      float delay[3];
      for (int k = 0; k < 3; ++k) {
        const int32_t shift = kThirdCycle[k];
        delay[k] = kCentreDelay + slow_depth * lut_sine[(slow + shift) & kSineMask] +
                   fast_depth * lut_sine[(fast + shift) & kSineMask];
      }
      const float wet_left =
          kTapGain * (Memory::ReadLinear(m, left_line, delay[0]) + Memory::ReadLinear(m, left_line, delay[1]) +
                      Memory::ReadLinear(m, right_line, delay[2]));
      const float wet_right =
          kTapGain * (Memory::ReadLinear(m, right_line, delay[0]) + Memory::ReadLinear(m, right_line, delay[1]) +
                      Memory::ReadLinear(m, left_line, delay[2]));
      left[i] = amount * wet_left + dry * left[i];
      right[i] = amount * wet_right + dry * right[i];
    }
    write_index_ = p;
  }

 private:
  using Memory = Sample16Ring<kMemorySize>;

  static constexpr int32_t kRightLineOffset = 2048;
  static constexpr float kCentreDelay = 1024.0f;       // samples
  static constexpr float kTapGain = 0.33f;             // about 1/3 per tap
  static constexpr float kSlowIncrement = 0.0000157f;  // about 0.75 Hz at 48 kHz
  static constexpr float kFastIncrement = 0.000137f;   // about 6.6 Hz at 48 kHz
  static constexpr float kSineSteps = 4096.0f;         // entries per cycle of lut_sine
  static constexpr int32_t kSineMask = 4095;
  static constexpr int32_t kThirdCycle[3] = {0, 1365, 2730};  // 0, 1/3 and 2/3 of 4096 steps

  static float Advance(float phase, float increment) {
    phase += increment;
    return phase >= 1.0f ? phase - 1.0f : phase;
  }

  int32_t write_index_ = 0;
  uint16_t* memory_ = nullptr;
  float amount_ = 0.0f;
  float depth_ = 0.0f;
  float phase_[2] = {0.0f, 0.0f};
};

}  // namespace reso
