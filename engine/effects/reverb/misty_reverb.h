#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdint>

#include "engine/base/rest_gate.h"
#include "engine/effects/reverb/fdn/reverb_algo.h"
#include "engine/effects/reverb/fxblock/library_effect.h"

namespace Tolvane {

// The "Misty" reverb: the eight-channel feedback delay network of fdn::ReverbAlgo, run in blocks
// of 128 frames by its block shell. This adapter collects single frames into a block, runs the
// block when it is full and hands the result back frame by frame, so the output lags the input by
// 127 frames. Calls of any length give the same result.
//
// The reverb frame writes the parameter records of the algorithm and mInputGain; Init sizes the
// delay rings (main thread, audio stopped) and is the only place that allocates.
//
// Letting go and resting. Once a block's input is exactly zero, the output has stayed below
// kRemainderLevel for the network's memory and every ring slot and filter state lies below it
// too, the network drops that remainder: it clears its sound, resting or not, so that it holds
// exact silence. A network that holds exact silence and takes a block of zero input rests: the
// block only keeps the layout and the detune moving, and writes zeros, as running it would. The
// first block with any input runs in full again.
//
// Why the remainder must be so small: the network runs in single precision, and its output
// high-pass and loop low shelves, direct-form-I sections with poles close to z = 1, raise their
// own rounding noise to about 80 dB below the signal, at low frequencies. A difference in what
// the rings hold that changes even one rounding of the next sound parts two networks by that
// noise, not by the difference. Dropping 1e-12 did so in every trial, 1e-16 in none (the outputs
// then differ by about the remainder); 1e-24 leaves a wide margin, also for quiet sound, whose
// roundings are finer. (Flushing to zero keeps the tail circling near 1e-36, so it never empties
// by itself.)
class MistyReverb {
 public:
  static constexpr size_t kBlockSize = 128;
  static constexpr float kRemainderLevel = 1e-24f;

  MistyReverb() = default;
  MistyReverb(const MistyReverb&) = delete;
  MistyReverb& operator=(const MistyReverb&) = delete;

  // Main thread, audio stopped: configures for the rate (allocating the rings), jumps every
  // setting to its value, clears the sound and primes one block of silence.
  void Init(float sampleRate);
  // Audio thread: silence, keeping the memory and the settings.
  void Clear();
  // n frames in place: the wet pairs, 127 frames late, as one frame after another. Inline: the
  // reverb frame runs it on single frames too, where it only stores, counts and loads.
  void Process(float* left, float* right, size_t n);
  // One frame in place.
  void Process(float& left, float& right) { Process(&left, &right, 1); }
  // The network rested in its last block.
  bool Resting() const { return Algo().resting(); }

  fdn::ReverbAlgo& Algo() { return mEffect.mAlgo; }
  const fdn::ReverbAlgo& Algo() const { return mEffect.mAlgo; }

  fxblock::LibraryEffect<float, fdn::ReverbAlgo> mEffect;
  float mSampleRate = 48000.0f;
  float mInputGain = 0.2f;
  float mInputLeft[kBlockSize] = {};
  float mInputRight[kBlockSize] = {};
  float mOutputLeft[kBlockSize] = {};
  float mOutputRight[kBlockSize] = {};
  uint64_t mInputPosition = 0;
  uint64_t mOutputPosition = kBlockSize;
  // Counts the blocks of zero input and output below the remainder level, for the network's memory.
  BK::RestGate mGate;
  bool mHoldsSilence = true;  // cleared, and fed only zeros since

 private:
  void RunBlock();
};

inline void MistyReverb::Process(float* left, float* right, size_t n) {
  while (n > 0) {
    // A run ends where the input block fills up.
    const size_t count = std::min<size_t>(n, kBlockSize - mInputPosition);
    // The run's inputs first: its outputs overwrite them. A non-finite input would stay in the
    // feedback loop for good; it enters as silence.
    for (size_t i = 0; i < count; ++i) {
      const float inLeft = left[i] * mInputGain, inRight = right[i] * mInputGain;
      mInputLeft[mInputPosition + i] = std::isfinite(inLeft) ? inLeft : 0.0f;
      mInputRight[mInputPosition + i] = std::isfinite(inRight) ? inRight : 0.0f;
    }
    mInputPosition += count;
    const bool full = mInputPosition >= kBlockSize;
    // Frames answered from the block already computed; past its end they are silent.
    const size_t early = full ? count - 1 : count;
    const size_t held = mOutputPosition < kBlockSize ? std::min<size_t>(early, kBlockSize - mOutputPosition) : 0;
    std::memcpy(left, mOutputLeft + mOutputPosition, held * sizeof(float));
    std::memcpy(right, mOutputRight + mOutputPosition, held * sizeof(float));
    mOutputPosition += held;
    std::fill(left + held, left + early, 0.0f);
    std::fill(right + held, right + early, 0.0f);
    if (full) {
      RunBlock();
      mInputPosition = 0;
      left[count - 1] = mOutputLeft[0];
      right[count - 1] = mOutputRight[0];
      mOutputPosition = 1;
    }
    left += count;
    right += count;
    n -= count;
  }
}

}  // namespace Tolvane
