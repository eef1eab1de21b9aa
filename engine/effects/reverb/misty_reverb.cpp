/*
 * Turns collected 128-frame blocks into reverb output through the block shell, and decides per
 * block whether the network drops its quiet remainder or rests. Init and Clear reset the shell,
 * the collection buffers and the gate, and RunBlock is the single place a block is handed to the
 * network.
 */
#include "engine/effects/reverb/misty_reverb.h"

#include <algorithm>

namespace Tolvane {

void MistyReverb::Init(float sampleRate) {
  mSampleRate = sampleRate;
  fxblock::Config config;
  config.sampleRate = sampleRate;
  config.inputChannels = 2;
  config.outputChannels = 2;
  config.maxBlockLength = kBlockSize;
  mEffect.configure(config);
  // After configure, which sizes the rings, so the gate's memory matches the network's longest
  // path.
  mGate.SetMemory(Algo().memoryFrames());
  mEffect.snapParams();
  mEffect.reset();
  mEffect.mFirstBlock = true;
  std::fill(std::begin(mInputLeft), std::end(mInputLeft), 0.0f);
  std::fill(std::begin(mInputRight), std::end(mInputRight), 0.0f);
  mHoldsSilence = true;
  mGate.Clear();
  // Primes one block from zeroed input; with mOutputPosition at 0 afterwards, its output is what
  // Process hands out first.
  RunBlock();
  mInputPosition = 0;
  mOutputPosition = 0;
}

void MistyReverb::Clear() {
  mEffect.snapParams();
  mEffect.reset();
  mEffect.mFirstBlock = true;
  mInputPosition = 0;
  // Past the end of the output block, so Process answers silence until the next block runs.
  mOutputPosition = kBlockSize;
  std::fill(std::begin(mInputLeft), std::end(mInputLeft), 0.0f);
  std::fill(std::begin(mInputRight), std::end(mInputRight), 0.0f);
  std::fill(std::begin(mOutputLeft), std::end(mOutputLeft), 0.0f);
  std::fill(std::begin(mOutputRight), std::end(mOutputRight), 0.0f);
  mHoldsSilence = true;
  mGate.Clear();
}

void MistyReverb::RunBlock() {
  const float* in[2] = {mInputLeft, mInputRight};
  float* out[2] = {mOutputLeft, mOutputRight};
  const bool zeroInput = BK::IsZero(mInputLeft, kBlockSize) && BK::IsZero(mInputRight, kBlockSize);
  // Stays true only while every block since the last clearing has had zero input.
  mHoldsSilence = mHoldsSilence && zeroInput;
  if (zeroInput && !mHoldsSilence && mGate.quiet_frames() >= mGate.memory()) {
    // Quiet for its memory: the remainder goes once every ring slot and state lies below it; while
    // they hold more, the count starts again.
    if (Algo().holdsOnlyBelow(kRemainderLevel)) {
      Algo().clearSound();
      mHoldsSilence = true;
    } else {
      mGate.Wake();
    }
  }
  const bool rest = mGate.Decide(zeroInput, [this] { return mHoldsSilence; });
  Algo().setResting(rest);
  mEffect.process(in, out, kBlockSize);
  // A rested block is not reported to the gate.
  if (rest) return;
  // Counts as quiet only with zero input and both output channels below the remainder level.
  const bool quiet = zeroInput && BK::IsSilent(mOutputLeft, kBlockSize, kRemainderLevel) &&
                     BK::IsSilent(mOutputRight, kBlockSize, kRemainderLevel);
  mGate.Ran(quiet, static_cast<int64_t>(kBlockSize));
}

}  // namespace Tolvane
