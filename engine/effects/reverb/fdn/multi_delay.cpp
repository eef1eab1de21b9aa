#include "engine/effects/reverb/fdn/multi_delay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

namespace fdn {

namespace {

// The random layout: one delay in each eighth of `span`, shuffled. The layout is part of the
// sound, so it must come out the same on every build: it relies on std::mt19937 and on the uniform
// distributions exactly as libstdc++ implements them (uniform_real_distribution<float>: one 32-bit
// word converted to float and scaled by 2^-32, kept below 1; uniform_int_distribution: Lemire's
// multiply-and-reject on 64 bits).
void RandomLayout(uint32_t seed, double span, int32_t* offsets) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int j = 0; j < MultiDelay::kChannels; ++j) {
    const float position = static_cast<float>(j) + unit(generator);
    offsets[j] = -static_cast<int32_t>(std::floor(static_cast<double>(position) * span / 8.0));
    std::uniform_int_distribution<int> pick(0, j);
    std::swap(offsets[j], offsets[pick(generator)]);
  }
}

}  // namespace

void MultiDelay::configure(const int32_t* longestDelay, int32_t margin) {
  int32_t total = 0;
  for (int c = 0; c < kChannels; ++c) {
    mStart[c] = total;
    mLength[c] = std::max(longestDelay[c], 0) + margin;
    mHead[c] = 0;
    total += mLength[c];
  }
  mBuffer.assign(static_cast<size_t>(total), 0.0f);
  mFramesSinceClear = kSettled;
}

void MultiDelay::clear() { mFramesSinceClear = 0; }

void MultiDelay::zeroStaleReads(uint32_t frames, int32_t lead, int32_t reach) {
  if (mFramesSinceClear == kSettled || mBuffer.empty()) return;
  // Block frame f is stale while f < -since (written before the clear); frames of this block
  // (f >= 0) never are. A ring holds frames -length..-1 before the block, so zeroing stops there.
  const int32_t since = mFramesSinceClear;
  const int32_t n = static_cast<int32_t>(frames);
  int32_t longest = 0;
  for (int c = 0; c < kChannels; ++c) {
    longest = std::max(longest, mLength[c]);
    const int32_t offsets[2] = {mOffsets[c], mPreviousOffsets[c]};
    const int reads = offsets[1] == offsets[0] ? 1 : 2;
    for (int r = 0; r < reads; ++r) {
      const int32_t newest = offsets[r] - lead;  // frame 0 reads this block frame
      const int32_t first = std::max(newest - reach, -mLength[c]);
      const int32_t end = std::min({n + newest + reach, -since, 0});
      for (int32_t f = first; f < end; ++f) *slot(c, f) = 0.0f;
    }
  }
  const int64_t after = static_cast<int64_t>(since) + n;
  mFramesSinceClear = after >= longest ? kSettled : static_cast<int32_t>(after);
}

void MultiDelay::updateLengths(uint32_t seed, double roomSamples, bool removeMinimum) {
  std::copy(std::begin(mOffsets), std::end(mOffsets), std::begin(mPreviousOffsets));
  RandomLayout(seed, mLengthScale * roomSamples, mOffsets);
  if (removeMinimum) {
    const int32_t shortest = *std::max_element(std::begin(mOffsets), std::end(mOffsets));
    for (int32_t& offset : mOffsets) offset -= shortest;
  }
}

void MultiDelay::setLengths(const double* ratios, double roomSamples) {
  std::copy(std::begin(mOffsets), std::end(mOffsets), std::begin(mPreviousOffsets));
  for (int k = 0; k < kChannels; ++k) mOffsets[k] = -static_cast<int32_t>(std::floor(ratios[k] * roomSamples));
}

void MultiDelay::LongestRandomDelays(uint32_t seed, double lengthScale, double maxRoomSamples, bool removeMinimum,
                                     int32_t* out) {
  RandomLayout(seed, lengthScale * maxRoomSamples, out);
  const int32_t shortest = *std::max_element(out, out + kChannels);
  // floor(a) - floor(b) is at most floor(a - b) + 1, and a - b grows with the room as well; one
  // more sample covers the rounding of the difference.
  for (int c = 0; c < kChannels; ++c) out[c] = removeMinimum ? std::min(-out[c], -(out[c] - shortest) + 2) : -out[c];
}

void MultiDelay::copyOut(int c, int32_t f, float* to, uint32_t n) const {
  const float* ring = mBuffer.data() + mStart[c];
  const uint32_t at = static_cast<uint32_t>(Wrap(mHead[c] + f, mLength[c]));
  const uint32_t first = std::min(n, static_cast<uint32_t>(mLength[c]) - at);
  std::memcpy(to, ring + at, first * sizeof(float));
  std::memcpy(to + first, ring, (n - first) * sizeof(float));
}

void MultiDelay::copyIn(int c, int32_t f, const float* from, uint32_t n) {
  float* ring = mBuffer.data() + mStart[c];
  const uint32_t at = static_cast<uint32_t>(Wrap(mHead[c] + f, mLength[c]));
  const uint32_t first = std::min(n, static_cast<uint32_t>(mLength[c]) - at);
  std::memcpy(ring + at, from, first * sizeof(float));
  std::memcpy(ring, from + first, (n - first) * sizeof(float));
}

void MultiDelay::advance(uint32_t n) {
  for (int c = 0; c < kChannels; ++c) {
    int32_t head = mHead[c] + static_cast<int32_t>(n);
    while (head >= mLength[c]) head -= mLength[c];
    mHead[c] = head;
  }
}

}  // namespace fdn
