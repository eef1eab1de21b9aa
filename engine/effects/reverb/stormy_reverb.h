#pragma once

#include <cstddef>
#include <cstdint>

namespace Tolvane {

// The "Stormy" reverb: a dense stereo reverberator on one ring of 32768 16-bit words.
//
// The sum of both inputs passes four modulated allpass diffusers into two cross-coupled loops.
// Each loop reads the other loop's long delay (with a two-tap pitch shifter blended in for the
// shimmer), then runs a one-pole low-pass, a one-pole high-pass, a soft clipper and two allpasses
// before writing its own long delay. Nine random modulators wander smoothly between random targets
// and move the diffuser and loop reads. Freeze cuts the input and holds the loops' energy.
//
// Delay lengths are fixed fractions of the ring scaled by the room size (samples at any rate).
// The ring belongs to the owner; every word stored is clamped to the 16-bit range, so everything
// read back is bounded.
class StormyReverb {
 public:
  static constexpr int kRingSize = 32768;
  static constexpr int kModulators = 9;

  // A smooth random walk: a raised-cosine glide from `previous` to `target` as phase runs 0..1.
  struct Modulator {
    float phase;
    float increment;
    float previous;
    float target;
    uint8_t direction;  // 0: next target above, 1: below
  };

  // Audio stopped: attaches the ring (zeroed when not null), sets every setting to its default and
  // draws nine fresh modulator targets from the shared random source.
  void Init(uint16_t* buffer);
  // Silence, keeping the settings; also draws nine fresh modulator targets.
  void Clear();
  // n frames in place.
  void Process(float* left, float* right, size_t n);

  int32_t mWritePtr = 0;
  uint16_t* mBuffer = nullptr;
  float mAmount = 1.0f;  // wet share of the engine's own mix
  float mInputGain = 0.5f;
  float mDecay = 0.5f;        // loop feedback gain
  float mDiffusion = 0.625f;  // allpass coefficient
  float mLowPass = 1.0f;      // loop low-pass coefficient, 1 = open
  float mHighPass = 0.0f;     // loop high-pass coefficient, 0 = off
  float mRoomSize = 0.5f;     // delay-length scale 0..1
  float mRoomSizeSmoothed = 0.5f;
  float mModDepth = 0.0f;  // samples
  float mModSpeed = 0.0f;
  float mShimmerAmount = 0.0f;  // share of the pitch-shifted feedback, 0..0.35
  uint8_t mFrozen = 0;
  float mLowPassLeft = 0.0f;
  float mLowPassRight = 0.0f;
  float mHighPassLeft = 0.0f;
  float mHighPassRight = 0.0f;
  float mShifterPhase = 0.0f;
  float mShifterRatio = 1.0f;
  Modulator mModulators[kModulators] = {};

 private:
  void RestartModulators();
  float StepModulator(int k);
  float Read(int base, float delay) const;
  void Write(int base, float value);
};

}  // namespace Tolvane
