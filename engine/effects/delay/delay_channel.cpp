#include "engine/effects/delay/delay_channel.h"

#include <numbers>
#include <cmath>

namespace BK {

namespace {

// Highest corner used: just below Nyquist, where tan(pi fc / fs) still stays finite.
constexpr double kMaxCornerShare = 0.495;

DelayChannel::Coefficients CoefficientsFor(double hz, double fs, double resonance) {
  const double maxHz = std::fmax(1.0, kMaxCornerShare * fs);
  const double fc = hz < 1.0 ? 1.0 : std::fmin(hz, maxHz);
  DelayChannel::Coefficients c;
  const double g = std::tan(std::numbers::pi * fc / fs);
  c.k = 1.0 / (2.0 * resonance + 0.5);
  c.a1 = 1.0 / (1.0 + g * (g + c.k));
  c.a2 = g * c.a1;
  c.a3 = g * c.a2;
  return c;
}

}  // namespace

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
  statesInStep = true;
}

}  // namespace BK
