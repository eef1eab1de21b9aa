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
}

void MistyReverb::RunBlock() {
  const float* in[2] = {mInputLeft, mInputRight};
  float* out[2] = {mOutputLeft, mOutputRight};
  const bool silentInput = reso::IsSilent(mInputLeft, kBlockSize) && reso::IsSilent(mInputRight, kBlockSize);
  const int64_t memory = mMemoryFrames;
  const bool rest = silentInput && mQuietFrames >= memory && reso::RestingAllowed();
  if (rest && !Algo().resting()) Algo().clearSound();
  Algo().setResting(rest);
  mEffect.process(in, out, kBlockSize);
  if (rest) return;
  const bool quiet = silentInput && reso::IsSilent(mOutputLeft, kBlockSize) && reso::IsSilent(mOutputRight, kBlockSize);
  mQuietFrames = quiet ? std::min(mQuietFrames + static_cast<int64_t>(kBlockSize), memory) : 0;
}

}  // namespace Tolvane
