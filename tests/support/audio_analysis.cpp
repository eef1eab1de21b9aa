/*
 * Measures rendered float audio for tests: level, peaks, zero crossings, the magnitude at one
 * frequency, the strongest frequency in a band, and decay times. Every function taking begin and
 * end goes through EndOf, so an end of 0, or one past the buffer, means the buffer's end.
 * ToneMagnitude is the spectral probe the others reuse: PeakFrequency sweeps and refines it, and
 * PartialDecayTime compares it across two windows. DecayTime and DecayRate build on Rms over
 * windows.
 */
#include "tests/support/audio_analysis.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <complex>

namespace tolvane::test {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// For example, with 100 samples, an end of 0 or 150 both give 100.
size_t EndOf(const std::vector<float>& x, size_t end) { return end == 0 || end > x.size() ? x.size() : end; }
}  // namespace

double Rms(const float* x, size_t n) {
  // An empty span gives 0 instead of dividing by zero.
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(n));
}

double Rms(const std::vector<float>& x) { return Rms(x.data(), x.size()); }

double PeakAbs(const std::vector<float>& x) {
  double peak = 0.0;
  for (float v : x) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  return peak;
}

bool AllFinite(const std::vector<float>& x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

bool AllZero(const std::vector<float>& x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; });
}

long FirstAbove(const std::vector<float>& x, float threshold) {
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > threshold) return static_cast<long>(i);
  return -1;
}

long PeakIndex(const std::vector<float>& x, size_t begin, size_t end) {
  end = EndOf(x, end);
  long index = -1;
  // Starting below any magnitude takes the first sample even when it is 0, and the strict > keeps
  // the first on ties.
  float peak = -1.0f;
  for (size_t i = begin; i < end; ++i) {
    if (std::fabs(x[i]) > peak) {
      peak = std::fabs(x[i]);
      index = static_cast<long>(i);
    }
  }
  return index;
}

long SignChanges(const std::vector<float>& x, size_t begin, size_t end) {
  end = EndOf(x, end);
  long changes = 0;
  int sign = 0;
  for (size_t i = begin; i < end; ++i) {
    const int s = x[i] > 0.0f ? 1 : (x[i] < 0.0f ? -1 : 0);
    // Zeros are skipped, so 1, 0, -1 counts one change.
    if (s == 0) continue;
    if (sign != 0 && s != sign) ++changes;
    sign = s;
  }
  return changes;
}

double ZeroCrossingFrequency(const std::vector<float>& x, double sample_rate, size_t begin, size_t end) {
  end = EndOf(x, end);
  double first = -1.0, last = -1.0;
  int count = 0;
  for (size_t i = std::max<size_t>(begin, 1); i < end; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      // For example, x[i - 1] = -0.2 and x[i] = 0.6 put the crossing at i - 1 + 0.25.
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2) return 0.0;
  // A count of crossings spans count - 1 periods: 3 crossings spread over 100 samples at 48000 Hz
  // give 960 Hz.
  return sample_rate * (count - 1) / (last - first);
}

double ToneMagnitude(const std::vector<float>& x, double frequency, double sample_rate, size_t begin, size_t end) {
  end = EndOf(x, end);
  // This also keeps n - 1 in the window step from being 0.
  if (end <= begin + 1) return 0.0;
  const size_t n = end - begin;
  // Rotating phasors instead of a sin and cos per sample.
  const std::complex<double> step = std::polar(1.0, -kTwoPi * frequency / sample_rate);
  // One full turn over n - 1 steps makes 0.5 - 0.5 cos a Hann window, 0 at both ends and 1 in the
  // middle.
  const std::complex<double> window_step = std::polar(1.0, kTwoPi / static_cast<double>(n - 1));
  std::complex<double> phasor = 1.0, window_phasor = 1.0, sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double window = 0.5 - 0.5 * window_phasor.real();
    sum += static_cast<double>(x[begin + i]) * window * phasor;
    phasor *= step;
    window_phasor *= window_step;
  }
  const double re = sum.real(), im = sum.imag();
  // The Hann window halves the coherent gain: a sine of amplitude A gives A / 2.
  return std::sqrt(re * re + im * im) / (static_cast<double>(n) * 0.5);
}

double PeakFrequency(const std::vector<float>& x, double sample_rate, double lo, double hi, size_t begin, size_t end) {
  end = EndOf(x, end);
  const double n = static_cast<double>(end - begin);
  // The step is a quarter of a bin, but no finer than 4000 steps over the band. For example, 4800
  // samples at 48000 Hz give 2.5 Hz, unless the band is wider than 10000 Hz.
  const double step = std::max(sample_rate / n / 4.0, (hi - lo) / 4000.0);
  double best_f = lo, best_m = -1.0;
  for (double f = lo; f <= hi; f += step) {
    const double m = ToneMagnitude(x, f, sample_rate, begin, end);
    if (m > best_m) {
      best_m = m;
      best_f = f;
    }
  }
  // Refine around the coarse peak by golden-section search on the magnitude.
  double a = best_f - step, b = best_f + step;
  for (int k = 0; k < 40; ++k) {
    const double c = b - (b - a) * 0.618033988749895;
    const double d = a + (b - a) * 0.618033988749895;
    // If c is louder, the peak lies in [a, d]; otherwise it lies in [c, b]. Forty rounds shrink
    // the bracket by about 0.618^40, some 4e-9.
    if (ToneMagnitude(x, c, sample_rate, begin, end) > ToneMagnitude(x, d, sample_rate, begin, end))
      b = d;
    else
      a = c;
  }
  return 0.5 * (a + b);
}

double DecayTime(const std::vector<float>& x, double sample_rate, double db, size_t window, size_t start) {
  if (start + window > x.size()) return -1.0;
  const double reference = Rms(x.data() + start, window);
  if (reference <= 0.0) return -1.0;
  const double target = reference * std::pow(10.0, -db / 20.0);
  // Windows overlap by half, and the time is the window's centre measured from start: window 480
  // at i = start + 240 gives 0.01 s.
  for (size_t i = start; i + window <= x.size(); i += window / 2) {
    if (Rms(x.data() + i, window) < target) return static_cast<double>(i + window / 2 - start) / sample_rate;
  }
  return -1.0;
}

double DecayRate(const std::vector<float>& x, double sample_rate, size_t window, double range_db, size_t begin,
                 size_t end) {
  end = EndOf(x, end);
  if (window == 0) return 0.0;
  double first_db = 0.0;
  double sum_t = 0.0, sum_l = 0.0, sum_tt = 0.0, sum_tl = 0.0;
  int count = 0;
  for (size_t i = begin; i + window <= end; i += window) {
    const double rms = Rms(x.data() + i, window);
    // A silent window ends the fit before its level would be minus infinity.
    if (rms <= 0.0) break;
    const double level = 20.0 * std::log10(rms);
    if (count == 0) first_db = level;
    if (level < first_db - range_db) break;
    const double t = static_cast<double>(i - begin) / sample_rate;
    sum_t += t;
    sum_l += level;
    sum_tt += t * t;
    sum_tl += t * level;
    ++count;
  }
  if (count < 2) return 0.0;
  const double n = count;
  // This is the least-squares slope: levels of 0 and -6 dB at 0 and 0.01 s give -600 dB/s.
  return (n * sum_tl - sum_t * sum_l) / (n * sum_tt - sum_t * sum_t);
}

double PartialDecayTime(const std::vector<float>& x, double frequency, double sample_rate, size_t begin, size_t gap,
                        size_t window) {
  const double first = ToneMagnitude(x, frequency, sample_rate, begin, begin + window);
  const double second = ToneMagnitude(x, frequency, sample_rate, begin + gap, begin + gap + window);
  // Because the tests are negated, a NaN also lands in these cases.
  if (!(first > 0.0)) return 0.0;
  if (!(second < first)) return INFINITY;
  const double db_per_sample = 20.0 * std::log10(first / second) / static_cast<double>(gap);
  // For example, 6 dB lost over a gap of 4800 samples is 0.00125 dB per sample, so 60 dB takes
  // 48000 samples, which is 1 s at 48000 Hz. A silent second window makes the ratio infinite and
  // the result 0.
  return 60.0 / db_per_sample / sample_rate;
}

}  // namespace tolvane::test
