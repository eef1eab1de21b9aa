/*
 * Sets up the channel pointers and staging copies that BlockGrid::Process uses for in-place and
 * staged blocks.
 */
#include "app/block_grid.h"

#include <algorithm>

namespace frame {

void BlockGrid::Prepare(int inputPointers, int outputPointers, int zeroFrames) {
  // Clamping to 0..kMaxChannels means a negative count gives no pointers and a larger one never
  // indexes past the stage arrays.
  mInputPointers.assign(static_cast<size_t>(std::clamp(inputPointers, 0, kMaxChannels)), nullptr);
  mOutputPointers.assign(static_cast<size_t>(std::clamp(outputPointers, 0, kMaxChannels)), nullptr);
  mZeroBuffer.assign(static_cast<size_t>(std::max(zeroFrames, kBlockFrames)), 0.0);
  for (auto& channel : mStageIn) channel.fill(0.0);
  for (auto& channel : mStageOut) channel.fill(0.0);
  mBlockPos = 0;
}

void BlockGrid::PointAtDevice(const double* input, int nIn, double* output, int nOut, int nFrames, int frame) {
  for (int c = 0; c < static_cast<int>(mInputPointers.size()); ++c) {
    if (c < nIn && input) {
      mInputPointers[c] = const_cast<double*>(input) + static_cast<size_t>(c) * nFrames + frame;
    } else {
      std::fill(mZeroBuffer.begin(), mZeroBuffer.end(), 0.0);  // the block may have written into it
      mInputPointers[c] = mZeroBuffer.data();
    }
  }
  // Output channels the device lacks write into the output stage as scratch; CopyStageOut copies
  // only the first nOut channels, so their samples are dropped.
  for (int c = 0; c < static_cast<int>(mOutputPointers.size()); ++c)
    mOutputPointers[c] = c < nOut && output ? output + static_cast<size_t>(c) * nFrames + frame : mStageOut[c].data();
}

void BlockGrid::PointAtStage(const double* input, int nIn, int nFrames, int frame) {
  // count is below kBlockFrames here because whole blocks go in place: a 100-frame buffer leaves
  // 36 frames for the stage.
  const int count = nFrames - frame;
  for (int c = 0; c < static_cast<int>(mInputPointers.size()); ++c) {
    auto& stage = mStageIn[c];
    std::fill(stage.begin(), stage.end(), 0.0);
    if (c < nIn && input) {
      const double* source = input + static_cast<size_t>(c) * nFrames + frame;
      std::copy(source, source + count, stage.begin());
    }
    mInputPointers[c] = stage.data();
  }
  for (int c = 0; c < static_cast<int>(mOutputPointers.size()); ++c) mOutputPointers[c] = mStageOut[c].data();
}

void BlockGrid::CopyStageOut(double* output, int nOut, int nFrames, int toFrame, int count) {
  if (!output) return;
  for (int c = 0; c < nOut; ++c) {
    // Reads from mBlockPos: 0 when a staged block is first copied out, 36 when the next callback
    // copies out stage frames 36 to 63.
    const double* source = mStageOut[c].data() + mBlockPos;
    std::copy(source, source + count, output + static_cast<size_t>(c) * nFrames + toFrame);
  }
}

}  // namespace frame
