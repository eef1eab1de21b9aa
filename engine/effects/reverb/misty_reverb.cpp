#include "engine/effects/reverb/misty_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tolvane {

void MistyReverb::Init(float sampleRate) {
  mSampleRate = sampleRate;
  fxblock::Config config;
  config.sampleRate = sampleRate;
  config.inputChannels = 2;
  config.outputChannels = 2;
  config.maxBlockLength = kBlockSize;
  mEffect.configure(config);
  mEffect.snapParams();
  mEffect.reset();
  mEffect.mFirstBlock = true;
  std::fill(std::begin(mInputLeft), std::end(mInputLeft), 0.0f);
  std::fill(std::begin(mInputRight), std::end(mInputRight), 0.0f);
  RunBlock();
  mInputPosition = 0;
  mOutputPosition = 0;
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
}

void MistyReverb::Process(float* left, float* right, size_t n) {
  while (n > 0) {
    // A run ends where the input block fills up.
    const size_t count = std::min<size_t>(n, kBlockSize - mInputPosition);
    // The run's inputs first: its outputs overwrite them. A non-finite input would stay in the
    // feedback loop for good; it enters as silence.
    for (size_t i = 0; i < count; ++i) {
      const float inLeft = left[i] * mInputGain, inRight = right[i] * mInputGain;
      mInputLeft[mInputPosition + i] = std::isfinite(inLeft) ? inLeft : 0.0f;
      mInputRight[mInputPosition + i] = std::isfinite(inRight) ? inRight : 0.0f;
    }
    mInputPosition += count;
    const bool full = mInputPosition >= kBlockSize;
    // Frames answered from the block already computed; past its end they are silent.
    const size_t early = full ? count - 1 : count;
    const size_t held = mOutputPosition < kBlockSize ? std::min<size_t>(early, kBlockSize - mOutputPosition) : 0;
    std::memcpy(left, mOutputLeft + mOutputPosition, held * sizeof(float));
    std::memcpy(right, mOutputRight + mOutputPosition, held * sizeof(float));
    mOutputPosition += held;
    std::fill(left + held, left + early, 0.0f);
    std::fill(right + held, right + early, 0.0f);
    if (full) {
      RunBlock();
      mInputPosition = 0;
      left[count - 1] = mOutputLeft[0];
      right[count - 1] = mOutputRight[0];
      mOutputPosition = 1;
    }
    left += count;
    right += count;
    n -= count;
  }
}

void MistyReverb::RunBlock() {
  const float* in[2] = {mInputLeft, mInputRight};
  float* out[2] = {mOutputLeft, mOutputRight};
  mEffect.process(in, out, kBlockSize);
}

}  // namespace Tolvane
