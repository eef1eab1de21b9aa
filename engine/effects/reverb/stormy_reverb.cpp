#include "engine/effects/reverb/stormy_reverb.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/reso/random.h"
#include "engine/reso/sample16.h"

namespace Tolvane {

namespace {

constexpr int kMask = StormyReverb::kRingSize - 1;

// Delay lines in the ring: base offset and longest delay in samples. Each line reserves its
// longest delay plus two words, the reach of the four-point read.
struct Line {
  int base;
  int maximum;
};
constexpr Line kA{0, 112};       // input allpass 1, also smeared
constexpr Line kB{114, 161};     // input allpass 2
constexpr Line kC{277, 240};     // input allpass 3
constexpr Line kD{519, 398};     // input allpass 4
constexpr Line kE{919, 1252};    // left loop allpass 1
constexpr Line kF{2173, 1737};   // left loop allpass 2
constexpr Line kG{3912, 3410};   // left loop delay
constexpr Line kH{7324, 1512};   // right loop allpass 1
constexpr Line kI{8838, 1362};   // right loop allpass 2
constexpr Line kJ{10202, 4781};  // right loop delay

constexpr int kSmearOffset = 100;  // line A position that the smear overwrites

// High-pass coefficient of the loops under freeze: a DC blocker at about 2.3 Hz at 48 kHz
// (2 pi fc / rate), low enough that the bass of a frozen tail holds for many seconds.
constexpr float kFreezeDcBlock = 3e-4f;

inline float ClampDelay(float d, const Line& line) { return std::clamp(d, 1.0f, static_cast<float>(line.maximum)); }

// Raised-cosine shape 0..1 over 0..1.
inline float RaisedCosine(float t) { return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * t); }

}  // namespace

void StormyReverb::Init(uint16_t* buffer) {
  mBuffer = buffer;
  if (mBuffer != nullptr) {
    std::memset(mBuffer, 0, sizeof(uint16_t) * kRingSize);
    mWritePtr = 0;
  }
  mAmount = 1.0f;
  mInputGain = 0.5f;
  mDecay = 0.5f;
  mDiffusion = 0.625f;
  mLowPass = 1.0f;
  mHighPass = 0.0f;
  mRoomSize = 0.5f;
  mRoomSizeSmoothed = 0.5f;
  mModDepth = 0.0f;
  mModSpeed = 0.0f;
  mShimmerAmount = 0.0f;
  mFrozen = 0;
  mLowPassLeft = mLowPassRight = mHighPassLeft = mHighPassRight = 0.0f;
  mShifterPhase = 0.0f;
  mShifterRatio = 1.0f;
  RestartModulators();
}

void StormyReverb::Clear() {
  if (mBuffer != nullptr) {
    std::memset(mBuffer, 0, sizeof(uint16_t) * kRingSize);
    mWritePtr = 0;
  }
  mLowPassLeft = mLowPassRight = mHighPassLeft = mHighPassRight = 0.0f;
  mShifterPhase = 0.0f;
  mRoomSizeSmoothed = mRoomSize;
  RestartModulators();
}

void StormyReverb::RestartModulators() {
  for (Modulator& m : mModulators) {
    m.phase = 0.0f;
    m.increment = 0.0f;
    m.previous = 0.0f;
    m.direction = 0;
    m.target = 2.0f * dsp::Random::GetFloat() - 1.0f;
  }
}

float StormyReverb::StepModulator(int k) {
  Modulator& m = mModulators[k];
  m.phase += m.increment;
  if (m.phase > 1.0f) {
    m.phase -= 1.0f;
    m.previous = m.target;
    // Next target: a random 30 % to 100 % of the way toward +1, then toward -1, alternately.
    const float r = 0.3f + 0.7f * dsp::Random::GetFloat();
    if (m.direction == 0)
      m.target = m.previous + (1.0f - m.previous) * r;
    else
      m.target = m.previous - (m.previous + 1.0f) * r;
    m.direction ^= 1;
  }
  return m.previous + (m.target - m.previous) * RaisedCosine(m.phase);
}

// Four-point cubic Hermite read `delay` frames back (1 <= delay <= the line's maximum).
float StormyReverb::Read(int base, float delay) const {
  const int whole = static_cast<int>(delay);
  const float f = delay - static_cast<float>(whole);
  const int start = mWritePtr + base + whole - 1;
  auto word = [this](int position) { return reso::Sample16ToFloat(static_cast<int16_t>(mBuffer[position & kMask])); };
  const float xm1 = word(start), x0 = word(start + 1), x1 = word(start + 2), x2 = word(start + 3);
  const float c = (x1 - xm1) * 0.5f;
  const float v = x0 - x1;
  const float w = c + v;
  const float a = w + v + (x2 - x0) * 0.5f;
  return ((a * f - (w + a)) * f + c) * f + x0;
}

void StormyReverb::Write(int base, float value) {
  mBuffer[(mWritePtr + base) & kMask] = static_cast<uint16_t>(reso::FloatToSample16(value));
}

void StormyReverb::Process(float* left, float* right, size_t n) {
  if (mBuffer == nullptr) return;

  // Freeze: no input, open low-pass, unity feedback, modulators standing still. The loops then
  // have unity gain down to DC, so their high-passes keep running as slow DC blockers: a held
  // high-pass state would be subtracted on every pass and build up an offset, and DC left in the
  // diffusers at the moment of freezing would stay in the tail for good.
  const bool frozen = mFrozen != 0;
  const float inputGain = frozen ? 0.0f : mInputGain;
  const float lp = frozen ? 1.0f : mLowPass;
  const float hp = frozen ? kFreezeDcBlock : mHighPass;
  const float depth = frozen ? 0.0f : mModDepth;
  const float decay = frozen ? 1.0f : mDecay;
  const float speed2 = mModSpeed * mModSpeed;
  const float speed = frozen ? 0.0f : speed2 * speed2 * speed2 / 200.0f;
  const float kap = mDiffusion;
  const float amount = mAmount;
  const float shimmer = mShimmerAmount;

  // Each modulator travels at about the same speed whatever the distance to its target (the
  // sixth power spreads the speed setting over several decades).
  for (Modulator& m : mModulators)
    m.increment = std::min(1.0f, speed / std::max(0.001f, std::fabs(m.target - m.previous)));

  for (size_t i = 0; i < n; ++i) {
    mWritePtr = mWritePtr <= 0 ? kMask : mWritePtr - 1;
    // Room changes glide with a 100-frame time constant, so the delay reads slide without clicks.
    mRoomSizeSmoothed += (mRoomSize - mRoomSizeSmoothed) * 0.01f;
    const float room = mRoomSizeSmoothed;

    // Two-tap pitch shifter: two taps half a window apart sweep the window at (1 - ratio) per
    // frame and are crossfaded so that the one near a window end is silent. The window, 128 to
    // 3410 samples, fits the left loop delay.
    const float window = 128.0f + 3282.0f * room;
    float phase = mShifterPhase + (1.0f - mShifterRatio) / window;
    if (phase >= 1.0f) phase -= 1.0f;
    if (phase <= 0.0f) phase += 1.0f;
    mShifterPhase = phase;
    const float tap1 = phase * window;
    float tap2 = tap1 + window * 0.5f;
    if (tap2 >= window) tap2 -= window;
    const float crossfade = RaisedCosine(std::clamp(2.0f * std::min(phase, 1.0f - phase), 0.0f, 1.0f));

    // Smear: move part of line A's recent past further back; adds nothing to the signal path.
    const float m0 = StepModulator(0);
    Write(kA.base + kSmearOffset, Read(kA.base, std::clamp(10.0f + 0.2f * depth * m0, 1.0f, 112.0f)));

    float acc = (left[i] + right[i]) * inputGain;
    if (!std::isfinite(acc)) acc = 0.0f;  // keep the loop states finite

    // Input diffusers.
    const Line* diffusers[4] = {&kA, &kB, &kC, &kD};
    for (int k = 0; k < 4; ++k) {
      const Line& line = *diffusers[k];
      const float mk = StepModulator(1 + k);
      const float x = Read(line.base, ClampDelay(mk * depth + room * static_cast<float>(line.maximum), line));
      acc += kap * x;
      Write(line.base, acc);
      acc = x - kap * acc;
    }
    const float u = acc;

    // Left loop, fed by the right loop's delay J.
    {
      const float m5 = StepModulator(5);
      float feedback = Read(kJ.base, ClampDelay(m5 * depth + room * 4781.0f, kJ));
      if (shimmer != 0.0f) {
        const float shifted =
            crossfade * Read(kJ.base, ClampDelay(tap1, kJ)) + (1.0f - crossfade) * Read(kJ.base, ClampDelay(tap2, kJ));
        feedback = (1.0f - shimmer) * feedback + shimmer * shifted;
      }
      const float z = u + decay * feedback;
      mLowPassLeft += (z - mLowPassLeft) * lp;
      mHighPassLeft += (mLowPassLeft - mHighPassLeft) * hp;
      float y = mLowPassLeft - mHighPassLeft;
      // Soft clip: the (3, 2) Pade approximant of tanh, gain <= 1 everywhere.
      if (!frozen) y = y * (27.0f + y * y) / (27.0f + 9.0f * y * y);
      const float m6 = StepModulator(6);
      float x = Read(kE.base, ClampDelay(m6 * depth + room * 1252.0f, kE));
      float a = y - kap * x;
      Write(kE.base, a);
      y = x + kap * a;
      x = Read(kF.base, ClampDelay(room * 1737.0f, kF));
      a = y + kap * x;
      Write(kF.base, a);
      y = x - kap * a;
      Write(kG.base, y);
      left[i] = left[i] + (2.0f * y - left[i]) * amount;
    }

    // Right loop, fed by the left loop's delay G as written this frame.
    {
      const float m7 = StepModulator(7);
      float feedback = Read(kG.base, ClampDelay(m7 * depth + room * 3410.0f, kG));
      if (shimmer != 0.0f) {
        const float shifted =
            crossfade * Read(kG.base, ClampDelay(tap1, kG)) + (1.0f - crossfade) * Read(kG.base, ClampDelay(tap2, kG));
        feedback = (1.0f - shimmer) * feedback + shimmer * shifted;
      }
      const float z = u + decay * feedback;
      mLowPassRight += (z - mLowPassRight) * lp;
      mHighPassRight += (mLowPassRight - mHighPassRight) * hp;
      float y = mLowPassRight - mHighPassRight;
      if (!frozen) y = y * (27.0f + y * y) / (27.0f + 9.0f * y * y);
      const float m8 = StepModulator(8);
      float x = Read(kH.base, ClampDelay(m8 * depth + room * 1512.0f, kH));
      float a = y + kap * x;
      Write(kH.base, a);
      y = x - kap * a;
      x = Read(kI.base, ClampDelay(room * 1362.0f, kI));
      a = y - kap * x;
      Write(kI.base, a);
      y = x + kap * a;
      Write(kJ.base, y);
      right[i] = right[i] + (2.0f * y - right[i]) * amount;
    }
  }
}

}  // namespace Tolvane
