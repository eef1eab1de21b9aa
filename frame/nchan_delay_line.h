#pragma once

#include <algorithm>
#include <vector>

namespace frame {

// A delay of a whole number of frames over several channels, for latency compensation: what goes
// in comes out delayTime frames later. The stand-alone program never creates one.
template <typename T>
class NChanDelayLine {
 public:
  NChanDelayLine(int nInChans, int nOutChans) : mNInChans(std::max(nInChans, 0)), mNOutChans(std::max(nOutChans, 0)) {}

  // Sizes the line for delayTime frames, zero-filled, and resets the write position. Main thread.
  void SetDelayTime(int delayTime) {
    mDelay = std::max(delayTime, 0);
    mBuffer.assign(static_cast<size_t>(mDelay) * static_cast<size_t>(mNInChans), T(0));
    mWritePos = 0;
  }

  int GetDelayTime() const { return mDelay; }

  // Delays min(channels) channels by the delay time; further outputs are left alone.
  void ProcessBlock(T** inputs, T** outputs, int nFrames) {
    const int nChans = std::min(mNInChans, mNOutChans);
    if (mDelay == 0) {
      for (int c = 0; c < nChans; ++c) std::copy(inputs[c], inputs[c] + nFrames, outputs[c]);
      return;
    }
    for (int i = 0; i < nFrames; ++i) {
      for (int c = 0; c < nChans; ++c) {
        T& slot = mBuffer[static_cast<size_t>(c) * static_cast<size_t>(mDelay) + static_cast<size_t>(mWritePos)];
        const T in = inputs[c][i];
        outputs[c][i] = slot;
        slot = in;
      }
      mWritePos = (mWritePos + 1) % mDelay;
    }
  }

 private:
  int mNInChans;
  int mNOutChans;
  int mDelay = 0;
  int mWritePos = 0;
  std::vector<T> mBuffer;
};

}  // namespace frame
