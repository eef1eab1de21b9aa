#include "engine/effects/reverb/fdn/multi_delay.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace fdn {

void MultiDelay::configure(int32_t stride) {
  mStride = stride;
  size_t length = 1;
  while (length < static_cast<size_t>(kChannels) * static_cast<size_t>(stride)) length <<= 1;
  mBuffer.assign(length, 0.0f);
  mMask = static_cast<int32_t>(length - 1);
  mCounter = 0;
  mFramesSinceClear = kSettled;
}

void MultiDelay::clear() { mFramesSinceClear = 0; }

void MultiDelay::zeroStaleReads(uint32_t frames, int32_t reach) {
  if (mFramesSinceClear == kSettled || mBuffer.empty()) return;
  const int64_t since = mFramesSinceClear;
  const int64_t n = static_cast<int64_t>(frames);
  // Frame t of the block writes channel c at c * stride + counter + 1 + t, which is `since + t`
  // frames after the clear; a slot is stale while that count, taken at the slot, is negative.
  // Slots further back than one stride belong to the next channel's future writes, so zeroing
  // stops there and never touches a slot written since the clear.
  const uint32_t mask = static_cast<uint32_t>(mMask);
  for (int c = 0; c < kChannels; ++c) {
    const uint32_t origin = static_cast<uint32_t>(c) * static_cast<uint32_t>(mStride) +
                            static_cast<uint32_t>(mCounter) + 1u - static_cast<uint32_t>(since);
    // The previous offset is read only while a layout change crossfades; the same offset once.
    const int32_t offsets[2] = {mOffsets[c], mPreviousOffsets[c]};
    const int reads = offsets[1] == offsets[0] ? 1 : 2;
    for (int r = 0; r < reads; ++r) {
      const int32_t offset = offsets[r];
      const int64_t first = std::max(since + offset - reach, since - mStride + 1);
      const int64_t end = std::min<int64_t>(since + n + offset + reach, 0);
      for (int64_t k = first; k < end; ++k) mBuffer[(origin + static_cast<uint32_t>(k)) & mask] = 0.0f;
    }
  }
  const int64_t after = since + n;
  mFramesSinceClear = after >= static_cast<int64_t>(mStride) + reach ? kSettled : static_cast<int32_t>(after);
}

void MultiDelay::updateLengths(uint32_t seed, double roomSamples, bool removeMinimum) {
  std::copy(std::begin(mOffsets), std::end(mOffsets), std::begin(mPreviousOffsets));
  // The layout is part of the sound, so it must come out the same on every build: it relies on
  // std::mt19937 and on the uniform distributions exactly as libstdc++ implements them
  // (uniform_real_distribution<float>: one 32-bit word converted to float and scaled by 2^-32,
  // kept below 1; uniform_int_distribution: Lemire's multiply-and-reject on 64 bits).
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const double span = mLengthScale * roomSamples;
  for (int j = 0; j < kChannels; ++j) {
    const float position = static_cast<float>(j) + unit(generator);
    mOffsets[j] = -static_cast<int32_t>(std::floor(static_cast<double>(position) * span / 8.0));
    std::uniform_int_distribution<int> pick(0, j);
    std::swap(mOffsets[j], mOffsets[pick(generator)]);
  }
  if (removeMinimum) {
    const int32_t shortest = *std::max_element(std::begin(mOffsets), std::end(mOffsets));
    for (int32_t& offset : mOffsets) offset -= shortest;
  }
}

void MultiDelay::setLengths(const double* ratios, double roomSamples) {
  std::copy(std::begin(mOffsets), std::end(mOffsets), std::begin(mPreviousOffsets));
  for (int k = 0; k < kChannels; ++k) mOffsets[k] = -static_cast<int32_t>(std::floor(ratios[k] * roomSamples));
}

}  // namespace fdn
