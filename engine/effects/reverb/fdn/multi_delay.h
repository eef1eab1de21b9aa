#pragma once

#include <cstdint>
#include <vector>

#include "engine/effects/reverb/fdn/delay_reader.h"

namespace fdn {

// Eight delay lines sharing one power-of-two ring. Channel c writes at c * stride + counter, so the
// channels sit stride samples apart in the ring and each can delay by up to stride - 1 samples
// without touching its neighbours (the ring holds at least 8 strides).
//
// Offsets are zero or negative: a read at offset o returns the sample written -o frames before the
// current write. During a layout change each channel is read at its old and its new offset and
// the two are crossfaded, so lengths jump without a pitch glide.
//
// The counter wraps within the ring (it is kept masked), so it never overflows however long the
// effect runs; index arithmetic is done in unsigned 32 bits. The frames themselves are stepped
// through a MultiDelayCursor.
class MultiDelay {
 public:
  static constexpr int kChannels = 8;

  explicit MultiDelay(double lengthScale) : mLengthScale(lengthScale) {}

  // Main thread: sizes the ring to the smallest power of two holding 8 strides, zeroed.
  void configure(int32_t stride);
  // Silence from now on, in constant time: what the channels wrote before is not zeroed here but
  // by zeroStaleReads, block by block, just before a read could reach it.
  void clear();
  // Before a block of `frames` frames: zeroes every slot written before the last clear that a
  // channel reads in the block, at its offset or its previous offset, `reach` samples either side
  // (the interpolation taps and the detune). Nothing is left to do once the channels have been
  // written for a whole stride since the clear.
  void zeroStaleReads(uint32_t frames, int32_t reach);

  // Random layout: one delay in each eighth of lengthScale * roomSamples, in an order shuffled by
  // a Mersenne Twister seeded with `seed`. With removeMinimum the shortest delay becomes 0.
  void updateLengths(uint32_t seed, double roomSamples, bool removeMinimum);
  // Fixed layout: offset k = -floor(ratios[k] * roomSamples).
  void setLengths(const double* ratios, double roomSamples);

  int32_t mChannels = kChannels;
  int32_t mStride = 0;
  int32_t mCounter = 0;
  // Frames since the last clear, or kSettled once no read can reach a slot written before it.
  static constexpr int32_t kSettled = INT32_MAX;
  int32_t mFramesSinceClear = kSettled;
  int32_t mMask = 0;
  std::vector<float> mBuffer;
  double mLengthScale;
  int32_t mOffsets[kChannels] = {};
  int32_t mPreviousOffsets[kChannels] = {};
  delay::Reader<float, delay::InterpolatorLagrange7> mReader;
};

}  // namespace fdn
