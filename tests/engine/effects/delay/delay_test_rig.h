#pragma once

#include <numbers>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/effects/delay/bk_delay.h"

namespace delay_test {

// A delay set up as the plug-in's reset leaves it (filters on, "Tape" followers, the given mode),
// with the given free times and feedback, and its followers standing on their targets.
inline void Prepare(BK::BKDelay& delay, double rate, int mode, double leftMs, double rightMs, bool link = false,
                    double feedbackPercent = 0.0) {
  delay.Prepare(rate, 2.5);
  delay.SetFiltersOn(true);
  delay.SetTimeModeFade(false);
  delay.SetMode(mode);
  delay.SetLinkLR(link);
  delay.SetSync(false);
  delay.SetTimeLeftMs(leftMs);
  delay.SetTimeRightMs(rightMs);
  delay.SetFeedbackPercent(feedbackPercent);
  delay.SetTone(0.0);
  delay.SetSaturationPercent(0.0);
  delay.Reset();
}

struct Stereo {
  std::vector<double> left;
  std::vector<double> right;
};

// Runs the router over the input pair and returns the wet output.
inline Stereo Run(BK::BKDelay& delay, const std::vector<double>& inLeft, const std::vector<double>& inRight) {
  Stereo out;
  out.left.resize(inLeft.size());
  out.right.resize(inLeft.size());
  for (size_t i = 0; i < inLeft.size(); ++i) {
    const BK::DelayFrame wet = delay.Process(inLeft[i], inRight[i]);
    out.left[i] = wet.left;
    out.right[i] = wet.right;
  }
  return out;
}

inline std::vector<double> Impulse(size_t length, double height = 1.0) {
  std::vector<double> signal(length, 0.0);
  if (length > 0) signal[0] = height;
  return signal;
}

// Index of the largest magnitude within [begin, end).
inline size_t PeakIndex(const std::vector<double>& signal, size_t begin, size_t end) {
  size_t best = begin;
  for (size_t i = begin; i < end && i < signal.size(); ++i) {
    if (std::fabs(signal[i]) > std::fabs(signal[best])) best = i;
  }
  return best;
}

// Index of the first sample whose magnitude exceeds the threshold, or the length when none does.
inline size_t FirstAbove(const std::vector<double>& signal, double threshold, size_t begin = 0) {
  for (size_t i = begin; i < signal.size(); ++i) {
    if (std::fabs(signal[i]) > threshold) return i;
  }
  return signal.size();
}

inline double Rms(const std::vector<double>& signal, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += signal[i] * signal[i];
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

// Amplitude of the component at hz within [begin, end) (a whole number of cycles long).
inline double AmplitudeAt(const std::vector<double>& signal, double hz, double rate, size_t begin, size_t end) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  double re = 0.0;
  double im = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double phase = kTwoPi * hz * static_cast<double>(i) / rate;
    re += signal[i] * std::cos(phase);
    im += signal[i] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(end - begin);
}

inline std::vector<double> Sine(size_t length, double hz, double rate, double amplitude) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  std::vector<double> signal(length);
  for (size_t i = 0; i < length; ++i) signal[i] = amplitude * std::sin(kTwoPi * hz * static_cast<double>(i) / rate);
  return signal;
}

inline bool AllZero(const std::vector<double>& signal) {
  for (double x : signal) {
    if (x != 0.0) return false;
  }
  return true;
}

}  // namespace delay_test
