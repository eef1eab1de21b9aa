#pragma once

#include <cstddef>
#include <vector>

// Measurements on rendered audio for the engine's tests.
namespace tolvane::test {

double Rms(const float* x, size_t n);
double Rms(const std::vector<float>& x);
double PeakAbs(const std::vector<float>& x);

bool AllFinite(const std::vector<float>& x);
bool AllZero(const std::vector<float>& x);

// Index of the first sample whose magnitude exceeds threshold, or -1.
long FirstAbove(const std::vector<float>& x, float threshold);

// Index of the sample with the largest magnitude (the first one on ties), or -1 when x is empty.
long PeakIndex(const std::vector<float>& x, size_t begin = 0, size_t end = 0);

// Number of sign changes (from negative to positive or back; zeros carry the previous sign).
long SignChanges(const std::vector<float>& x, size_t begin = 0, size_t end = 0);

// Frequency (Hz) estimated from rising zero crossings between begin and end, with linear
// interpolation of each crossing. Returns 0 with fewer than two crossings.
double ZeroCrossingFrequency(const std::vector<float>& x, double sample_rate, size_t begin = 0, size_t end = 0);

// Magnitude of the DFT of x at one frequency (Goertzel), normalised so that a sine of amplitude A
// gives about A / 2 (Hann window).
double ToneMagnitude(const std::vector<float>& x, double frequency, double sample_rate, size_t begin = 0,
                     size_t end = 0);

// Frequency (Hz) of the largest spectral peak between lo and hi, searched on a fine grid and
// refined by parabolic interpolation.
double PeakFrequency(const std::vector<float>& x, double sample_rate, double lo, double hi, size_t begin = 0,
                     size_t end = 0);

// Seconds until the RMS (in windows of `window` samples) first falls `db` below the RMS of the
// first window that follows `start`. Returns -1 when it never does.
double DecayTime(const std::vector<float>& x, double sample_rate, double db, size_t window = 480, size_t start = 0);

// Slope, in dB per second, of the least-squares line through the RMS levels (dB) of consecutive
// windows of `window` samples, starting at begin and stopping before the first window whose level
// is more than range_db below the first one (or at end). Negative for a decaying signal; 0 when
// fewer than two windows qualify.
double DecayRate(const std::vector<float>& x, double sample_rate, size_t window, double range_db, size_t begin = 0,
                 size_t end = 0);

// Seconds a partial at `frequency` takes to fall by 60 dB, from its magnitude (ToneMagnitude) in
// two windows of `window` samples, the first starting at `begin` and the second `gap` samples
// later. Exact for one exponentially decaying sinusoid; returns infinity when the partial does not
// fall, 0 when it is silent or vanishes.
double PartialDecayTime(const std::vector<float>& x, double frequency, double sample_rate, size_t begin, size_t gap,
                        size_t window);

}  // namespace tolvane::test
