#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/effects/reverb/fxblock/config.h"
#include "engine/effects/reverb/fxblock/param.h"

namespace fxblock {

// Block shell around a processing algorithm: it owns the algorithm, hands it blocks of at most the
// configured length, and glides every parameter change over a 20 ms transition.
//
// A transition starts at the first block after the previous one ended; it takes every record's
// `value` as its new `to` and ignores later changes until it is over. The algorithm reads the
// records' `from` and `to` and interpolates them at the transition position
// x = position + i * step for frame i of the block.
//
// The algorithm provides:
//   void registerParams(std::vector<Param<double>*>&);        // enters its records, once
//   void configureEffect(Config&);                             // sizes memory (main thread)
//   void reset();                                              // clears the sound state
//   void process(const Sample* const* in, Sample* const* out, size_t n,
//                double position, double step, bool relayout);  // one block
// `relayout` asks it to recompute its delay layout for the `to` values.
template <typename Sample, typename Algo>
class LibraryEffect {
 public:
  LibraryEffect() { mAlgo.registerParams(mDoubleParams); }

  // The parameter lists hold pointers into mAlgo, so the shell stays where it was built.
  LibraryEffect(const LibraryEffect&) = delete;
  LibraryEffect& operator=(const LibraryEffect&) = delete;

  // Main thread, audio stopped: may allocate.
  void configure(const Config& config) {
    const bool unchanged = config == mConfig;
    mConfig = config;
    mAlgo.configureEffect(mConfig);
    if (unchanged) {
      snapParams();
      mAlgo.reset();
      mFirstBlock = true;
    }
  }

  // Every record jumps to its value; a transition in progress ends here.
  void snapParams() {
    for (Param<double>* record : mDoubleParams) record->snap();
    for (Param<float>* record : mFloatParams) record->snap();
    mSmoothProgress = 0.0;
  }

  void reset() { mAlgo.reset(); }

  // n frames from in[0..1] to out[0..1]. Longer requests are cut into blocks of the configured
  // maximum.
  void process(const Sample* const* in, Sample* const* out, size_t n) {
    const size_t maxBlock = std::max<size_t>(1, static_cast<size_t>(mConfig.maxBlockLength));
    size_t done = 0;
    while (done < n) {
      const size_t count = std::min(maxBlock, n - done);
      const Sample* blockIn[2] = {in[0] + done, in[1] + done};
      Sample* blockOut[2] = {out[0] + done, out[1] + done};
      processBlock(blockIn, blockOut, count);
      done += count;
    }
  }

  Algo mAlgo;
  std::vector<Param<double>*> mDoubleParams;
  std::vector<Param<float>*> mFloatParams;
  bool mFirstBlock = true;
  double mSmoothProgress = 0.0;  // position in the running transition, 0..1
  Config mConfig;

 private:
  void processBlock(const Sample* const* in, Sample* const* out, size_t n) {
    // Frames in the 20 ms of a transition.
    const double transitionFrames = 0.02 * mConfig.sampleRate;
    const double position = mSmoothProgress;
    double end = static_cast<double>(n) / transitionFrames + position;
    double step = end >= 1.0 ? (1.0 - position) / static_cast<double>(n) : 1.0 / transitionFrames;
    if (position == 0.0) {
      bool changed = false;
      for (Param<double>* record : mDoubleParams) changed |= startTransition(*record);
      for (Param<float>* record : mFloatParams) changed |= startTransition(*record);
      if (!changed) {
        step = 0.0;
        end = 0.0;
      }
    }
    mAlgo.process(in, out, n, position, step, mFirstBlock || (position == 0.0 && step != 0.0));
    mSmoothProgress = end < 1.0 ? end : 0.0;
    mFirstBlock = false;
    for (Param<double>* record : mDoubleParams) record->current = record->value;
    for (Param<float>* record : mFloatParams) record->current = record->value;
  }

  template <typename T>
  static bool startTransition(Param<T>& record) {
    const bool changed = record.value != record.to;
    record.from = record.to;
    record.to = record.value;
    return changed;
  }
};

}  // namespace fxblock
