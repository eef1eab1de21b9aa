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

  static constexpr float kMaxDepth = 512.0f;  // samples; about twice the depth at position 1


 private:
  using Memory = Sample16Ring<kMemorySize>;

  static constexpr size_t kBlock = 32;

  // A block of at most kBlock frames in three passes: the phases (a serial chain), the writes of
  // the whole block, then the taps four frames at a time. Every tap reads at least
  // 800 - kMaxDepth > kBlock frames back and less than 2048 - kBlock, so it reads the same words
  // as when each frame writes and reads in turn.
  void ProcessBlock(float* left, float* right, size_t n) {
    uint16_t* const m = memory_;
    const int32_t first = write_index_ - 1;  // position of frame 0; frame i sits at first - i
    Clock clock;
    AdvanceClock(n, clock);
    const float* const phase_a = clock.phase_a;
    const float* const phase_b = clock.phase_b;
    for (size_t i = 0; i < n; ++i) Memory::Write(m, first - static_cast<int32_t>(i), 0.5f * (left[i] + right[i]));

    const float amount = amount_;
    const float dry = 1.0f - 0.5f * amount;
    const Float4 depth = Broadcast(depth_);
    for (size_t i = 0; i < n; i += 4) {
      const size_t lanes = n - i < 4 ? n - i : 4;
      Int4 p = {};
      Float4 a = {}, b = {};
      for (size_t lane = 0; lane < 4; ++lane) {
        // Past the end of a short block the lanes repeat the last frame and are not stored.
        const size_t f = i + (lane < lanes ? lane : lanes - 1);
        p[lane] = first - static_cast<int32_t>(f);
        a[lane] = phase_a[f];
        b[lane] = phase_b[f];
      }
      Float4 sine_a, cosine_a, sine_b, cosine_b;
      SineAndCosine(a, sine_a, cosine_a);
      SineAndCosine(b, sine_b, cosine_b);
      const Float4 wet_left = Memory::ReadLinear(m, p, kLongDelay + depth * sine_a) +
                              Memory::ReadLinear(m, p, kShortDelay + depth * sine_b);
      const Float4 wet_right = Memory::ReadLinear(m, p, kShortDelay + depth * cosine_a) +
                               Memory::ReadLinear(m, p, kLongDelay + depth * cosine_b);
      for (size_t lane = 0; lane < lanes; ++lane) {
        left[i + lane] = amount * wet_left[lane] + dry * left[i + lane];
        right[i + lane] = amount * wet_right[lane] + dry * right[i + lane];
      }
    }
  }

  static constexpr float kLongDelay = 1200.0f;             // samples
  static constexpr float kShortDelay = 800.0f;             // samples
  static constexpr float kPhaseIncrementA = 0.00000417f;   // 0.2 Hz at 48 kHz
  static constexpr float kPhaseIncrementB = 0.000005417f;  // 0.26 Hz at 48 kHz
  static constexpr float kSineSteps = 4096.0f;             // entries per cycle of lut_sine
  static constexpr int32_t kQuarterCycle = 1024;

  // The phases of the sines at each frame of a block.
  struct Clock {
    float phase_a[kBlock], phase_b[kBlock];
  };

  // The sines' phases (a serial chain) and the write position over a block of n frames.
  void AdvanceClock(size_t n, Clock& clock) {
    for (size_t i = 0; i < n; ++i) {
      phase_[0] = Advance(phase_[0], kPhaseIncrementA);
      phase_[1] = Advance(phase_[1], kPhaseIncrementB);
      clock.phase_a[i] = phase_[0];
      clock.phase_b[i] = phase_[1];
    }
    write_index_ = static_cast<int32_t>(Memory::Wrap(write_index_ - static_cast<int32_t>(n)));
  }

  static float Advance(float phase, float increment) {
    phase += increment;
    return phase >= 1.0f ? phase - 1.0f : phase;
  }

  // Linearly interpolated sin and cos (a read a quarter cycle later) of phases in [0, 1).
  static void SineAndCosine(Float4 phase, Float4& sine, Float4& cosine) {
    const Float4 x = phase * kSineSteps;
    const Int4 i = __builtin_convertvector(x, Int4);
    const Float4 t = x - __builtin_convertvector(i, Float4);
    Float4 s0, s1, c0, c1;
    for (int lane = 0; lane < 4; ++lane) {
      s0[lane] = lut_sine[i[lane]];
      s1[lane] = lut_sine[i[lane] + 1];
      c0[lane] = lut_sine[i[lane] + kQuarterCycle];
      c1[lane] = lut_sine[i[lane] + kQuarterCycle + 1];
    }
    sine = s0 + (s1 - s0) * t;
    cosine = c0 + (c1 - c0) * t;
  }

  int32_t write_index_ = 0;
  uint16_t* memory_ = nullptr;
  float amount_ = 0.0f;
  float depth_ = 0.0f;
  float phase_[2] = {0.0f, 0.0f};
};

}  // namespace reso
