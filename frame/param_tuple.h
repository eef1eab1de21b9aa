#pragma once

namespace frame {

// A parameter change carried from the audio side to the main thread: a plain value, not normalised.
struct ParamTuple {
  int mIndex = 0;
  double mValue = 0.0;
};

}  // namespace frame
