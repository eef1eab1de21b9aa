#pragma once

#include <cstdint>

namespace BK {

// Filters, gain and saturation of one signal path of the stereo delay.
//
// The tone filter pass is a low-pass followed by a high-pass, each a trapezoidal (zero-delay
// feedback) state-variable filter: g = tan(pi fc / fs), k = 1 / (2 resonance + 0.5). With the
// resonance of 0 (k = 2, two coincident real poles) each filter is 6 dB down at its corner, and
// the low-pass output is scaled by k before the high-pass, so the pass band gain of the whole
// pass is 2. The feedback path and the output path run the same pass with their own states.
//
// Audio thread only, except Init (set-up, audio stopped); the router publishes new settings to it.
struct DelayChannel {
  struct Coefficients {
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 2.0;
  };
  struct FilterState {
    double ic1 = 0.0;
    double ic2 = 0.0;
  };

  double sampleRate = 48000.0;
  bool filtersOn = false;
  double feedbackGain = 0.3;
  double saturation = 0.0;  // 0..1
  double lowPassHz = 20000.0;
  double highPassHz = 20.0;
  double resonance = 0.0;
  Coefficients lowPass;
  Coefficients highPass;
  FilterState feedbackLowPass;
  FilterState feedbackHighPass;
  FilterState outputLowPass;
  FilterState outputHighPass;

  // Takes the sample rate (at least 1 Hz), recomputes both coefficient sets, clears the states.
  void Init(double rate);
  // Recomputes both coefficient sets from the stored frequencies, resonance and sample rate.
  void UpdateCoefficients();
  void ClearStates();

  // Feedback stage: the tone pass on the feedback-path states, times feedbackGain, through the
  // soft feedback limit. A non-finite product clears the four states and gives 0.
  double Feedback(double x);
  // Output stage: the tone pass on the output-path states, then the saturation drive. A non-finite
  // result clears the four states and gives 0.
  double Output(double x);

 private:
  double TonePass(double x, FilterState& low, FilterState& high) const;
};

// Bounds the feedback path without colouring it at ordinary levels: the identity up to a magnitude
// of 1 (full scale), then a tanh knee that approaches 2 and never reaches it. A loop gain above one
// (feedback gain above 0.5 with the pass band gain of 2) still makes the echoes grow, but they
// settle at this limit instead of growing without bound.
double SoftLimitFeedback(double x);

}  // namespace BK
