#pragma once

#include <cstdint>
#include <vector>

namespace fdn {

// Eight delay lines, each a ring of its own length inside one shared buffer. Every channel writes
// one sample per frame at its head; a read at offset o (zero or negative) returns the sample
// written -o frames before the current write.
//
// Each ring holds exactly the longest delay its channel can take plus a margin (`configure`), so
// the memory follows the layouts the network can reach rather than eight times the longest
// channel. Work is done a block of frames at a time: frame f of a block (f from 0) owns slot
// head + f of its ring, and frames before the block have negative f.
//
// During a layout change each channel is read at its old and its new offset and the two are
// crossfaded, so lengths jump without a pitch glide.
class MultiDelay {
 public:
  static constexpr int kChannels = 8;

  explicit MultiDelay(double lengthScale) : mLengthScale(lengthScale) {}

  // Main thread: one ring per channel of longestDelay[c] + margin samples, zeroed; the margin covers
  // the frames of a block written ahead of its reads.
  void configure(const int32_t* longestDelay, int32_t margin);
  // Silence from now on, in constant time: what the channels wrote before is not zeroed here but
  // by zeroStaleReads, block by block, just before a read could reach it.
  void clear();
  // Before a block of `frames` frames whose frame f reads block frames f - lead + offset, down to
  // `reach` further back: zeroes every slot written before the last clear that such a read reaches,
  // at the offset or the previous offset. Nothing is left to do once every ring has been written
  // round since the clear.
  void zeroStaleReads(uint32_t frames, int32_t lead, int32_t reach);

  // Random layout: one delay in each eighth of lengthScale * roomSamples, in an order shuffled by
  // a Mersenne Twister seeded with `seed`. With removeMinimum the shortest delay becomes 0.
  void updateLengths(uint32_t seed, double roomSamples, bool removeMinimum);
  // Fixed layout: offset k = -floor(ratios[k] * roomSamples).
  void setLengths(const double* ratios, double roomSamples);
  // The longest delay each channel of a random layout takes over every room up to maxRoomSamples:
  // the delays grow with the room, and so does their distance to the shortest.
  static void LongestRandomDelays(uint32_t seed, double lengthScale, double maxRoomSamples, bool removeMinimum,
                                  int32_t* out);

  // Slot of frame f of the coming block on channel c (f at least -length, below length).
  float* slot(int c, int32_t f) { return mBuffer.data() + mStart[c] + Wrap(mHead[c] + f, mLength[c]); }
  const float* slot(int c, int32_t f) const { return mBuffer.data() + mStart[c] + Wrap(mHead[c] + f, mLength[c]); }
  // Copies n samples of channel c from frame f on into `to` (the ring's end wrapped over).
  void copyOut(int c, int32_t f, float* to, uint32_t n) const;
  // Where n samples of channel c from frame f on can be read: in the ring when they lie in one
  // piece, otherwise copied to `scratch`.
  const float* view(int c, int32_t f, uint32_t n, float* scratch) const {
    const int32_t at = Wrap(mHead[c] + f, mLength[c]);
    if (at + static_cast<int32_t>(n) <= mLength[c]) return mBuffer.data() + mStart[c] + at;
    copyOut(c, f, scratch, n);
    return scratch;
  }
  // Copies n samples into channel c from frame f on.
  void copyIn(int c, int32_t f, const float* from, uint32_t n);
  // Moves every head on by n frames, after a block.
  void advance(uint32_t n);

  static int32_t Wrap(int32_t position, int32_t length) {
    if (position < 0) return position + length;
    return position >= length ? position - length : position;
  }

  std::vector<float> mBuffer;
  double mLengthScale;
  int32_t mOffsets[kChannels] = {};
  int32_t mPreviousOffsets[kChannels] = {};
  int32_t mLength[kChannels] = {};  // ring length per channel
  int32_t mStart[kChannels] = {};   // where each ring starts in mBuffer
  int32_t mHead[kChannels] = {};    // slot of the next write, 0..length - 1
  // Frames since the last clear, or kSettled once every ring has been written round since.
  static constexpr int32_t kSettled = INT32_MAX;
  int32_t mFramesSinceClear = kSettled;
};

}  // namespace fdn
