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
  // Kept within +-kMaxDepth, which keeps every read out of the block being written.
  void set_depth(float depth) { depth_ = depth > kMaxDepth ? kMaxDepth : (depth < -kMaxDepth ? -kMaxDepth : depth); }

  // In place on n frames; passes audio through while no memory is attached.
  void Process(float* left, float* right, size_t n) {
    if (memory_ == nullptr) return;
    for (size_t done = 0; done < n; done += kBlock) {
      ProcessBlock(left + done, right + done, n - done < kBlock ? n - done : kBlock);
    }
  }

  // In place of Process where the line holds only zeros and both inputs are +0 (Process would
  // write zeros and give +0): the sines and the write position take the same steps.
  void Rest(size_t n) {
    if (memory_ == nullptr) return;
    for (size_t done = 0; done < n; done += kBlock) {
      Clock unused;
      AdvanceClock(n - done < kBlock ? n - done : kBlock, unused);
    }
  }

  static constexpr float kMaxDepth = 512.0f;  // samples; 4 x the depth at position 1


 private:
  using Memory = Sample16Ring<kMemorySize>;

  static constexpr size_t kBlock = 32;

  // A block of at most kBlock frames in three passes: the sines (a serial chain through the
  // phases), the writes of the whole block, then the taps four frames at a time. Every tap reads
  // at least 1024 - 1.1 x kMaxDepth > kBlock frames back, and never reaches the other line's
  // block, so it reads the same words as when each frame writes and reads in turn.
  void ProcessBlock(float* left, float* right, size_t n) {
    uint16_t* const m = memory_;
    const int32_t first = write_index_ - 1;  // position of frame 0; frame i sits at first - i
    Clock clock;
    AdvanceClock(n, clock);
    const int32_t* const slow = clock.slow;
    const int32_t* const fast = clock.fast;
    for (size_t i = 0; i < n; ++i) {
      const int32_t p = first - static_cast<int32_t>(i);
      Memory::Write(m, p, left[i]);
      Memory::Write(m, p + kRightLineOffset, right[i]);
    }

    const float amount = amount_;
    const float dry = 1.0f - 0.5f * amount;
    const float slow_depth = depth_;
    const float fast_depth = 0.1f * depth_;
    for (size_t i = 0; i < n; i += 4) {
      const size_t lanes = n - i < 4 ? n - i : 4;
      Int4 left_line = {};
      float slow_sine[3][4], fast_sine[3][4];  // the three phases of each sine, by lane
      for (size_t lane = 0; lane < 4; ++lane) {
        // Past the end of a short block the lanes repeat the last frame and are not stored.
        const size_t f = i + (lane < lanes ? lane : lanes - 1);
        left_line[lane] = first - static_cast<int32_t>(f);
        for (int k = 0; k < 3; ++k) {
          slow_sine[k][lane] = lut_sine[(slow[f] + kThirdCycle[k]) & kSineMask];
          fast_sine[k][lane] = lut_sine[(fast[f] + kThirdCycle[k]) & kSineMask];
        }
      }
      Float4 delay[3];
      for (int k = 0; k < 3; ++k) {
        Float4 slow_k, fast_k;
        __builtin_memcpy(&slow_k, slow_sine[k], sizeof(slow_k));
        __builtin_memcpy(&fast_k, fast_sine[k], sizeof(fast_k));
        delay[k] = kCentreDelay + slow_depth * slow_k + fast_depth * fast_k;
      }
      const Int4 right_line = left_line + kRightLineOffset;
      const Float4 wet_left =
          kTapGain * (Memory::ReadLinear(m, left_line, delay[0]) + Memory::ReadLinear(m, left_line, delay[1]) +
                      Memory::ReadLinear(m, right_line, delay[2]));
      const Float4 wet_right =
          kTapGain * (Memory::ReadLinear(m, right_line, delay[0]) + Memory::ReadLinear(m, right_line, delay[1]) +
                      Memory::ReadLinear(m, left_line, delay[2]));
      for (size_t lane = 0; lane < lanes; ++lane) {
        left[i + lane] = amount * wet_left[lane] + dry * left[i + lane];
        right[i + lane] = amount * wet_right[lane] + dry * right[i + lane];
      }
    }
  }

  static constexpr int32_t kRightLineOffset = 2048;
  static constexpr float kCentreDelay = 1024.0f;       // samples
  static constexpr float kTapGain = 0.33f;             // about 1/3 per tap
  static constexpr float kSlowIncrement = 0.0000157f;  // about 0.75 Hz at 48 kHz
  static constexpr float kFastIncrement = 0.000137f;   // about 6.6 Hz at 48 kHz
  static constexpr float kSineSteps = 4096.0f;         // entries per cycle of lut_sine
  static constexpr int32_t kSineMask = 4095;
  static constexpr int32_t kThirdCycle[3] = {0, 1365, 2730};  // 0, 1/3 and 2/3 of 4096 steps

  // The sines' table steps at each frame of a block.
  struct Clock {
    int32_t slow[kBlock], fast[kBlock];
  };

  // The sines' phases (a serial chain) and the write position over a block of n frames.
  void AdvanceClock(size_t n, Clock& clock) {
    for (size_t i = 0; i < n; ++i) {
      phase_[0] = Advance(phase_[0], kSlowIncrement);
      phase_[1] = Advance(phase_[1], kFastIncrement);
      clock.slow[i] = static_cast<int32_t>(phase_[0] * kSineSteps);
      clock.fast[i] = static_cast<int32_t>(phase_[1] * kSineSteps);
    }
    write_index_ = static_cast<int32_t>(Memory::Wrap(write_index_ - static_cast<int32_t>(n)));
  }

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
