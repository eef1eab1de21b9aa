#pragma once

namespace frame {

// What a host tells the plug-in about its transport. The stand-alone host never changes it, so
// the tempo stays at 120 beats per minute.
struct TransportInfo {
  double mTempo = 120.0;          // beats per minute
  double mSamplePos = -1.0;       // frames since the start of the timeline
  double mQuarterNotePos = -1.0;  // musical position in quarter notes
  double mLastBarPos = -1.0;      // start of the last bar, in quarter notes
  double mCycleStart = -1.0;      // in quarter notes
  double mCycleEnd = -1.0;
  int mNumerator = 4;  // time signature
  int mDenominator = 4;
  bool mRunning = false;
  bool mLooping = false;
};

}  // namespace frame
