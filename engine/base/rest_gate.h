#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace BK {

// Resting: a stage skips the work of a block where that changes no bit of what it writes, now or
// later. Every resting stage shows the same small face:
//   - what it remembers: RestGate::SetMemory(frames), how long its output can go on changing after
//     its input fell silent (its longest line or loop, its longest time constant to exact zero);
//   - whether it may rest now: a `bool MayRest() const` of its own, true only where resting keeps
//     every bit (its state at exact zero, or moved by the same code as its Process) and where
//     nothing in it can start sound from silence (a free-running source, a loop whose gain may grow
//     what it holds);
//   - how it rests: a `Rest(n)` that moves what follows the clock (phases, followers, random
//     draws) through the same code as its Process and writes silence.
// The gate holds the decision, written once for every stage: count the quiet frames, and rest once
// they cover the stage's memory, its input is silent, resting is allowed and the stage says it may.

// The silence level: -140 dB. A block quieter than this counts towards a rest; whether the stage
// then rests is its own exact test (MayRest), never this level.
inline constexpr float kSilenceLevel = 1e-7f;

// A decaying state ends on the float grid (or, with denormals flushed, near the smallest normal)
// instead of at zero. States below this floor (-300 dB, 160 dB under the silence level) are let
// go to exact zero once a chunk, by the code that runs whether the stage rests or not, so that a
// silent stage reaches the exact zeros from which it may rest.
inline constexpr float kStateFloor = 1e-15f;
// Both values to +0 where both lie below the floor (a filter's pair of states).
inline void LetGoBelowFloor(float& a, float& b) {
  if (std::fabs(a) < kStateFloor && std::fabs(b) < kStateFloor) a = b = 0.0f;
}
inline void LetGoBelowFloor(float& a) {
  if (std::fabs(a) < kStateFloor) a = 0.0f;
}

// The one switch that turns every rest off (on unless turned off): tests and comparisons turn it
// off to hear stages that never rest. Read by the audio thread at every decision, written by tests.
inline std::atomic<bool> gRestingAllowed{true};
inline bool RestingAllowed() { return gRestingAllowed.load(std::memory_order_relaxed); }

// True when every sample of x[0..n) lies below `level` (a NaN counts as sound). Or-ed as integers:
// a reduction the compiler runs side by side.
template <typename Sample>
bool IsSilent(const Sample* x, size_t n, Sample level = static_cast<Sample>(kSilenceLevel)) {
  uint32_t sound = 0;
  for (size_t i = 0; i < n; ++i) sound |= static_cast<uint32_t>(!(std::fabs(x[i]) < level));
  return sound == 0;
}

// The bits of x[0..n) or-ed together: 0 when every sample is +0 exactly, 0 but the sign bit when
// every sample is zero of either sign.
inline uint32_t OrOfBits(const float* x, size_t n) {
  uint32_t bits = 0;
  for (size_t i = 0; i < n; ++i) bits |= std::bit_cast<uint32_t>(x[i]);
  return bits;
}
inline constexpr uint32_t kBitsButSign = 0x7fffffffu;

// True when every sample of x[0..n) is exactly zero (either sign).
inline bool IsZero(const float* x, size_t n) { return (OrOfBits(x, n) & kBitsButSign) == 0; }

// True when every sample of x[0..n) is +0 exactly: a product of such a buffer with any finite
// non-negative gain, or its sum with another such buffer, gives the same bits again.
inline bool IsPositiveZero(const float* x, size_t n) { return OrOfBits(x, n) == 0; }

// The rest decision of one stage. Audio thread only.
class RestGate {
 public:
  // What the stage remembers, in frames. A cleared stage holds silence: it may rest at once.
  void SetMemory(int64_t frames) {
    mMemory = std::max<int64_t>(frames, 0);
    mQuietFrames = std::min(mQuietFrames, mMemory);
  }
  int64_t memory() const { return mMemory; }

  // The stage's state is silence (after a clear): the quiet frames cover its memory.
  void Clear() {
    mQuietFrames = mMemory;
    mResting = false;
  }

  // Whether the stage rests through the next block: its input is silent, its output has stayed
  // quiet for its memory, resting is allowed, and the stage may rest (asked last: it may scan its
  // state). Remembers the answer (resting()).
  template <typename MayRest>
  bool Decide(bool silentInput, MayRest&& mayRest) {
    mResting = silentInput && mQuietFrames >= mMemory && RestingAllowed() && mayRest();
    return mResting;
  }
  bool Decide(bool silentInput) {
    return Decide(silentInput, [] { return true; });
  }

  // After a block of n frames that ran: whether its input and output were quiet throughout.
  void Ran(bool quiet, int64_t n) { RanQuietAtEnd(quiet ? n : 0, n); }
  // After a block of n frames that ran, the last quietAtEnd of which were quiet.
  void RanQuietAtEnd(int64_t quietAtEnd, int64_t n) {
    mQuietFrames = std::min(quietAtEnd == n ? mQuietFrames + n : quietAtEnd, mMemory);
    mResting = false;
  }

  // Sound came or the stage may not rest: count again from nothing.
  void Wake() {
    mQuietFrames = 0;
    mResting = false;
  }

  bool resting() const { return mResting; }
  int64_t quiet_frames() const { return mQuietFrames; }

 private:
  int64_t mMemory = 0;
  int64_t mQuietFrames = 0;
  bool mResting = false;
};

}  // namespace BK
