#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/effects/reverb/fdn/delay_reader.h"
#include "engine/effects/reverb/fdn/lanes.h"
#include "engine/effects/reverb/fdn/multi_delay.h"

namespace fdn {

// One block's view of a MultiDelay, held in a local object while the frame loop runs.
//
// The multi-delay advances its counter once per frame, so frame i of the block (from 0) writes
// channel c at (c * stride + counter + 1 + i) & mask and reads it there plus the channel's offset;
// the feedback loop reads before it writes, one position earlier (`readsBeforeWrite`). The cursor
// folds the counter into per-channel base positions once per block. The frame loop then works
// through runs of frames in which no channel crosses the end of the ring (`seek`), and inside a run
// every channel's slot is a pointer plus the frame's place in the run, without masking. Results are
// those of advancing the counter frame by frame.
//
// Only the ring is written through the cursor, and the cursor is a local of the frame loop, so the
// compiler can keep its fields in registers across the ring stores. `finish` hands the counter back.
class MultiDelayCursor {
 public:
  static constexpr int kChannels = MultiDelay::kChannels;
  // Channels 0..2 of the feedback loop are read at fractional (detuned) delays, as lanes 0..2 of a
  // read plan.
  static constexpr int kDetunedChannels = 3;
  using Reader = delay::Reader<float, delay::InterpolatorLagrange7>;
  using LoopPlan = Reader::Plan;

  // `crossfade`: the previous offsets are read too. `readsBeforeWrite`: the feedback loop, whose
  // channels 0..2 are read through readLoop's interpolation.
  MultiDelayCursor(MultiDelay& delay, bool readsBeforeWrite, bool crossfade)
      : mRing(delay.mBuffer.data()),
        mMask(static_cast<uint32_t>(delay.mMask)),
        mCounter(static_cast<uint32_t>(delay.mCounter)),
        mFirstPlainRead(readsBeforeWrite ? kDetunedChannels : 0),
        mCrossfade(crossfade),
        mReader(delay.mReader) {
    const uint32_t readCounter = readsBeforeWrite ? mCounter : mCounter + 1u;
    for (int c = 0; c < kChannels; ++c) {
      const uint32_t channelStart = static_cast<uint32_t>(c) * static_cast<uint32_t>(delay.mStride);
      mWrite[c] = channelStart + mCounter + 1u;
      mRead[c] = channelStart + readCounter + static_cast<uint32_t>(delay.mOffsets[c]);
      mReadPrevious[c] = channelStart + readCounter + static_cast<uint32_t>(delay.mPreviousOffsets[c]);
      if (c < kDetunedChannels) mHead[c] = channelStart + readCounter;
    }
    for (int c = 0; c < kDetunedChannels; ++c) {
      mOffset[c] = static_cast<float>(delay.mOffsets[c]);
      mOffsetPrevious[c] = static_cast<float>(delay.mPreviousOffsets[c]);
    }
  }

  // Points every channel at frame `frame` of the block; returns how many frames from there, at most
  // `limit`, every channel stays clear of the end of the ring. The run's frames are then addressed
  // by their place j in the run.
  uint32_t seek(uint32_t frame, uint32_t limit) {
    uint32_t run = limit;
    auto point = [&](uint32_t base) {
      const uint32_t position = (base + frame) & mMask;
      run = std::min(run, mMask - position + 1u);
      return mRing + position;
    };
    for (int c = 0; c < kChannels; ++c) {
      mWriteAt[c] = point(mWrite[c]);
      if (c < mFirstPlainRead) continue;
      mReadAt[c] = point(mRead[c]);
      if (mCrossfade) mReadPreviousAt[c] = point(mReadPrevious[c]);
    }
    return run;
  }

  // The counter after `frames` frames.
  void finish(MultiDelay& delay, uint32_t frames) const {
    if (frames > 0) delay.mCounter = static_cast<int32_t>((mCounter + frames) & mMask);
  }

  // Diffuser step at place j of the run: write the eight channels, read them back at their offsets
  // (crossfaded from the previous offsets at position x during a layout change).
  template <bool kCrossfade>
  Float8 step(Float8 channels, float x, uint32_t j) {
    write(channels, j);
    Float8 y = gather(mReadAt, j);
    if constexpr (kCrossfade) {
      const Float8 previous = gather(mReadPreviousAt, j);
      y = previous + (y - previous) * x;
    }
    return y;
  }

  // Interpolation plans of the detuned loop reads: channel c is read detune[c] samples further back
  // than its offset (plus the interpolator's 3 samples); `previous` plans the same for the previous
  // offsets. They stay valid while the detune holds still.
  void planLoop(const float* detune, LoopPlan& current) const { planAt(detune, mOffset, current); }
  void planLoop(const float* detune, LoopPlan& current, LoopPlan& previous) const {
    planAt(detune, mOffset, current);
    planAt(detune, mOffsetPrevious, previous);
  }

  // Feedback-loop read of frame `frame` of the block (place j of the run), before that frame's
  // write and relative to the previous write position: channels 0..2 by the plan (crossfaded from
  // the previous one at position x during a layout change), channels 3..7 at their whole offsets.
  template <bool kCrossfade>
  void readLoop(float* out, const LoopPlan& current, const LoopPlan& previous, float x, uint32_t frame,
                uint32_t j) const {
    uint32_t heads[kDetunedChannels];
    for (int c = 0; c < kDetunedChannels; ++c) heads[c] = mHead[c] + frame;
    Float4 detuned = mReader.read<kDetunedChannels>(mRing, mMask, heads, current);
    if constexpr (kCrossfade) {
      const Float4 before = mReader.read<kDetunedChannels>(mRing, mMask, heads, previous);
      detuned = before + (detuned - before) * x;
    }
    for (int c = 0; c < kDetunedChannels; ++c) out[c] = detuned[c];
    for (int c = kDetunedChannels; c < kChannels; ++c) {
      float y = mReadAt[c][j];
      if constexpr (kCrossfade) {
        const float before = mReadPreviousAt[c][j];
        y = before + (y - before) * x;
      }
      out[c] = y;
    }
  }

  // Write of the eight channels at place j of the run (the feedback loop's write).
  void write(Float8 channels, uint32_t j) {
    float v[kChannels];
    channels.store(v);
    for (int c = 0; c < kChannels; ++c) mWriteAt[c][j] = v[c];
  }

 private:
  void planAt(const float* detune, const float* offsets, LoopPlan& plan) const {
    Float4 delays = Broadcast(0.0f);
    for (int c = 0; c < kDetunedChannels; ++c) delays[c] = detune[c] - offsets[c];
    mReader.plan(delays, plan);
  }
  static Float8 gather(float* const* at, uint32_t j) {
    return {Float4{at[0][j], at[1][j], at[2][j], at[3][j]}, Float4{at[4][j], at[5][j], at[6][j], at[7][j]}};
  }

  float* mRing;
  uint32_t mMask;
  uint32_t mCounter;  // at the start of the block
  int mFirstPlainRead;
  bool mCrossfade;
  // Unmasked ring positions at frame 0 of the block.
  uint32_t mWrite[kChannels];
  uint32_t mRead[kChannels];
  uint32_t mReadPrevious[kChannels];
  uint32_t mHead[kDetunedChannels];  // the loop's previous write position
  // Slots at the first frame of the current run.
  float* mWriteAt[kChannels];
  float* mReadAt[kChannels] = {};
  float* mReadPreviousAt[kChannels] = {};
  float mOffset[kDetunedChannels];
  float mOffsetPrevious[kDetunedChannels];
  Reader mReader;
};

}  // namespace fdn
