#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/recursive_cosine.h"

namespace reso {

// Small stereo plate reverb on a 16-bit memory of 32768 words supplied by the owner.
//
// The sum of both inputs passes four diffusing allpasses into a figure-of-eight tank: each branch
// reads the other branch's delay through a slowly modulated, linearly interpolated tap, scales it
// by `time` (the feedback gain per branch), low-passes it with a one-pole (coefficient `lp`, 1 =
// open), diffuses it through two allpasses and writes it into its own delay. One round trip of the
// tank is about 20300 samples (0.42 s at 48 kHz) and has a gain of time^2 with the low-passes open,
// so the tail falls by 40 log10(1 / time) dB per round trip (time 1: it rings on, clipped by the
// 16-bit memory).
//
// All lengths are in samples, so the reverb runs at any rate; it may be called per chunk or per
// frame. Amount crossfades each channel from dry (0) to twice the branch output (1).
class Reverb {
 public:
  static constexpr int32_t kMemorySize = 32768;

  // Set-up on a memory of kMemorySize words. A non-null memory is zeroed and the write index
  // reset; a null one leaves both alone (Process then passes audio through until memory is given).
  // Amount, input gain and time are the owner's to set before use.
  void Init(uint16_t* memory);

  // Zeroes the memory (when there is one) and resets the write index; filters and oscillators keep
  // their state.
  void ClearMemory();

  // ClearMemory plus the two tank low-pass states: the next output with silent input is silent.
  void Clear();

  void set_amount(float amount) { amount_ = amount; }
  void set_input_gain(float input_gain) { input_gain_ = input_gain; }
  void set_time(float time) { time_ = time; }
  void set_diffusion(float diffusion) { diffusion_ = diffusion; }
  void set_lp(float lp) { lp_ = lp; }
  // Depth multiplier of the two modulated tank reads: 1 by default, 0 holds them still.
  void set_modulation_scale(float scale) { modulation_scale_ = scale; }

  // Attaches a memory without clearing it or touching the write index.
  void set_memory(uint16_t* memory) { memory_ = memory; }
  uint16_t* memory() const { return memory_; }

  // In place on n frames.
  void Process(float* left, float* right, size_t n);

 private:
  struct Settings;
  Settings CurrentSettings() const;
  // Sample by sample, for calls of a few frames.
  void ProcessSamples(float* left, float* right, size_t n);
  // Stage by stage over 4..32 frames, with the same result.
  void ProcessBlock(float* left, float* right, size_t n);

  int32_t write_index_ = 0;
  uint16_t* memory_ = nullptr;
  RecursiveCosine lfo_1_;  // moves the right branch's read of the left delay
  RecursiveCosine lfo_2_;  // moves the left branch's read of the right delay
  float amount_ = 0.0f;
  float input_gain_ = 0.0f;
  float time_ = 0.0f;
  float diffusion_ = 0.0f;
  float lp_ = 0.0f;
  float lp_state_1_ = 0.0f;
  float lp_state_2_ = 0.0f;
  float modulation_scale_ = 0.0f;
};

}  // namespace reso
