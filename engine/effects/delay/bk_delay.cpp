#include "engine/effects/delay/bk_delay.h"

#include <cmath>
#include "engine/base/clamp.h"

namespace BK {

namespace {

constexpr float kMinTempo = 20.0f;  // BPM
// "Delay Tone" ends: the darkest low-pass and the thinnest high-pass, Hz.
constexpr double kDarkestLowPassHz = 800.0;
constexpr double kOpenLowPassHz = 20000.0;
constexpr double kOpenHighPassHz = 20.0;
constexpr double kThinnestHighPassHz = 2000.0;
bool Silent(double x) { return std::fabs(x) < static_cast<double>(kSilenceLevel); }

// Every sample of both channels exactly zero; no early exit, so that it vectorises.
bool AllZero(const double* left, const double* right, int32_t n) {
  bool zero = true;
  for (int32_t i = 0; i < n; ++i) zero &= (left[i] == 0.0) & (right[i] == 0.0);
  return zero;
}

// Frames at the end of a block whose input and wet output are all silent; ends at the first that
// is not, which for a sounding block is the last.
int32_t QuietAtEnd(const double* left, const double* right, const DelayFrame* out, int32_t n) {
  int32_t i = n;
  while (i > 0 && Silent(left[i - 1]) && Silent(right[i - 1]) && Silent(out[i - 1].left) && Silent(out[i - 1].right))
    --i;
  return n - i;
}

// mZeroMode when no line is known to hold only zeros.
constexpr int32_t kNoZeroMode = -2;

}  // namespace

void BKDelay::Prepare(double sampleRate, double maxSeconds) {
  mRouter.init(sampleRate, maxSeconds);
  ApplyTargetRequest();
  mGate.SetMemory(mRouter.LineSize());
  mGate.Wake();
  mZeroMode = kNoZeroMode;
}

void BKDelay::Reset() {
  ApplyTargetRequest();
  mRouter.reset();
  // Every line holds silence now: the delay may rest until input comes.
  mGate.Clear();
  mZeroMode = -1;
}

DelayFrame BKDelay::Process(double left, double right) {
  DelayFrame out;
  ProcessBlock(&left, &right, &out, 1);
  return out;
}

void BKDelay::ProcessBlock(const double* left, const double* right, DelayFrame* out, int32_t n, bool heard) {
  if (n <= 0) return;
  if (mTargetsRequested.load(std::memory_order_relaxed)) ApplyTargetRequest();
  mRouter.TakeSettings();
  const bool zeroInput = AllZero(left, right, n);
  if (zeroInput) {
    Settle();
  } else {
    mZeroMode = kNoZeroMode;
  }
  if (mGate.Decide(zeroInput, [this] { return HoldsSilence(); })) {
    mRouter.Rest(n);
    for (int32_t i = 0; i < n; ++i) out[i] = DelayFrame{};
    return;
  }
  if (n == 1) {
    out[0] = mRouter.process(left[0], right[0]);
  } else {
    mRouter.ProcessBlock(left, right, out, n, heard);
  }
  // Another mode may have written sound into lines the settled one runs on.
  if (!HoldsSilence()) mZeroMode = kNoZeroMode;
  mGate.RanQuietAtEnd(QuietAtEnd(left, right, out, n), n);
}

bool BKDelay::HoldsSilence() const { return mZeroMode == -1 || mZeroMode == mRouter.mMode; }

void BKDelay::Settle() {
  if (HoldsSilence() || mGate.quiet_frames() < mGate.memory()) return;
  if (mRouter.SettleIfSilent()) {
    mZeroMode = mRouter.mMode;
  } else {
    mGate.Wake();  // echoes below -140 dB still circle: another line length
  }
}

void BKDelay::ApplyTargetRequest() {
  if (!mTargetsRequested.exchange(false, std::memory_order_acquire)) return;
  mRouter.SetTargets(ComputeDelayTargets(Times(), mRouter.mSampleRate));
}

DelayTimeSettings BKDelay::Times() const {
  DelayTimeSettings times;
  times.tempo = mTempo;
  times.sync = mSync;
  times.link = mLinkLR;
  times.leftMs = mTimeLeftMs;
  times.rightMs = mTimeRightMs;
  return times;
}

void BKDelay::SyncDelayTargets() { mTargetsRequested.store(true, std::memory_order_release); }

void BKDelay::SetTempo(float bpm) {
  mTempo = bpm >= kMinTempo ? bpm : kMinTempo;
  if (mSync) SyncDelayTargets();
}

void BKDelay::SetSync(bool on) {
  mSync = on;
  SyncDelayTargets();
}

void BKDelay::SetLinkLR(bool on) {
  mLinkLR = on;
  SyncDelayTargets();
}

void BKDelay::SetTimeLeftMs(double ms) {
  mTimeLeftMs = Clamp(ms, 1.0, 2000.0);
  SyncDelayTargets();
}

void BKDelay::SetTimeRightMs(double ms) {
  mTimeRightMs = Clamp(ms, 1.0, 2000.0);
  SyncDelayTargets();
}

double BKDelay::FeedbackGainForPercent(double percent) {
  const double f = Clamp(percent / 100.0, 0.0, 1.1);
  const double share = Clamp(f / 1.25, 0.0, 1.0);
  return 1.25 * share * share;
}

void BKDelay::SetFeedbackPercent(double percent) { mRouter.SetFeedbackGain(FeedbackGainForPercent(percent)); }

void BKDelay::SetTone(double tone) {
  // Below the middle the low-pass closes from 20 kHz to 800 Hz; above it the high-pass opens
  // from 20 Hz to 2 kHz.
  double u = tone / 100.0;
  if (tone < -100.0) u = -1.0;
  if (tone > 100.0) u = 1.0;
  if (!(u > 0.0)) {
    if (!(u <= 0.0)) u = 0.0;  // NaN: the neutral middle
    mRouter.setLPFreq((u + 1.0) * (kOpenLowPassHz - kDarkestLowPassHz) + kDarkestLowPassHz);
    mRouter.setHPFreq(kOpenHighPassHz);
  } else {
    mRouter.setLPFreq(kOpenLowPassHz);
    mRouter.setHPFreq(u * (kThinnestHighPassHz - kOpenHighPassHz) + kOpenHighPassHz);
  }
}

void BKDelay::SetSaturationPercent(double percent) { mRouter.SetSaturation(Clamp(percent / 100.0, 0.0, 1.0)); }

void BKDelay::SetMode(int32_t mode) { mRouter.SetMode(mode < 0 ? 0 : (mode > 3 ? 3 : mode)); }

void BKDelay::SetLoop(bool on) { mRouter.SetLoop(on); }

void BKDelay::SetFiltersOn(bool on) { mRouter.SetFiltersOn(on); }

void BKDelay::SetTimeModeFade(bool fade) {
  mRouter.SetTimeMode(fade ? ModulationEngine::kCrossfade : ModulationEngine::kGlide);
}

}  // namespace BK
