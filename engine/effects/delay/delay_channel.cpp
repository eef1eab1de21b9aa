#include "engine/effects/delay/delay_channel.h"

#include <numbers>
#include <cmath>

namespace BK {

namespace {

// Highest corner used: just below Nyquist, where tan(pi fc / fs) still stays finite.
constexpr double kMaxCornerShare = 0.495;

// The feedback's knee against the loop gain. A loop whose echoes grow (loop gain above one) or
// decay only slowly (close to one) holds a sustained signal at its limit, whatever the input; the
// reverb after the delay raises such a signal further (a long "Misty" tail gives about four times
// the peak of a steady input). Up to a loop gain of 0.5 the echoes fall by 6 dB or more per pass
// and the knee stays at full scale; from there to one it falls linearly to a quarter, and stays
// there above one, so a loop at its limit holds about half of full scale and its wet output,
// through the tone pass's gain of 2, about full scale.
constexpr double kFullKneeLoopGain = 0.5;
constexpr double kLowestKnee = 0.25;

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
  UpdateFeedbackKnee();
}

void DelayChannel::UpdateFeedbackKnee() {
  // The loop gain in the pass band: the tone pass's gain (its low-pass k) times the feedback gain.
  const double loopGain = feedbackGain * (filtersOn ? lowPass.k : 1.0);
  if (loopGain <= kFullKneeLoopGain) {
    feedbackKnee = 1.0;
  } else if (loopGain >= 1.0) {
    feedbackKnee = kLowestKnee;
  } else {
    feedbackKnee = kLowestKnee + (1.0 - kLowestKnee) * (1.0 - loopGain) / (1.0 - kFullKneeLoopGain);
  }
}

void DelayChannel::ClearStates() {
  feedbackLowPass = FilterState{};
  feedbackHighPass = FilterState{};
  outputLowPass = FilterState{};
  outputHighPass = FilterState{};
  statesInStep = true;
}

}  // namespace BK
