#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Read-only tables of the resonator engine. Tables that follow a formula are computed from it once,
// at static initialisation; the others are typed out as given.

namespace dsp {

extern const std::array<float, 256> lut_pitch_ratio_high;  // 2^((i - 128) / 12)
extern const std::array<float, 256> lut_pitch_ratio_low;   // 2^(i / 3072): one semitone in 256 steps

// 2^(x / 12). Exact to the table's resolution for -128 <= x < 128; arguments outside that domain
// (NaN included) are clamped into it, so no argument reads outside the tables. Inline: the models
// call it several times per chunk and string.
inline float SemitonesToRatio(float x) {
  // Largest float below 256, so that the integer part is at most 255.
  constexpr float kTop = 255.99998f;
  float j = x + 128.0f;
  if (!(j >= 0.0f)) j = 0.0f;  // negative or NaN
  if (j > kTop) j = kTop;
  const int i = static_cast<int>(j);  // j >= 0: truncation is the floor
  const int fraction = static_cast<int>((j - static_cast<float>(i)) * 256.0f);
  return lut_pitch_ratio_high[i] * lut_pitch_ratio_low[fraction];
}

// Linear interpolation in a table read at x * scale. The caller keeps x * scale inside the table.
inline float Interpolate(const float* table, float x, float scale) {
  const float j = x * scale;
  const int i = static_cast<int>(j);
  return table[i] + (table[i + 1] - table[i]) * (j - static_cast<float>(i));
}

template <std::size_t N>
inline float Interpolate(const std::array<float, N>& table, float x, float scale) {
  return Interpolate(table.data(), x, scale);
}

}  // namespace dsp

namespace reso {

extern const std::array<float, 5121> lut_sine;                   // sin(2 pi i / 4096): 1.25 cycles
extern const std::array<float, 257> lut_4_decades;               // 10^(4 i / 256): 1 to 10000
extern const std::array<float, 257> lut_svf_shift;               // 2 atan(2^(-i/12)) / (2 pi)
extern const std::array<float, 257> lut_stiffness;               // string dispersion versus brightness
extern const std::array<float, 257> lut_approx_svf_g;            // tan(pi 0.497 i / 256)
extern const std::array<float, 257> lut_approx_svf_r;            // 1 / (0.01 + 2 i / 256)
extern const std::array<float, 257> lut_approx_svf_h;            // 1 / (1 + g)^2
extern const std::array<float, 257> lut_approx_svf_gain;         // 1 / (1 + g)
extern const std::array<float, 129> lut_fm_frequency_quantizer;  // semitones, plateaus at musical ratios

extern const int32_t kPingPattern[8];

// Formant frequencies in Hz: 5 vowels x 3 formants.
extern const float formants[5][3];

// Oscillator mixes of the string synth: square and saw gains of oscillators 1, 2 and 3.
extern const float registrations[11][6];

// Semitone offsets of the sympathetic strings: [polyphony - 1][chord][string].
extern const float chords[4][11][8];

// Semitone offsets of the string synth's chord notes: [polyphony - 1][chord][note].
extern const float string_synth_chords[4][11][8];

}  // namespace reso
