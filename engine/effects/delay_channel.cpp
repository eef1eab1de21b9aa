/*
 * Implements DelayChannel's tone pass, a trapezoidal state-variable low-pass into a high-pass, and
 * its feedback and output stages. Init or UpdateCoefficients must run after any change to rate,
 * corners or resonance, since processing reads only the stored coefficient sets. Both stages share
 * those sets but keep their own filter states. A non-finite result in either stage clears all four
 * states.
 */
#include "engine/effects/delay_channel.h"

#include <cmath>

namespace BK {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Highest corner used: just below Nyquist, where tan(pi fc / fs) still stays finite.
constexpr double kMaxCornerShare = 0.495;
// Saturation below this leaves the output undriven.
constexpr double kMinSaturation = 0.001;
// Drive at full saturation: tanh(x (1 + 15 s)), up to 24 dB into the curve.
constexpr double kSaturationDrive = 15.0;

DelayChannel::Coefficients CoefficientsFor(double hz, double fs, double resonance) {
  // At 48 kHz maxHz is 23760, so a 30 kHz request clamps there and g = tan(pi * 0.495) stays near
  // 63.7 rather than overflowing.
  const double maxHz = std::fmax(1.0, kMaxCornerShare * fs);
  // A NaN corner gives maxHz, because fmin returns its other argument.
  const double fc = hz < 1.0 ? 1.0 : std::fmin(hz, maxHz);
  DelayChannel::Coefficients c;
  const double g = std::tan(kPi * fc / fs);
  // A resonance of 0 gives k = 2.
  c.k = 1.0 / (2.0 * resonance + 0.5);
  c.a1 = 1.0 / (1.0 + g * (g + c.k));
  c.a2 = g * c.a1;
  c.a3 = g * c.a2;
  return c;
}

// One trapezoidal state-variable step; returns the band output and sets lowOut.
double SvfStep(double x, const DelayChannel::Coefficients& c, DelayChannel::FilterState& s, double& lowOut) {
  const double e = x - s.ic2;
  const double band = c.a1 * s.ic1 + c.a2 * e;
  const double low = s.ic2 + c.a2 * s.ic1 + c.a3 * e;
  // Each integrator state moves to twice its new output minus its old value, the trapezoidal
  // update.
  s.ic1 = 2.0 * band - s.ic1;
  s.ic2 = 2.0 * low - s.ic2;
  lowOut = low;
  return band;
}

}  // namespace

double SoftLimitFeedback(double x) {
  const double magnitude = std::fabs(x);
  if (magnitude <= 1.0) return x;
  return std::copysign(1.0 + std::tanh(magnitude - 1.0), x);
}

void DelayChannel::Init(double rate) {
  sampleRate = std::fmax(1.0, rate);
  UpdateCoefficients();
  ClearStates();
}

void DelayChannel::UpdateCoefficients() {
  const double fs = std::fmax(1.0, sampleRate);
  lowPass = CoefficientsFor(lowPassHz, fs, resonance);
  highPass = CoefficientsFor(highPassHz, fs, resonance);
}

void DelayChannel::ClearStates() {
  feedbackLowPass = FilterState{};
  feedbackHighPass = FilterState{};
  outputLowPass = FilterState{};
  outputHighPass = FilterState{};
}

double DelayChannel::TonePass(double x, FilterState& low, FilterState& high) const {
  if (!filtersOn) return x;
  double lowOut = 0.0;
  SvfStep(x, lowPass, low, lowOut);
  const double u = lowOut * lowPass.k;
  double highLow = 0.0;
  const double band = SvfStep(u, highPass, high, highLow);
  // The high-pass output is the input minus k times band minus low.
  return u - highPass.k * band - highLow;
}

double DelayChannel::Feedback(double x) {
  const double y = TonePass(x, feedbackLowPass, feedbackHighPass) * feedbackGain;
  // The check runs before the soft limit, so a NaN or infinity never reaches the line.
  if (!std::isfinite(y)) {
    ClearStates();
    return 0.0;
  }
  return SoftLimitFeedback(y);
}

double DelayChannel::Output(double x) {
  double y = TonePass(x, outputLowPass, outputHighPass);
  // At full saturation the drive is 16, about 24 dB.
  if (saturation > kMinSaturation) y = std::tanh(y * (1.0 + kSaturationDrive * saturation));
  if (!std::isfinite(y)) {
    ClearStates();
    return 0.0;
  }
  return y;
}

}  // namespace BK
