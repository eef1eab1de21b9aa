/*
 * Builds the resonator engine's read-only look-up tables, most of them at static initialisation.
 * The template Tabulate evaluates a formula in double precision at each integer index and stores
 * it as float. The FM quantizer, ping pattern, formants, registrations and chord offsets are
 * written out as literals. Because the computed tables are filled by dynamic initialisers, code
 * running during another file's static initialisation cannot count on them being filled yet.
 */
#include "engine/reso/tables.h"

#include <numbers>
#include <cmath>

namespace {

// The rule sees the index as a double, so it works in double precision before the single narrowing
// to float.
template <size_t N, typename Rule>
std::array<float, N> Tabulate(Rule rule) {
  std::array<float, N> table{};
  for (size_t i = 0; i < N; ++i) table[i] = static_cast<float>(rule(static_cast<double>(i)));
  return table;
}

// The 0.497 keeps the tangent's argument below pi/2 even at the extra index 256, where it gives
// about 106 rather than overflowing.
double ApproxSvfG(double i) { return std::tan(std::numbers::pi * 0.497 * i / 256.0); }

// A piecewise curve over x = i / 256: a small negative stretch, a flat zero, an exponential rise,
// then a cosine ease.
double Stiffness(double i) {
  // Pins indices 255 and 256 to exactly 2. The cosine branch would give about 1.9998 at 255.
  if (i >= 255.0) return 2.0;
  const double x = i / 256.0;
  // Linear from -0.0625 at x = 0 up to 0 at x = 0.25.
  if (x < 0.25) return -0.25 * (0.25 - x);
  if (x < 0.3) return 0.0;
  if (x < 0.9) {
    const double y = (x - 0.3) / 0.6;
    // Runs from 0 at y = 0 to 0.01 * 10^2.005 - 0.01, about 1.0016, as y nears 1.
    return 0.01 * std::pow(10.0, 2.005 * y) - 0.01;
  }
  const double z = (x - 0.9) / 0.1;
  // At z = 0 this gives 1.5 - 0.5 = 1, and it climbs towards 2 as z nears 1.
  return 1.5 - std::cos(std::numbers::pi * z * z) / 2.0;
}

}  // namespace

namespace dsp {

// Index 128 gives ratio 1 and index 140 gives 2, one octave up.
const std::array<float, 256> lut_pitch_ratio_high =
    Tabulate<256>([](double i) { return std::pow(2.0, (i - 128.0) / 12.0); });
// Spans one semitone in 256 steps. Index 255 stops just short of 2^(1/12), which the next
// high-table entry supplies.
const std::array<float, 256> lut_pitch_ratio_low = Tabulate<256>([](double i) { return std::pow(2.0, i / 3072.0); });

}  // namespace dsp

namespace reso {

// 4096 entries make one cycle. The extra 1024, a quarter cycle, let a reader take the cosine at
// index + 1024 without wrapping.
const std::array<float, 5121> lut_sine =
    Tabulate<5121>([](double i) { return std::sin(2.0 * std::numbers::pi * i / 4096.0); });
// Index 64 gives 10 and index 256 gives 10000.
const std::array<float, 257> lut_4_decades = Tabulate<257>([](double i) { return std::pow(10.0, 4.0 * i / 256.0); });
// Index 0 gives 2 atan(1) / (2 pi) = 0.25, and index 12 gives atan(0.5) / pi, about 0.148.
const std::array<float, 257> lut_svf_shift =
    Tabulate<257>([](double i) { return 2.0 * std::atan(std::pow(2.0, -i / 12.0)) / (2.0 * std::numbers::pi); });
// The 257 entries cover the steps 0 to 256, so an interpolation at the last step still has a right
// neighbour.
const std::array<float, 257> lut_stiffness = Tabulate<257>(Stiffness);
const std::array<float, 257> lut_approx_svf_g = Tabulate<257>(ApproxSvfG);
// The 0.01 keeps index 0 finite at 100. Index 256 gives 1 / 2.01, about 0.4975.
const std::array<float, 257> lut_approx_svf_r = Tabulate<257>([](double i) { return 1.0 / (0.01 + 2.0 * i / 256.0); });
// Evaluates the same g as lut_approx_svf_g at each index and squares 1 + g.
const std::array<float, 257> lut_approx_svf_h =
    Tabulate<257>([](double i) { return 1.0 / ((1.0 + ApproxSvfG(i)) * (1.0 + ApproxSvfG(i))); });
// Index 0 gives 1, since g is 0 there.
const std::array<float, 257> lut_approx_svf_gain = Tabulate<257>([](double i) { return 1.0 / (1.0 + ApproxSvfG(i)); });

const std::array<float, 129> lut_fm_frequency_quantizer = {
    -12,      -12,      -12,      -11.84f,  -11.84f,  -11.84f,  -11.11f,  -10.38f,  -9.65f,   -8.92f,   -8.19f,
    -7.46f,   -6.73f,   -6,       -6,       -6,       -5.5455f, -5.091f,  -4.6365f, -4.182f,  -4.182f,  -4.182f,
    -3.6593f, -3.1365f, -2.6138f, -2.091f,  -1.5683f, -1.0455f, -0.5228f, 0,        0,        0,        0.16f,
    0.16f,    0.16f,    0.89f,    1.62f,    2.35f,    3.08f,    3.81f,    4.54f,    5.27f,    6,        6,
    6,        6.4545f,  6.909f,   7.3635f,  7.818f,   7.818f,   7.818f,   8.2855f,  8.7531f,  9.2207f,  9.6883f,
    9.6883f,  9.6883f,  10.2662f, 10.8441f, 11.4221f, 12,       12,       12,       12.16f,   12.16f,   12.16f,
    12.6298f, 13.0996f, 13.5693f, 14.0391f, 14.0391f, 14.0391f, 14.9076f, 15.7761f, 16.6447f, 17.5132f, 17.5132f,
    17.5132f, 18,       18,       18,       18.5098f, 19.0196f, 19.0196f, 19.0196f, 19.818f,  19.818f,  19.818f,
    20.6639f, 21.5098f, 21.5098f, 21.5098f, 22.1323f, 22.7549f, 23.3774f, 24,       24,       24,       24.5098f,
    25.0196f, 25.0196f, 25.0196f, 25.474f,  25.9285f, 26.383f,  26.8375f, 26.8375f, 26.8375f, 27.3503f, 27.8631f,
    27.8631f, 27.8631f, 28.3974f, 28.9316f, 29.4658f, 30,       30,       30,       30.75f,   31.5f,    32.25f,
    33,       33.75f,   34.5f,    35.25f,   36,       36,       36,       36,
};

const int32_t kPingPattern[8] = {1, 0, 2, 1, 0, 2, 1, 0};

const float formants[5][3] = {
    {700, 1100, 2400}, {500, 1300, 1700}, {400, 2000, 2500}, {600, 800, 2400}, {300, 900, 2200},
};

const float registrations[11][6] = {
    {1, 0, 0, 0, 0, 0},    {1, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 0.1f, 0, 0, 1, 0},
    {1, 0.5f, 1, 0, 1, 0}, {1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 0}, {0, 0.5f, 1, 0, 1, 0},
    {0, 0, 1, 0, 1, 0},    {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1},
};

// Unused tails of the narrower rows are zero.
const float chords[4][11][8] = {
    {
        {-12, -0.01f, 0, 0.01f, 0.02f, 11.98f, 11.99f, 12},
        {-12, -5, 0, 6.99f, 7, 11.99f, 12, 19},
        {-12, -5, 0, 5, 7, 11.99f, 12, 17},
        {-12, -5, 0, 3, 7, 3.01f, 12, 19},
        {-12, -5, 0, 3, 7, 3.01f, 10, 19},
        {-12, -5, 0, 3, 14, 3.01f, 10, 19},
        {-12, -5, 0, 3, 7, 3.01f, 10, 17},
        {-12, -5, 0, 2, 7, 9, 16, 19},
        {-12, -5, 0, 4, 7, 11, 14, 19},
        {-12, -5, 0, 4, 7, 11, 10.99f, 19},
        {-12, -5, 0, 4, 7, 11.99f, 12, 19},
    },
    {
        {-12, 0, 0.01f, 12},
        {-12, 6.99f, 7, 12},
        {-12, 5, 7, 12},
        {-12, 3, 11.99f, 12},
        {-12, 3, 10, 12},
        {-12, 3, 10, 14},
        {-12, 3, 10, 17},
        {-12, 2, 9, 16},
        {-12, 4, 11, 14},
        {-12, 4, 7, 11},
        {-12, 4, 7, 12},
    },
    // Polyphony 3 is never used; it repeats the pairs of polyphony 4.
    {
        {0, -12},
        {0, 2},
        {0, 3},
        {0, 4},
        {0, 5},
        {0, 7},
        {0, 9},
        {0, 10},
        {0, 11},
        {0, 12},
        {-12, 12},
    },
    {
        {0, -12},
        {0, 2},
        {0, 3},
        {0, 4},
        {0, 5},
        {0, 7},
        {0, 9},
        {0, 10},
        {0, 11},
        {0, 12},
        {-12, 12},
    },
};

// Polyphony 3 is never used and stays zero, as do the unused tails of the narrower rows.
const float string_synth_chords[4][11][8] = {
    {
        {-12, -0.01f, 0, 0.01f, 0.02f, 11.99f, 12, 24},
        {-12, -5.01f, -5, 0, 7, 12, 19, 24},
        {-12, -5, 0, 5, 7, 12, 17, 24},
        {-12, -5, 0, 0.01f, 3, 12, 19, 24},
        {-12, -5.01f, -5, 0, 3, 10, 19, 24},
        {-12, -5, 0, 3, 10, 14, 19, 24},
        {-12, -5.01f, -5, 0, 3, 10, 17, 24},
        {-12, -5, 0, 2, 9, 16, 19, 24},
        {-12, -5, 0, 4, 11, 14, 19, 24},
        {-12, -5, 0, 4, 7, 11, 19, 24},
        {-12, -5, 0, 4, 7, 12, 19, 24},
    },
    {
        {-12, -0.01f, 0, 0.01f, 12, 12.01f},
        {-12, -5.01f, -5, 0, 7, 12},
        {-12, -5, 0, 5, 7, 12},
        {-12, -5, 0, 0.01f, 3, 12},
        {-12, -5.01f, -5, 0, 3, 10},
        {-12, -5, 0, 3, 10, 14},
        {-12, -5, 0, 3, 10, 17},
        {-12, -5, 0, 2, 9, 16},
        {-12, -5, 0, 4, 11, 14},
        {-12, -5, 0, 4, 7, 11},
        {-12, -5, 0, 4, 7, 12},
    },
    {},
    {
        {0, 0.01f, 12},
        {0, 7, 12},
        {5, 7, 12},
        {0, 3, 12},
        {0, 3, 10},
        {3, 10, 14},
        {3, 10, 17},
        {2, 9, 16},
        {4, 11, 14},
        {4, 7, 11},
        {4, 7, 12},
    },
};

}  // namespace reso
