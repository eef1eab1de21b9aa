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
}

void MultiDelay::clear() { std::fill(mBuffer.begin(), mBuffer.end(), 0.0f); }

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
