#pragma once

#include <cstddef>
#include <cstdint>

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
class MistyReverb {
 public:
  static constexpr size_t kBlockSize = 128;

  MistyReverb() = default;
  MistyReverb(const MistyReverb&) = delete;
  MistyReverb& operator=(const MistyReverb&) = delete;

  // Main thread, audio stopped: configures for the rate (allocating the rings), jumps every
  // setting to its value, clears the sound and primes one block of silence.
  void Init(float sampleRate);
  // Audio thread: silence, keeping the memory and the settings.
  void Clear();
  // n frames in place: the wet pairs, 127 frames late, as one frame after another.
  void Process(float* left, float* right, size_t n);
  // One frame in place.
  void Process(float& left, float& right) { Process(&left, &right, 1); }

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

 private:
  void RunBlock();
};

}  // namespace Tolvane
