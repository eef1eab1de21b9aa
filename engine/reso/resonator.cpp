#include "engine/reso/resonator.h"

#include <algorithm>

#include "engine/reso/parameter_ramp.h"
#include "engine/reso/tables.h"

namespace reso {

namespace {

// Highest mode frequency, in cycles per sample; modes above it are parked there and not counted.
constexpr float kMaxModeFrequency = 0.49f;

// The largest float below 1: a 0..1 parameter read from a 257-entry table at scale 256 then
// never reaches past the last entry (a parameter of exactly 1 would read entry 257).
constexpr float kBelowOne = 0.99999994f;

// Reads a 257-entry table with a 0..1 parameter, clamped into the table.
float LookUp(const std::array<float, 257>& table, float x) {
  if (!(x > 0.0f)) x = 0.0f;  // also NaN
  if (x > kBelowOne) x = kBelowOne;
  return dsp::Interpolate(table, x, 256.0f);
}

// Pairs of modes whose filters run side by side in the sample loop (eight band-passes fill the
// pipeline without running out of registers). The tail of up to three pairs is dispatched below.
constexpr int kPairsPerGroup = 4;

}  // namespace

void Resonator::Init() {
  for (auto& mode : modes_) mode.Reset();
  frequency_ = 220.0f / 48000.0f;
  structure_ = 0.25f;
  brightness_ = 0.5f;
  position_ = 0.999f;
  previous_position_ = 0.0f;
  damping_ = 0.3f;
  resolution_ = kMaxModes;
}

int32_t Resonator::ComputeFilters() {
  float stiffness = LookUp(lut_stiffness, structure_);
  // Decay of the fundamental: q runs over four decades, 500 to 5 000 000 (about 3 ms to 33 s
  // time constant at 48000 Hz).
  float q = 500.0f * LookUp(lut_4_decades, damping_);

  // Brightness keeps the Q of the upper modes from falling; stiff (high structure) bodies lose
  // less of it, soft ones more, and the loss per mode grows with structure.
  const float soft = 1.0f - structure_;
  const float soft2 = soft * soft;
  const float a = soft2 * soft2 * soft2 * soft2;  // (1 - structure)^8
  const float b = brightness_ * (1.0f - 0.2f * a);
  float q_loss = 0.15f + 0.85f * b * (2.0f - b);
  const float q_loss_rate = 0.1f * structure_ * (2.0f - structure_);

  float harmonic = frequency_;
  float stretch = 1.0f;
  int32_t count = 0;
  const int32_t modes = std::min(resolution_, kMaxModes);
  for (int32_t i = 0; i < modes; ++i) {
    float p = stretch * harmonic;
    if (p >= kMaxModeFrequency) {
      p = kMaxModeFrequency;
    } else {
      count = i + 1;
    }
    // Two-term tan(pi p). A resonance of 1 + p q gives a decay time constant of about q / pi
    // samples whatever the mode's frequency, so q alone sets how long each mode rings.
    const float g = TanPi<FrequencyApproximation::kTwoTerm>(p);
    const float r = 1.0f / (1.0f + p * q);
    const float h = 1.0f / (1.0f + r * g + g * g);
    modes_[i].SetCoefficients(g, r, h);

    stretch += stiffness;
    // Compressing stiffness dies away faster than stretching stiffness.
    stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
    q_loss += q_loss_rate * (1.0f - q_loss);
    harmonic += frequency_;
    q *= q_loss;
  }
  return count;
}

void Resonator::Process(const float* in, float* out, float* aux, size_t n) {
  const int32_t m = ComputeFilters();
  // Pairs of modes; an odd count also runs the mode just above it (parked at 0.49).
  const int32_t pairs = (m + 1) / 2;
  ParameterRamp position(previous_position_, position_, static_cast<int>(n));

  // Input scaled down so that the high-Q band-passes stay in range.
  constexpr float kInputGain = 0.125f;

  RecursiveCosine pick_ups[kBlockSize];
  float x[kBlockSize];
  for (size_t start = 0; start < n; start += kBlockSize) {
    const size_t count = std::min(kBlockSize, n - start);
    float* o = out + start;
    float* a = aux + start;
    for (size_t j = 0; j < count; ++j) {
      // One cosine across the modes per sample: mode i gets 0.5 + 0.5 cos(2 pi i position).
      pick_ups[j].Init(position.Next());
      x[j] = in[start + j] * kInputGain;
      o[j] = 0.0f;
      a[j] = 0.0f;
    }
    int32_t pair = 0;
    for (; pair + kPairsPerGroup <= pairs; pair += kPairsPerGroup)
      ProcessModes<kPairsPerGroup>(2 * pair, x, pick_ups, o, a, count);
    switch (pairs - pair) {
      case 3: ProcessModes<3>(2 * pair, x, pick_ups, o, a, count); break;
      case 2: ProcessModes<2>(2 * pair, x, pick_ups, o, a, count); break;
      case 1: ProcessModes<1>(2 * pair, x, pick_ups, o, a, count); break;
      default: break;
    }
  }
}

template <int kPairs>
void Resonator::ProcessModes(int32_t first, const float* x, RecursiveCosine* pick_ups, float* out, float* aux,
                             size_t n) {
  constexpr int kModes = 2 * kPairs;
  float amplitudes[kModes][kBlockSize];
  for (size_t j = 0; j < n; ++j)
    for (int t = 0; t < kModes; ++t) amplitudes[t][j] = pick_ups[j].Next();

  // Local copies: independent filters side by side keep the pipeline full, and locals cannot
  // alias the output buffers.
  StateVariableFilter filters[kModes];
  for (int t = 0; t < kModes; ++t) filters[t] = modes_[first + t];
  for (size_t j = 0; j < n; ++j) {
    float o = out[j];
    float a = aux[j];
    for (int t = 0; t < kModes; t += 2) {
      o += amplitudes[t][j] * filters[t].ProcessBandPass(x[j]);
      a += amplitudes[t + 1][j] * filters[t + 1].ProcessBandPass(x[j]);
    }
    out[j] = o;
    aux[j] = a;
  }
  for (int t = 0; t < kModes; ++t) modes_[first + t] = filters[t];
}

}  // namespace reso
