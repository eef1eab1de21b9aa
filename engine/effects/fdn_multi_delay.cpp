/*
 * Keeps several delay lines in one power-of-two ring indexed through head(c, counter) and a mask.
 * Setting new lengths saves the old offsets, so step and readLoop can blend from the old taps to
 * the new ones by the factor x. readLoop reads without advancing the counter, so it must come
 * before write in each frame.
 */
#include "engine/effects/fdn_multi_delay.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace fdn {

// Rounds kChannels * stride up to a power of two so indices can wrap with a mask. For example, a
// product of 1000 gives a length of 1024 and a mask of 1023.
void MultiDelay::configure(int32_t stride) {
  mStride = stride;
  size_t length = 1;
  while (length < static_cast<size_t>(kChannels) * static_cast<size_t>(stride)) length <<= 1;
  mBuffer.assign(length, 0.0f);
  mMask = static_cast<int32_t>(length - 1);
  mCounter = 0;
}

void MultiDelay::clear() { std::fill(mBuffer.begin(), mBuffer.end(), 0.0f); }

void MultiDelay::updateLengths(uint32_t seed, double roomSamples, bool removeMinimum) {
  // Keeping the current taps as the previous ones lets a crossfade start from them.
  std::copy(std::begin(mOffsets), std::end(mOffsets), std::begin(mPreviousOffsets));
  // The layout is part of the sound, so it must come out the same on every build: it relies on
  // std::mt19937 and on the uniform distributions exactly as libstdc++ implements them
  // (uniform_real_distribution<float>: one 32-bit word converted to float and scaled by 2^-32,
  // kept below 1; uniform_int_distribution: Lemire's multiply-and-reject on 64 bits).
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const double span = mLengthScale * roomSamples;
  for (int j = 0; j < kChannels; ++j) {
    // Channel j draws a point in [j, j + 1), and its offset is minus floor(point * span / 8). With
    // a span of 800 and a draw of 0.5, channel 2 gets -250. Swapping with a random slot in 0..j
    // shuffles the offsets, so the lengths are not ordered by channel.
    const float position = static_cast<float>(j) + unit(generator);
    mOffsets[j] = -static_cast<int32_t>(std::floor(static_cast<double>(position) * span / 8.0));
    std::uniform_int_distribution<int> pick(0, j);
    std::swap(mOffsets[j], mOffsets[pick(generator)]);
  }
  if (removeMinimum) {
    // Offsets are never positive, so the largest one is the shortest delay. Subtracting it turns
    // that tap into zero: offsets of -30 and -250 become 0 and -220.
    const int32_t shortest = *std::max_element(std::begin(mOffsets), std::end(mOffsets));
    for (int32_t& offset : mOffsets) offset -= shortest;
  }
}

void MultiDelay::setLengths(const double* ratios, double roomSamples) {
  std::copy(std::begin(mOffsets), std::end(mOffsets), std::begin(mPreviousOffsets));
  for (int k = 0; k < kChannels; ++k)
    mOffsets[k] = -static_cast<int32_t>(std::floor(ratios[k] * roomSamples));
}

void MultiDelay::step(float* channels, float x, bool crossfade) {
  const uint32_t mask = static_cast<uint32_t>(mMask);
  const uint32_t counter = advance();
  float* ring = mBuffer.data();
  // Every channel is written before any is read, so an offset of 0 returns the sample just stored.
  for (int c = 0; c < kChannels; ++c) ring[head(c, counter) & mask] = channels[c];
  for (int c = 0; c < kChannels; ++c) {
    const uint32_t h = head(c, counter);
    float y = ring[(h + static_cast<uint32_t>(mOffsets[c])) & mask];
    if (crossfade) {
      const float previous = ring[(h + static_cast<uint32_t>(mPreviousOffsets[c])) & mask];
      y = previous + (y - previous) * x;
    }
    channels[c] = y;
  }
}

void MultiDelay::readLoop(float* out, const float* detune, float x, bool crossfade) const {
  const uint32_t mask = static_cast<uint32_t>(mMask);
  const uint32_t counter = static_cast<uint32_t>(mCounter);
  const float* ring = mBuffer.data();
  for (int c = 0; c < 3; ++c) {
    const uint32_t h = head(c, counter);
    // Offsets are never positive, so detune minus offset is a non-negative delay. The counter is
    // not advanced here, so these reads see the frame stored by the last write.
    float y = mReader.read(ring, mask, h, detune[c] - static_cast<float>(mOffsets[c]));
    if (crossfade) {
      const float previous = mReader.read(ring, mask, h, detune[c] - static_cast<float>(mPreviousOffsets[c]));
      y = previous + (y - previous) * x;
    }
    out[c] = y;
  }
  for (int c = 3; c < kChannels; ++c) {
    const uint32_t h = head(c, counter);
    float y = ring[(h + static_cast<uint32_t>(mOffsets[c])) & mask];
    if (crossfade) {
      const float previous = ring[(h + static_cast<uint32_t>(mPreviousOffsets[c])) & mask];
      y = previous + (y - previous) * x;
    }
    out[c] = y;
  }
}

void MultiDelay::write(const float* channels) {
  const uint32_t mask = static_cast<uint32_t>(mMask);
  const uint32_t counter = advance();
  float* ring = mBuffer.data();
  for (int c = 0; c < kChannels; ++c) ring[head(c, counter) & mask] = channels[c];
}

}  // namespace fdn
