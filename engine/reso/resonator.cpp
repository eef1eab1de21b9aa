#include "engine/reso/resonator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/base/rest_gate.h"
#include "engine/reso/parameter_ramp.h"
#include "engine/reso/tables.h"

namespace reso {

namespace {

// BK::LetGoBelowFloor of four modes' state pairs at once: what died away ends at exact zero (see
// Resonator::MayRest).
inline void LetGoBelowFloor(Float4& s1, Float4& s2) {
  const Float4 floor = Broadcast(BK::kStateFloor);
  const auto magnitude = [](Float4 x) { return std::bit_cast<Float4>(std::bit_cast<Int4>(x) & INT32_MAX); };
  const Int4 gone = (magnitude(s1) < floor) & (magnitude(s2) < floor);
  s1 = std::bit_cast<Float4>(std::bit_cast<Int4>(s1) & ~gone);
  s2 = std::bit_cast<Float4>(std::bit_cast<Int4>(s2) & ~gone);
}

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

// Groups in the next pass when `groups` remain for `passes` passes: the remainder spread evenly.
int32_t PassSize(int32_t groups, int32_t passes) { return (groups + passes - 1) / passes; }

// The first n samples of a block's sums (sample j is float j of them) into out and aux; a whole
// block of kWhole at a constant size, which the compiler turns into a few vector moves.
template <size_t kWhole>
void CopySums(const Float4* out_sum, const Float4* aux_sum, float* out, float* aux, size_t n) {
  if (n == kWhole) {
    std::memcpy(out, out_sum, kWhole * sizeof(float));
    std::memcpy(aux, aux_sum, kWhole * sizeof(float));
  } else {
    std::memcpy(out, out_sum, n * sizeof(float));
    std::memcpy(aux, aux_sum, n * sizeof(float));
  }
}

}  // namespace

void Resonator::Init() {
  for (auto& mode : modes_) mode.Reset();
  run_modes_ = 0;
  frequency_ = 220.0f / 48000.0f;
  structure_ = 0.25f;
  brightness_ = 0.5f;
  position_ = 0.999f;
  previous_position_ = 0.0f;
  damping_ = 0.3f;
  resolution_ = kMaxModes;
  filters_valid_ = false;
  weights_modes_ = -1;
}

bool Resonator::TakeFilterSettings() {
  const FilterSettings settings = {std::bit_cast<uint32_t>(frequency_), std::bit_cast<uint32_t>(structure_),
                                   std::bit_cast<uint32_t>(brightness_), std::bit_cast<uint32_t>(damping_),
                                   resolution_};
  if (filters_valid_ && settings == filter_settings_) return false;
  filter_settings_ = settings;
  filters_valid_ = true;
  return true;
}

void Resonator::UpdateFilters() {
  if (!TakeFilterSettings()) return;
  Resonator* const self = this;
  ComputeModeCoefficients(&self, 1);
}

void Resonator::UpdateFilters(Resonator* const* voices, size_t count) {
  Resonator* changed[kMaxVoices];
  size_t n = 0;
  for (size_t v = 0; v < count; ++v) {
    if (voices[v]->TakeFilterSettings()) changed[n++] = voices[v];
  }
  if (n > 0) ComputeModeCoefficients(changed, n);
}

void Resonator::ComputeModeCoefficients(Resonator* const* voices, size_t count) {
  static_assert(kMaxVoices <= kLanes);
  // The chain from mode to mode runs for all voices at once, voice v in lane v (lanes past the
  // voices repeat the first): each step waits on the one before, so one voice alone would leave
  // the float units idle.
  Float4 frequency, structure, brightness, stiffness, q;
  int32_t modes[kLanes];
  int32_t most_modes = 0;
  for (int lane = 0; lane < kLanes; ++lane) {
    const Resonator& voice = *voices[static_cast<size_t>(lane) < count ? lane : 0];
    frequency[lane] = voice.frequency_;
    structure[lane] = voice.structure_;
    brightness[lane] = voice.brightness_;
    stiffness[lane] = LookUp(lut_stiffness, voice.structure_);
    q[lane] = LookUp(lut_4_decades, voice.damping_);
    modes[lane] = std::min(voice.resolution_, kMaxModes);
    most_modes = std::max(most_modes, modes[lane]);
  }
  // Decay of the fundamental: q runs over four decades, 500 to 5 000 000 (about 3 ms to 33 s
  // time constant at 48000 Hz).
  q = 500.0f * q;

  // Brightness keeps the Q of the upper modes from falling; stiff (high structure) bodies lose
  // less of it, soft ones more, and the loss per mode grows with structure.
  const Float4 soft = 1.0f - structure;
  const Float4 soft2 = soft * soft;
  const Float4 a = soft2 * soft2 * soft2 * soft2;  // (1 - structure)^8
  const Float4 b = brightness * (1.0f - 0.2f * a);
  Float4 q_loss = 0.15f + 0.85f * b * (2.0f - b);
  const Float4 q_loss_rate = 0.1f * structure * (2.0f - structure);

  // Frequency p and q of every mode: a chain from mode to mode.
  Float4 frequencies[kMaxModes];
  Float4 qs[kMaxModes];
  Float4 harmonic = frequency;
  Float4 stretch = Broadcast(1.0f);
  const Int4 mode_count = {modes[0], modes[1], modes[2], modes[3]};
  Int4 sounding = {0, 0, 0, 0};
  for (int32_t i = 0; i < most_modes; ++i) {
    Float4 p = stretch * harmonic;
    const Int4 parked = p >= kMaxModeFrequency;
    p = parked ? Broadcast(kMaxModeFrequency) : p;
    const Int4 mode = {i, i, i, i};
    sounding = parked || mode >= mode_count ? sounding : mode + 1;
    frequencies[i] = p;
    qs[i] = q;

    stretch += stiffness;
    // Compressing stiffness dies away faster than stretching stiffness.
    stiffness *= stiffness < 0.0f ? Broadcast(0.93f) : Broadcast(0.98f);
    q_loss += q_loss_rate * (1.0f - q_loss);
    harmonic += frequency;
    q *= q_loss;
  }

  // Voice by voice, four modes to a lane group: the transposes of the chain's groups of four
  // modes. (Lanes past a voice's modes hold other values, which SetModeCoefficients replaces;
  // those past every voice's are zeros.)
  const int32_t most_groups = (most_modes + kLanes - 1) / kLanes;
  for (int32_t i = most_modes; i < kLanes * most_groups; ++i) frequencies[i] = qs[i] = Broadcast(0.0f);
  Float4 voice_frequencies[kLanes][kMaxGroups], voice_qs[kLanes][kMaxGroups];
  for (int32_t group = 0; group < most_groups; ++group) {
    const Float4* f = frequencies + kLanes * group;
    const Float4* fq = qs + kLanes * group;
    Float4 f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3];
    Float4 q0 = fq[0], q1 = fq[1], q2 = fq[2], q3 = fq[3];
    Transpose(f0, f1, f2, f3);
    Transpose(q0, q1, q2, q3);
    voice_frequencies[0][group] = f0;
    voice_frequencies[1][group] = f1;
    voice_frequencies[2][group] = f2;
    voice_frequencies[3][group] = f3;
    voice_qs[0][group] = q0;
    voice_qs[1][group] = q1;
    voice_qs[2][group] = q2;
    voice_qs[3][group] = q3;
  }
  for (size_t v = 0; v < count; ++v) {
    voices[v]->SetModeCoefficients(voice_frequencies[v], voice_qs[v], modes[v], sounding[v]);
  }
}

void Resonator::SetModeCoefficients(const Float4* frequencies, const Float4* qs, int32_t modes, int32_t sounding) {
  // Their coefficients, four modes at a time. Two-term tan(pi p). A resonance of 1 + p q gives a
  // decay time constant of about q / pi samples whatever the mode's frequency, so q alone sets
  // how long each mode rings.
  const int32_t groups = (modes + kLanes - 1) / kLanes;
  for (int32_t group = 0; group < groups; ++group) {
    const Float4 p = frequencies[group];
    const Float4 mode_q = qs[group];
    const Float4 g = TanPi<FrequencyApproximation::kTwoTerm>(p);
    const Float4 r = 1.0f / (1.0f + p * mode_q);
    g_[group] = g;
    r_[group] = r;
    h_[group] = 1.0f / (1.0f + r * g + g * g);
  }
  // Past the resolution the lanes keep the filters' own coefficients. (The filters get the lanes'
  // coefficients only when the resolution changes, see set_resolution.)
  for (int32_t i = modes; i < kLanes * groups; ++i) {
    const StateVariableFilter& mode = modes_[i];
    g_[i / kLanes][i % kLanes] = mode.g();
    r_[i / kLanes][i % kLanes] = mode.r();
    h_[i / kLanes][i % kLanes] = mode.h();
  }
  sounding_modes_ = sounding;
}

void Resonator::set_resolution(int32_t resolution) {
  resolution = std::clamp(resolution, 0, kMaxModes);
  if (resolution == resolution_) return;
  // The modes below the old resolution take the coefficients they last had in the lanes: those
  // past the new resolution keep them.
  if (filters_valid_) {
    for (int32_t i = 0; i < std::min(resolution_, kMaxModes); ++i) {
      modes_[i].SetCoefficients(g_[i / kLanes][i % kLanes], r_[i / kLanes][i % kLanes], h_[i / kLanes][i % kLanes]);
    }
  }
  resolution_ = resolution;
}

void Resonator::UpdateWeights(float position, int32_t modes) {
  if (std::bit_cast<uint32_t>(position) == weights_position_ && modes == weights_modes_) return;
  weights_position_ = std::bit_cast<uint32_t>(position);
  weights_modes_ = modes;
  RecursiveCosine pick_up;
  pick_up.Init(position);
  const int32_t groups = (modes + kLanes - 1) / kLanes;
  for (int32_t t = 0; t < kLanes * groups; ++t) weights_[t / kLanes][t % kLanes] = t < modes ? pick_up.Next() : 0.0f;
}

void Resonator::Process(Resonator* const* voices, size_t count, const float* const* in, float* const* out,
                        float* const* aux, size_t n) {
  // Together only while every pick-up position holds still (the usual case: the part moves them
  // all alike); otherwise voice by voice.
  bool steady = n > 0 && count <= kMaxVoices;
  for (size_t v = 0; v < count && steady; ++v) {
    const Resonator& r = *voices[v];
    steady = (r.position_ - r.previous_position_) / static_cast<float>(n) == 0.0f;
  }
  if (!steady) {
    for (size_t v = 0; v < count; ++v) voices[v]->Process(in[v], out[v], aux[v], n);
    return;
  }

  // The lane groups of all voices in one row: group q belongs to voice voice_of[q] and holds its
  // modes first_mode[q] .. first_mode[q] + 3.
  constexpr int32_t kMaxAll = kMaxVoices * kMaxGroups;
  Float4 g[kMaxAll], r[kMaxAll], h[kMaxAll], w[kMaxAll], s1[kMaxAll], s2[kMaxAll];
  const Float4* inputs[kMaxAll];
  int32_t voice_of[kMaxAll], first_mode[kMaxAll];
  int32_t modes[kMaxVoices];
  Float4 x[kMaxVoices][kBlockSize];
  int32_t groups = 0;
  UpdateFilters(voices, count);
  for (size_t v = 0; v < count; ++v) {
    Resonator& voice = *voices[v];
    modes[v] = 2 * ((voice.sounding_modes_ + 1) / 2);
    voice.LetGoStoppedModes(modes[v]);
    // As ParameterRamp leaves it: the first sample's position, then the target stored.
    const float first_position =
        voice.previous_position_ + (voice.position_ - voice.previous_position_) / static_cast<float>(n);
    voice.previous_position_ = voice.position_;
    voice.UpdateWeights(first_position, modes[v]);
    for (int32_t q = 0; q < (modes[v] + kLanes - 1) / kLanes; ++q, ++groups) {
      g[groups] = voice.g_[q];
      r[groups] = voice.r_[q];
      h[groups] = voice.h_[q];
      w[groups] = voice.weights_[q];
      for (int lane = 0; lane < kLanes; ++lane) {
        s1[groups][lane] = voice.modes_[kLanes * q + lane].s1();
        s2[groups][lane] = voice.modes_[kLanes * q + lane].s2();
      }
      inputs[groups] = x[v];
      voice_of[groups] = static_cast<int32_t>(v);
      first_mode[groups] = kLanes * q;
    }
  }

  constexpr float kInputGain = 0.125f;
  const BK::VectorWidth width = BK::ActiveVectorWidth();
  for (size_t start = 0; start < n; start += kBlockSize) {
    const size_t block = std::min(kBlockSize, n - start);
    const size_t quads = (block + kLanes - 1) / kLanes;
    for (size_t v = 0; v < count; ++v) {
      for (size_t j = 0; j < block; ++j) x[v][j] = Broadcast(in[v][start + j] * kInputGain);
    }
    // Sums over the modes from 0, each voice's first group starting them.
    Float4 out_sum[kMaxVoices][kBlockSize / kLanes];
    Float4 aux_sum[kMaxVoices][kBlockSize / kLanes];
    Float4 band_pass[kWideGroupsPerPass][kBlockSize];
    const int32_t per_pass = GroupsPerPass(width);
    const int32_t passes = (groups + per_pass - 1) / per_pass;
    for (int32_t q = 0, done = 0; q < groups; q += PassSize(groups - q, passes - done), ++done) {
      const int32_t pass = PassSize(groups - q, passes - done);
      RunPass<true>(width, pass, inputs + q, g + q, r + q, h + q, w + q, s1 + q, s2 + q, band_pass, block);
      for (int32_t p = 0; p < pass; ++p) {
        const int32_t v = voice_of[q + p];
        const bool four = modes[v] - first_mode[q + p] >= kLanes;
        const bool first = first_mode[q + p] == 0;
        Float4* bp = band_pass[p];
        for (size_t j = block; j < kLanes * quads; ++j) bp[j] = Broadcast(0.0f);
        for (size_t u = 0; u < quads; ++u) {
          Float4 m0 = bp[kLanes * u], m1 = bp[kLanes * u + 1], m2 = bp[kLanes * u + 2], m3 = bp[kLanes * u + 3];
          Transpose(m0, m1, m2, m3);
          if (first) out_sum[v][u] = aux_sum[v][u] = Broadcast(0.0f);
          out_sum[v][u] += m0;
          aux_sum[v][u] += m1;
          if (four) {
            out_sum[v][u] += m2;
            aux_sum[v][u] += m3;
          }
        }
      }
    }
    for (size_t v = 0; v < count; ++v) {
      if (modes[v] == 0) {
        std::fill(out[v] + start, out[v] + start + block, 0.0f);
        std::fill(aux[v] + start, aux[v] + start + block, 0.0f);
      } else {
        CopySums<kBlockSize>(out_sum[v], aux_sum[v], out[v] + start, aux[v] + start, block);
      }
    }
  }

  for (int32_t q = 0; q < groups; ++q) {
    LetGoBelowFloor(s1[q], s2[q]);
    Resonator& voice = *voices[voice_of[q]];
    for (int lane = 0; lane < kLanes; ++lane) {
      const int32_t mode = first_mode[q] + lane;
      if (mode < modes[voice_of[q]]) voice.modes_[mode].set_state(s1[q][lane], s2[q][lane]);
    }
  }
}

void Resonator::Process(const float* in, float* out, float* aux, size_t n) {
  UpdateFilters();
  // Pairs of modes; an odd count also runs the mode just above it (parked at 0.49). The last
  // group may hold two modes that do not run; they are computed but neither heard nor kept.
  const int32_t modes = 2 * ((sounding_modes_ + 1) / 2);
  LetGoStoppedModes(modes);
  const int32_t groups = (modes + kLanes - 1) / kLanes;
  const BK::VectorWidth width = BK::ActiveVectorWidth();
  // The modes side by side, four to a lane group: group q holds modes 4q .. 4q + 3.
  Float4 s1[kMaxGroups], s2[kMaxGroups];
  for (int32_t q = 0; q < groups; ++q) {
    for (int lane = 0; lane < kLanes; ++lane) {
      s1[q][lane] = modes_[kLanes * q + lane].s1();
      s2[q][lane] = modes_[kLanes * q + lane].s2();
    }
  }
  ParameterRamp position(previous_position_, position_, static_cast<int>(n));
  // A position that holds still through the chunk (the usual case) gives every sample the same
  // amplitudes: then the sample loop weights each mode's output as it goes.
  const bool steady_position = position.increment() == 0.0f;
  const float first_position = position.value() + position.increment();

  // Pick-up amplitudes of the modes, one cosine across the modes, mode t getting
  // 0.5 + 0.5 cos(2 pi t position). Held still: weights_[q] for the modes of group q, kept
  // from the last chunk while the position and the modes stay.
  if (steady_position) UpdateWeights(first_position, modes);

  // Input scaled down so that the high-Q band-passes stay in range.
  constexpr float kInputGain = 0.125f;

  for (size_t start = 0; start < n; start += kBlockSize) {
    const size_t count = std::min(kBlockSize, n - start);
    const size_t quads = (count + kLanes - 1) / kLanes;  // samples four at a time

    // Moving, amplitudes[t][v] for mode t and samples 4v .. 4v + 3. The oscillators of four
    // samples run side by side, and all six groups of samples step together: six independent
    // recurrences in flight. Samples past the block's end get a silent oscillator.
    Float4 amplitudes[kMaxModes][kBlockSize / kLanes];
    if (!steady_position) {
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
    const Float4* inputs[kMaxGroups];  // every group hears the same input
    for (int32_t q = 0; q < groups; ++q) inputs[q] = x;

    // Sums over the modes in mode order, per sample, four samples to a lane group.
    Float4 out_sum[kBlockSize / kLanes];
    Float4 aux_sum[kBlockSize / kLanes];
    if (groups == 0) {
      for (size_t v = 0; v < quads; ++v) out_sum[v] = aux_sum[v] = Broadcast(0.0f);
    }
    Float4 band_pass[kWideGroupsPerPass][kBlockSize];
    // The groups split into passes of at most GroupsPerPass, as even as possible (7 groups run as
    // 4 + 3, not 5 + 2): a short pass would leave the units waiting on its recurrences.
    const int32_t per_pass = GroupsPerPass(width);
    const int32_t passes = (groups + per_pass - 1) / per_pass;
    for (int32_t q = 0, done = 0; q < groups; q += PassSize(groups - q, passes - done), ++done) {
      const int32_t pass = PassSize(groups - q, passes - done);
      if (steady_position) {
        RunPass<true>(width, pass, inputs + q, g_ + q, r_ + q, h_ + q, weights_ + q, s1 + q, s2 + q, band_pass, count);
      } else {
        RunPass<false>(width, pass, inputs + q, g_ + q, r_ + q, h_ + q, nullptr, s1 + q, s2 + q, band_pass, count);
      }
      for (int32_t p = 0; p < pass; ++p) {
        const int32_t first = kLanes * (q + p);
        const bool four = modes - first >= kLanes;
        Float4* bp = band_pass[p];
        // The first group starts the sums from 0.
        if (first == 0) {
          for (size_t v = 0; v < quads; ++v) out_sum[v] = aux_sum[v] = Broadcast(0.0f);
        }
        for (size_t j = count; j < kLanes * quads; ++j) bp[j] = Broadcast(0.0f);
        for (size_t v = 0; v < quads; ++v) {
          // Outputs of modes first .. first + 3 for samples 4v .. 4v + 3.
          Float4 m0 = bp[kLanes * v], m1 = bp[kLanes * v + 1], m2 = bp[kLanes * v + 2], m3 = bp[kLanes * v + 3];
          Transpose(m0, m1, m2, m3);
          if (!steady_position) {
            m0 *= amplitudes[first][v];
            m1 *= amplitudes[first + 1][v];
            m2 *= amplitudes[first + 2][v];
            m3 *= amplitudes[first + 3][v];
          }
          out_sum[v] += m0;
          aux_sum[v] += m1;
          if (four) {
            out_sum[v] += m2;
            aux_sum[v] += m3;
          }
        }
      }
    }
    CopySums<kBlockSize>(out_sum, aux_sum, out + start, aux + start, count);
  }

  for (int32_t q = 0; q < groups; ++q) {
    LetGoBelowFloor(s1[q], s2[q]);
    for (int lane = 0; lane < kLanes; ++lane) {
      if (kLanes * q + lane < modes) modes_[kLanes * q + lane].set_state(s1[q][lane], s2[q][lane]);
    }
  }
}

namespace {

using Float8 = float __attribute__((vector_size(32)));

// Two groups side by side: low in lanes 0..3, high in lanes 4..7.
[[gnu::target("avx2"), gnu::always_inline]] inline Float8 Join(Float4 low, Float4 high) {
  return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

}  // namespace

template <bool kWeighted>
void Resonator::RunPass(BK::VectorWidth width, int32_t groups, const Float4* const* x, const Float4* g, const Float4* r,
                        const Float4* h, const Float4* weights, Float4* s1, Float4* s2, Float4 (*band_pass)[kBlockSize],
                        size_t n) {
  using Run = void (*)(const Float4* const*, const Float4*, const Float4*, const Float4*, const Float4*, Float4*,
                       Float4*, Float4(*)[kBlockSize], size_t);
  // Entry k runs k + 1 groups.
  static constexpr auto kFour = []<int... k>(std::integer_sequence<int, k...>) {
    return std::array<Run, sizeof...(k)>{&RunModes<k + 1, kWeighted>...};
  }
  (std::make_integer_sequence<int, kGroupsPerPass>{});
  static constexpr auto kEight = []<int... k>(std::integer_sequence<int, k...>) {
    return std::array<Run, sizeof...(k)>{&RunModesWide<k + 1, kWeighted>...};
  }
  (std::make_integer_sequence<int, kWideGroupsPerPass>{});
  const bool wide = width == BK::VectorWidth::kAvx2;
  const int32_t index = std::clamp(groups, 1, GroupsPerPass(width)) - 1;
  const Run run = wide ? kEight[index] : kFour[index];
  run(x, g, r, h, weights, s1, s2, band_pass, n);
}

template <int kGroups, bool kWeighted>
[[gnu::target("avx2")]] void Resonator::RunModesWide(const Float4* const* x, const Float4* g, const Float4* r,
                                                     const Float4* h, const Float4* weights, Float4* s1, Float4* s2,
                                                     Float4 (*band_pass)[kBlockSize], size_t n) {
  // Groups 2k and 2k + 1 in pair k; an odd last group runs alone on four lanes.
  constexpr int kPairs = kGroups / 2;
  constexpr bool kOdd = kGroups % 2 != 0;
  constexpr int kSlots = kPairs > 0 ? kPairs : 1;  // (one group alone has no pair)
  Float8 pg[kSlots], pr[kSlots], ph[kSlots], pw[kSlots], state1[kSlots], state2[kSlots];
  for (int k = 0; k < kPairs; ++k) {
    pg[k] = Join(g[2 * k], g[2 * k + 1]);
    pr[k] = Join(r[2 * k], r[2 * k + 1]);
    ph[k] = Join(h[2 * k], h[2 * k + 1]);
    if constexpr (kWeighted) pw[k] = Join(weights[2 * k], weights[2 * k + 1]);
    state1[k] = Join(s1[2 * k], s1[2 * k + 1]);
    state2[k] = Join(s2[2 * k], s2[2 * k + 1]);
  }
  constexpr int kLast = kGroups - 1;
  Float4 last1 = s1[kLast], last2 = s2[kLast];
  for (size_t j = 0; j < n; ++j) {
    for (int k = 0; k < kPairs; ++k) {
      Float8 bp, lp;
      StateVariableFilter::Step(Join(x[2 * k][j], x[2 * k + 1][j]), pg[k], pr[k], ph[k], state1[k], state2[k], bp, lp);
      if constexpr (kWeighted) bp = pw[k] * bp;
      band_pass[2 * k][j] = __builtin_shufflevector(bp, bp, 0, 1, 2, 3);
      band_pass[2 * k + 1][j] = __builtin_shufflevector(bp, bp, 4, 5, 6, 7);
    }
    if constexpr (kOdd) {
      Float4 bp, lp;
      StateVariableFilter::Step(x[kLast][j], g[kLast], r[kLast], h[kLast], last1, last2, bp, lp);
      if constexpr (kWeighted) {
        band_pass[kLast][j] = weights[kLast] * bp;
      } else {
        band_pass[kLast][j] = bp;
      }
    }
  }
  for (int k = 0; k < kPairs; ++k) {
    s1[2 * k] = __builtin_shufflevector(state1[k], state1[k], 0, 1, 2, 3);
    s1[2 * k + 1] = __builtin_shufflevector(state1[k], state1[k], 4, 5, 6, 7);
    s2[2 * k] = __builtin_shufflevector(state2[k], state2[k], 0, 1, 2, 3);
    s2[2 * k + 1] = __builtin_shufflevector(state2[k], state2[k], 4, 5, 6, 7);
  }
  if constexpr (kOdd) {
    s1[kLast] = last1;
    s2[kLast] = last2;
  }
}

template <int kGroups, bool kWeighted>
void Resonator::RunModes(const Float4* const* x, const Float4* g, const Float4* r, const Float4* h,
                         const Float4* weights, Float4* s1, Float4* s2, Float4 (*band_pass)[kBlockSize], size_t n) {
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
      StateVariableFilter::Step(x[q][j], g[q], r[q], h[q], state1[q], state2[q], bp, lp);
      if constexpr (kWeighted) {
        band_pass[q][j] = weights[q] * bp;
      } else {
        band_pass[q][j] = bp;
      }
    }
  }
  for (int q = 0; q < kGroups; ++q) {
    s1[q] = state1[q];
    s2[q] = state2[q];
  }
}

}  // namespace reso
