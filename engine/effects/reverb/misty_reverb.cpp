#include "engine/effects/reverb/misty_reverb.h"

#include <algorithm>

#include "engine/reso/silence.h"

namespace Tolvane {

void MistyReverb::Init(float sampleRate) {
  mSampleRate = sampleRate;
  fxblock::Config config;
  config.sampleRate = sampleRate;
  config.inputChannels = 2;
  config.outputChannels = 2;
  config.maxBlockLength = kBlockSize;
  mEffect.configure(config);
  mMemoryFrames = Algo().memoryFrames();
  mEffect.snapParams();
  mEffect.reset();
  mEffect.mFirstBlock = true;
  std::fill(std::begin(mInputLeft), std::end(mInputLeft), 0.0f);
  std::fill(std::begin(mInputRight), std::end(mInputRight), 0.0f);
  mHoldsSilence = true;
  mBlockTookZeros = mInputZeros = true;
  RunBlock();
  mInputPosition = 0;
  mOutputPosition = 0;
  mQuietFrames = mMemoryFrames;
}

void MistyReverb::Clear() {
  mEffect.snapParams();
  mEffect.reset();
  mEffect.mFirstBlock = true;
  mInputPosition = 0;
  mOutputPosition = kBlockSize;
  std::fill(std::begin(mInputLeft), std::end(mInputLeft), 0.0f);
  std::fill(std::begin(mInputRight), std::end(mInputRight), 0.0f);
  std::fill(std::begin(mOutputLeft), std::end(mOutputLeft), 0.0f);
  std::fill(std::begin(mOutputRight), std::end(mOutputRight), 0.0f);
  mQuietFrames = mMemoryFrames;
  mHoldsSilence = true;
  mBlockTookZeros = mInputZeros = true;
}

void MistyReverb::ProcessZerosAtRest(size_t n) {
  while (n > 0) {
    const size_t count = std::min<size_t>(n, kBlockSize - mInputPosition);
    if (!mInputZeros) {
      std::fill(mInputLeft + mInputPosition, mInputLeft + mInputPosition + count, 0.0f);
      std::fill(mInputRight + mInputPosition, mInputRight + mInputPosition + count, 0.0f);
    }
    mInputPosition += count;
    const bool full = mInputPosition >= kBlockSize;
    const size_t early = full ? count - 1 : count;
    if (mOutputPosition < kBlockSize) mOutputPosition += std::min<size_t>(early, kBlockSize - mOutputPosition);
    if (full) {
      RunBlock();
      mInputPosition = 0;
      mOutputPosition = 1;
      mInputZeros = mInputZeros || mBlockTookZeros;  // a whole block of zeros written
      mBlockTookZeros = true;
    }
    n -= count;
  }
}

void MistyReverb::RunBlock() {
  const float* in[2] = {mInputLeft, mInputRight};
  float* out[2] = {mOutputLeft, mOutputRight};
  const bool silentInput =
      mBlockTookZeros || (reso::IsZero(mInputLeft, kBlockSize) && reso::IsZero(mInputRight, kBlockSize));
  const int64_t memory = mMemoryFrames;
  bool rest = silentInput && mQuietFrames >= memory && reso::RestingAllowed();
  // The rings are read through only once the output has stayed quiet for the network's memory;
  // while they hold more than the remainder, the count starts again.
  if (rest && !Algo().resting()) {
    if (mHoldsSilence || Algo().holdsOnlyBelow(kRemainderLevel)) {
      Algo().clearSound();
    } else {
      mQuietFrames = 0;
      rest = false;
    }
  }
  Algo().setResting(rest);
  mEffect.process(in, out, kBlockSize);
  if (rest) return;
  mHoldsSilence = mHoldsSilence && silentInput;
  const bool quiet = silentInput && reso::IsSilent(mOutputLeft, kBlockSize, kRemainderLevel) &&
                     reso::IsSilent(mOutputRight, kBlockSize, kRemainderLevel);
  mQuietFrames = quiet ? std::min(mQuietFrames + static_cast<int64_t>(kBlockSize), memory) : 0;
}

}  // namespace Tolvane
