#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace frame {

// Cuts device buffers of any length into blocks of exactly kBlockFrames frames, keeping the
// running position in the block grid across callbacks.
//
// A block that fits into the rest of the current buffer is processed in place, on pointers into
// the device buffers. A block that would reach past the buffer's end is processed into staging
// buffers instead: the frames that fit are copied out at once, the rest at the start of the next
// callback. Output therefore continues without gap or repeat and with no added latency, whatever
// the buffer sizes; with buffers of a multiple of kBlockFrames nothing is ever staged. The input
// of a staged block holds the frames the current buffer has and zeros after them.
//
// Prepare runs on the main thread while no callback runs; Process on the audio thread, where it
// allocates nothing.
class BlockGrid {
 public:
  static constexpr int kBlockFrames = 64;
  static constexpr int kMaxChannels = 2;

  // inputPointers and outputPointers: the channel counts the block function expects;
  // zeroFrames: the length of the zero buffer that unopened input channels read (at least
  // kBlockFrames). Resets the grid position.
  void Prepare(int inputPointers, int outputPointers, int zeroFrames);

  // One device callback of nFrames frames: nIn input and nOut output channels, non-interleaved.
  // processBlock(double** inputs, double** outputs) is called once per block that starts in this
  // callback; either array is null when it has no channels. Every output sample is written.
  template <typename BlockFunc>
  void Process(const double* input, int nIn, double* output, int nOut, int nFrames, BlockFunc&& processBlock);

  // Position of the next output frame inside its block (0 when a block starts next).
  uint32_t Position() const { return mBlockPos; }

 private:
  void PointAtDevice(const double* input, int nIn, double* output, int nOut, int nFrames, int frame);
  void PointAtStage(const double* input, int nIn, int nFrames, int frame);
  void CopyStageOut(double* output, int nOut, int nFrames, int toFrame, int count);

  uint32_t mBlockPos = 0;
  std::vector<double*> mInputPointers;
  std::vector<double*> mOutputPointers;
  std::vector<double> mZeroBuffer;
  std::array<std::array<double, kBlockFrames>, kMaxChannels> mStageIn{};
  std::array<std::array<double, kBlockFrames>, kMaxChannels> mStageOut{};
};

template <typename BlockFunc>
void BlockGrid::Process(const double* input, int nIn, double* output, int nOut, int nFrames, BlockFunc&& processBlock) {
  if (nFrames <= 0) return;
  if (nIn > static_cast<int>(mInputPointers.size())) nIn = static_cast<int>(mInputPointers.size());
  if (nOut > static_cast<int>(mOutputPointers.size())) nOut = static_cast<int>(mOutputPointers.size());
  double** inputs = mInputPointers.empty() ? nullptr : mInputPointers.data();
  double** outputs = mOutputPointers.empty() ? nullptr : mOutputPointers.data();

  int frame = 0;
  // The rest of the block that the previous callback staged.
  if (mBlockPos != 0) {
    const int count = std::min<int>(kBlockFrames - static_cast<int>(mBlockPos), nFrames);
    CopyStageOut(output, nOut, nFrames, 0, count);
    frame = count;
    mBlockPos = (mBlockPos + static_cast<uint32_t>(count)) % kBlockFrames;
  }
  // Whole blocks in place.
  while (nFrames - frame >= kBlockFrames) {
    PointAtDevice(input, nIn, output, nOut, nFrames, frame);
    processBlock(inputs, outputs);
    frame += kBlockFrames;
  }
  // A block that reaches past the buffer's end goes through the stage.
  if (frame < nFrames) {
    const int count = nFrames - frame;
    PointAtStage(input, nIn, nFrames, frame);
    processBlock(inputs, outputs);
    mBlockPos = 0;
    CopyStageOut(output, nOut, nFrames, frame, count);
    mBlockPos = static_cast<uint32_t>(count);
  }
}

}  // namespace frame
