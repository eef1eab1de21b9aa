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
  Float4 g[kMaxGroups], r[kMaxGroups], h[kMaxGroups];
  return ComputeFilters(g, r, h);
}

int32_t Resonator::ComputeFilters(Float4* g_lanes, Float4* r_lanes, Float4* h_lanes) {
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

  // Frequency p and q of every mode: a chain from mode to mode.
  float frequencies[kMaxModes];
  float qs[kMaxModes];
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
    frequencies[i] = p;
    qs[i] = q;

    stretch += stiffness;
    // Compressing stiffness dies away faster than stretching stiffness.
    stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
    q_loss += q_loss_rate * (1.0f - q_loss);
    harmonic += frequency_;
    q *= q_loss;
  }

  // (Lanes past the resolution are computed from zeros, then replaced below.)
  for (int32_t i = modes; i < kLanes * ((modes + kLanes - 1) / kLanes); ++i) frequencies[i] = qs[i] = 0.0f;

  // Their coefficients, four modes at a time. Two-term tan(pi p). A resonance of 1 + p q gives a
  // decay time constant of about q / pi samples whatever the mode's frequency, so q alone sets
  // how long each mode rings.
  const int32_t groups = (modes + kLanes - 1) / kLanes;
  for (int32_t group = 0; group < groups; ++group) {
    const float* f = frequencies + kLanes * group;
    const float* fq = qs + kLanes * group;
    const Float4 p = {f[0], f[1], f[2], f[3]};
    const Float4 mode_q = {fq[0], fq[1], fq[2], fq[3]};
    const Float4 g = TanPi<FrequencyApproximation::kTwoTerm>(p);
    const Float4 r = 1.0f / (1.0f + p * mode_q);
    g_lanes[group] = g;
    r_lanes[group] = r;
    h_lanes[group] = 1.0f / (1.0f + r * g + g * g);
  }
  for (int32_t group = 0; group < groups; ++group) {
    for (int lane = 0; lane < kLanes; ++lane) {
      StateVariableFilter& mode = modes_[kLanes * group + lane];
      if (kLanes * group + lane < modes) {
        mode.SetCoefficients(g_lanes[group][lane], r_lanes[group][lane], h_lanes[group][lane]);
      } else {
        // Past the resolution: the lanes keep the filter's own coefficients.
        g_lanes[group][lane] = mode.g();
        r_lanes[group][lane] = mode.r();
        h_lanes[group][lane] = mode.h();
      }
    }
  }
  return count;
}

void Resonator::Process(const float* in, float* out, float* aux, size_t n) {
  // The modes side by side, four to a lane group: group q holds modes 4q .. 4q + 3.
  Float4 g[kMaxGroups], r[kMaxGroups], h[kMaxGroups], s1[kMaxGroups], s2[kMaxGroups];
  const int32_t m = ComputeFilters(g, r, h);
  // Pairs of modes; an odd count also runs the mode just above it (parked at 0.49). The last
  // group may hold two modes that do not run; they are computed but neither heard nor kept.
  const int32_t modes = 2 * ((m + 1) / 2);
  const int32_t groups = (modes + kLanes - 1) / kLanes;
  for (int32_t q = 0; q < groups; ++q) {
    for (int lane = 0; lane < kLanes; ++lane) {
      s1[q][lane] = modes_[kLanes * q + lane].s1();
      s2[q][lane] = modes_[kLanes * q + lane].s2();
    }
  }
  ParameterRamp position(previous_position_, position_, static_cast<int>(n));
  // A position that holds still through the chunk (the usual case) gives every sample the same
  // amplitudes.
  const bool steady_position = position.increment() == 0.0f;
  const float first_position = position.value() + position.increment();

  // Input scaled down so that the high-Q band-passes stay in range.
  constexpr float kInputGain = 0.125f;

  for (size_t start = 0; start < n; start += kBlockSize) {
    const size_t count = std::min(kBlockSize, n - start);
    const size_t quads = (count + kLanes - 1) / kLanes;  // samples four at a time

    // Pick-up amplitudes, amplitudes[t][v] for mode t and samples 4v .. 4v + 3: one cosine across
    // the modes per sample, mode t getting 0.5 + 0.5 cos(2 pi t position).
    Float4 amplitudes[kMaxModes][kBlockSize / kLanes];
    // With a steady position every sample has the same amplitudes: only amplitudes[t][0] is set,
    // and read for every group of samples.
    const size_t amplitude_step = steady_position ? 0 : 1;
    if (steady_position) {
      RecursiveCosine pick_up;
      pick_up.Init(first_position);
      for (int32_t t = 0; t < modes; ++t) amplitudes[t][0] = Broadcast(pick_up.Next());
    } else {
      // The oscillators of four samples run side by side, and all six groups of samples step
      // together: six independent recurrences in flight. Samples past the block's end get a
      // silent oscillator.
      constexpr size_t kQuads = kBlockSize / kLanes;
      Float4 k[kQuads] = {}, y0[kQuads], y1[kQuads] = {};
      for (size_t j = 0; j < count; ++j) {
        RecursiveCosine pick_up;
        pick_up.Init(position.Next());
        k[j / kLanes][j % kLanes] = pick_up.k();
        y1[j / kLanes][j % kLanes] = pick_up.start_amplitude();
      }
      for (size_t v = 0; v < kQuads; ++v) y0[v] = Broadcast(0.5f);
      for (int32_t t = 0; t < modes; ++t) {
        for (size_t v = 0; v < kQuads; ++v) amplitudes[t][v] = RecursiveCosine::Next(k[v], y0[v], y1[v]);
      }
    }

    Float4 x[kBlockSize];
    for (size_t j = 0; j < count; ++j) x[j] = Broadcast(in[start + j] * kInputGain);

    // Sums over the modes in mode order, per sample, four samples to a lane group.
    Float4 out_sum[kBlockSize / kLanes] = {};
    Float4 aux_sum[kBlockSize / kLanes] = {};
    Float4 band_pass[kGroupsPerPass][kBlockSize];
    for (int32_t q = 0; q < groups; q += kGroupsPerPass) {
      const int32_t pass = std::min(kGroupsPerPass, groups - q);
      switch (pass) {
        case 8:
          RunModes<8>(x, g + q, r + q, h + q, s1 + q, s2 + q, band_pass, count);
          break;
        case 7:
          RunModes<7>(x, g + q, r + q, h + q, s1 + q, s2 + q, band_pass, count);
          break;
        case 6:
          RunModes<6>(x, g + q, r + q, h + q, s1 + q, s2 + q, band_pass, count);
          break;
        case 5:
          RunModes<5>(x, g + q, r + q, h + q, s1 + q, s2 + q, band_pass, count);
          break;
        case 4:
          RunModes<4>(x, g + q, r + q, h + q, s1 + q, s2 + q, band_pass, count);
          break;
        case 3:
          RunModes<3>(x, g + q, r + q, h + q, s1 + q, s2 + q, band_pass, count);
          break;
        case 2:
          RunModes<2>(x, g + q, r + q, h + q, s1 + q, s2 + q, band_pass, count);
          break;
        default:
          RunModes<1>(x, g + q, r + q, h + q, s1 + q, s2 + q, band_pass, count);
          break;
      }
      for (int32_t p = 0; p < pass; ++p) {
        const int32_t first = kLanes * (q + p);
        const bool four = modes - first >= kLanes;
        Float4* bp = band_pass[p];
        for (size_t j = count; j < kLanes * quads; ++j) bp[j] = Broadcast(0.0f);
        for (size_t v = 0; v < quads; ++v) {
          // Band-pass outputs of modes first .. first + 3 for samples 4v .. 4v + 3.
          Float4 m0 = bp[kLanes * v], m1 = bp[kLanes * v + 1], m2 = bp[kLanes * v + 2], m3 = bp[kLanes * v + 3];
          Transpose(m0, m1, m2, m3);
          const size_t a = v * amplitude_step;
          out_sum[v] += amplitudes[first][a] * m0;
          aux_sum[v] += amplitudes[first + 1][a] * m1;
          if (four) {
            out_sum[v] += amplitudes[first + 2][a] * m2;
            aux_sum[v] += amplitudes[first + 3][a] * m3;
          }
        }
      }
    }
    for (size_t j = 0; j < count; ++j) {
      out[start + j] = out_sum[j / kLanes][j % kLanes];
      aux[start + j] = aux_sum[j / kLanes][j % kLanes];
    }
  }

  for (int32_t q = 0; q < groups; ++q) {
    for (int lane = 0; lane < kLanes; ++lane) {
      if (kLanes * q + lane < modes) modes_[kLanes * q + lane].set_state(s1[q][lane], s2[q][lane]);
    }
  }
}

template <int kGroups>
void Resonator::RunModes(const Float4* x, const Float4* g, const Float4* r, const Float4* h, Float4* s1, Float4* s2,
                         Float4 (*band_pass)[kBlockSize], size_t n) {
  // Local copies of the states: independent filters side by side keep the pipeline full, and
  // locals cannot alias the output buffer.
  Float4 state1[kGroups], state2[kGroups];
  for (int q = 0; q < kGroups; ++q) {
    state1[q] = s1[q];
    state2[q] = s2[q];
  }
  for (size_t j = 0; j < n; ++j) {
    for (int q = 0; q < kGroups; ++q) {
      Float4 bp, lp;
      StateVariableFilter::Step(x[j], g[q], r[q], h[q], state1[q], state2[q], bp, lp);
      band_pass[q][j] = bp;
    }
  }
  for (int q = 0; q < kGroups; ++q) {
    s1[q] = state1[q];
    s2[q] = state2[q];
  }
}

}  // namespace reso
