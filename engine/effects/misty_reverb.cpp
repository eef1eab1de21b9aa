/*
 * Feeds single stereo frames to a block-based reverb effect. It collects kBlockSize inputs, runs
 * the effect on the full block, and then hands back the outputs one frame at a time. As a result,
 * the output lags the input by one block.
 */
#include "engine/effects/misty_reverb.h"

#include <algorithm>
#include <cmath>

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
  // Running one silent block fills the output buffers, so the first kBlockSize calls return that
  // block's output.
  RunBlock();
  mInputPosition = 0;
  mOutputPosition = 0;
}

void MistyReverb::Clear() {
  mEffect.snapParams();
  mEffect.reset();
  mEffect.mFirstBlock = true;
  mInputPosition = 0;
  // With the output position at kBlockSize, every call returns silence until the next block has
  // run.
  mOutputPosition = kBlockSize;
  std::fill(std::begin(mInputLeft), std::end(mInputLeft), 0.0f);
  std::fill(std::begin(mInputRight), std::end(mInputRight), 0.0f);
  std::fill(std::begin(mOutputLeft), std::end(mOutputLeft), 0.0f);
  std::fill(std::begin(mOutputRight), std::end(mOutputRight), 0.0f);
}

void MistyReverb::Process(float& left, float& right) {
  // A non-finite input would stay in the feedback loop for good; it enters as silence.
  const float inLeft = left * mInputGain, inRight = right * mInputGain;
  mInputLeft[mInputPosition] = std::isfinite(inLeft) ? inLeft : 0.0f;
  mInputRight[mInputPosition] = std::isfinite(inRight) ? inRight : 0.0f;
  // The block's first output is returned on the same call that completes the block, and reading
  // then continues from index 1.
  if (++mInputPosition >= kBlockSize) {
    RunBlock();
    mInputPosition = 0;
    left = mOutputLeft[0];
    right = mOutputRight[0];
    mOutputPosition = 1;
  } else if (mOutputPosition < kBlockSize) {
    left = mOutputLeft[mOutputPosition];
    right = mOutputRight[mOutputPosition];
    ++mOutputPosition;
  } else {
    left = 0.0f;
    right = 0.0f;
  }
}

void MistyReverb::RunBlock() {
  const float* in[2] = {mInputLeft, mInputRight};
  float* out[2] = {mOutputLeft, mOutputRight};
  mEffect.process(in, out, kBlockSize);
}

}  // namespace Tolvane
