#include "engine/reso/string_synth_oscillator.h"

#include <algorithm>
#include <cstdint>

#include "engine/base/vector_width.h"

namespace reso {

namespace {

using Float8 = float __attribute__((vector_size(32)));

// Runs lanes[0..count) (count <= Lanes::kLanes) through one pass of Lanes, rendered or only
// advanced; the lanes past count run scratch oscillators into a scratch row.
template <typename Lanes, bool kAdvance>
[[gnu::always_inline]] inline void RenderPass(const StringSynthOscillatorLane* lanes, int count, size_t n) {
  StringSynthOscillator scratch[Lanes::kLanes];
  float scratch_row[24];
  StringSynthOscillator* oscillators[Lanes::kLanes];
  StringSynthOscillatorTarget targets[Lanes::kLanes];
  float* rows[Lanes::kLanes];
  for (int lane = 0; lane < Lanes::kLanes; ++lane) {
    if (lane < count) {
      oscillators[lane] = lanes[lane].oscillator;
      targets[lane] = lanes[lane].target;
      rows[lane] = lanes[lane].row;
    } else {
      scratch[lane].Init();
      oscillators[lane] = &scratch[lane];
      targets[lane] = {scratch[lane].increment, false, 0.0f, 0.0f};
      rows[lane] = scratch_row;
    }
  }
  if constexpr (kAdvance) {
    Lanes::Advance(oscillators, targets, n);
  } else {
    Lanes::Render(oscillators, targets, rows, n);
  }
}

// Two vectors side by side while more than one is needed, then one.
template <bool kFundamental, bool kAdvance, typename V>
[[gnu::always_inline]] inline void RenderAll(const StringSynthOscillatorLane* lanes, int count, size_t n) {
  using Single = StringSynthOscillatorLanes<kFundamental, 1, V>;
  using Double = StringSynthOscillatorLanes<kFundamental, 2, V>;
  for (; count > Single::kLanes; lanes += Double::kLanes, count -= Double::kLanes) {
    RenderPass<Double, kAdvance>(lanes, std::min(count, Double::kLanes), n);
  }
  if (count > 0) RenderPass<Single, kAdvance>(lanes, count, n);
}

template <bool kAdvance>
void RenderWidth4(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  if (fundamentals) {
    RenderAll<true, kAdvance, Float4>(lanes, count, n);
  } else {
    RenderAll<false, kAdvance, Float4>(lanes, count, n);
  }
}

template <bool kAdvance>
[[gnu::target("avx2")]] void RenderWidth8(const StringSynthOscillatorLane* lanes, int count, bool fundamentals,
                                          size_t n) {
  if (fundamentals) {
    RenderAll<true, kAdvance, Float8>(lanes, count, n);
  } else {
    RenderAll<false, kAdvance, Float8>(lanes, count, n);
  }
}

// Slots [first, first + kVectors x width) of the rows through n samples, in three passes with the
// bits of StringSynthOscillatorLanes::Step. The phases first, each a serial chain: where the square
// flips (its upper half starts or ends), an edge falls. Then, for the few samples where one falls,
// the corrections of that sample's square and of the next one's. Then the low-passes through the
// squares, a serial chain each, side by side.
//
// An increment below 0.25 puts at least two samples between edges, so a sample's square before its
// own correction is its level (0 or 1) plus any carry from the sample before, and the high flag
// changes exactly where an edge falls (it is the phase's upper half after each sample). The squares
// are never -0, so adding +0 in the lanes without an edge leaves them as they are.
template <int kVectors, typename V>
[[gnu::always_inline]] inline void AdvanceRowsPass(StringSynthOscillatorRows& rows, int first, size_t n) {
  using Mask = decltype(V{} < V{});
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(float));
  constexpr size_t kMaxN = 24;
  const V zero = V{};
  const V half = V{} + 0.5f;
  const V one = V{} + 1.0f;

  V phase[kVectors], k[kVectors];
  Mask high[kVectors];
  V square[kMaxN + 1][kVectors];  // the square each sample's low-pass takes; [n] is carried on
  V phase_at[kMaxN][kVectors];    // before the wrap
  Mask edge_at[kMaxN][kVectors];
  Mask edges[kVectors] = {};  // bit i of a lane: an edge in sample i
  for (int v = 0; v < kVectors; ++v) {
    const int slot = first + kWidth * v;
    __builtin_memcpy(&phase[v], rows.phase + slot, sizeof(V));
    __builtin_memcpy(&k[v], rows.increment + slot, sizeof(V));
    __builtin_memcpy(&high[v], rows.high + slot, sizeof(V));
    __builtin_memcpy(&square[0][v], rows.square + slot, sizeof(V));
  }

  for (size_t i = 0; i < n; ++i) {
    const Mask bit = Mask{} + (1 << i);
    for (int v = 0; v < kVectors; ++v) {
      phase[v] += k[v];
      phase_at[i][v] = phase[v];
      phase[v] = phase[v] >= one ? phase[v] - one : phase[v];
      const Mask next_high = phase[v] >= half;
      const Mask edge = next_high ^ high[v];
      edge_at[i][v] = edge;
      edges[v] |= edge & bit;
      high[v] = next_high;
      square[i + 1][v] = next_high ? one : zero;
    }
  }

  V next_saw[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    next_saw[v] = zero;
    uint32_t bits = 0;
    for (int lane = 0; lane < kWidth; ++lane) bits |= static_cast<uint32_t>(edges[v][lane]);
    for (; bits != 0; bits &= bits - 1) {
      const int i = __builtin_ctz(bits);
      const V p = phase_at[i][v];
      const Mask wrap = p >= one;
      const Mask edge = edge_at[i][v];
      const V t = (p - (wrap ? one : half)) / k[v];
      const V q = half * t * t;
      const V u = one - t;
      const V c = half * u * u;
      square[i][v] += (V)(edge & (Mask)(wrap ? -q : q));
      square[i + 1][v] += (V)(edge & (Mask)(wrap ? c : -c));
      if (static_cast<size_t>(i) == n - 1) next_saw[v] = wrap ? c : zero;
    }
  }

  V filter[kVectors], scale[kVectors], offset[kVectors], doubled_k[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    const int slot = first + kWidth * v;
    __builtin_memcpy(&filter[v], rows.filter + slot, sizeof(V));
    __builtin_memcpy(&scale[v], rows.square_scale + slot, sizeof(V));
    __builtin_memcpy(&offset[v], rows.square_offset + slot, sizeof(V));
    doubled_k[v] = k[v] + k[v];
  }
  for (size_t i = 0; i < n; ++i) {
    for (int v = 0; v < kVectors; ++v) {
      filter[v] += (scale[v] * square[i][v] - offset[v] - filter[v]) * doubled_k[v];
    }
  }

  for (int v = 0; v < kVectors; ++v) {
    const int slot = first + kWidth * v;
    const V saw = phase[v] + next_saw[v];
    __builtin_memcpy(rows.phase + slot, &phase[v], sizeof(V));
    __builtin_memcpy(rows.high + slot, &high[v], sizeof(V));
    __builtin_memcpy(rows.square + slot, &square[n][v], sizeof(V));
    __builtin_memcpy(rows.saw + slot, &saw, sizeof(V));
    __builtin_memcpy(rows.filter + slot, &filter[v], sizeof(V));
  }
}

// The rows' slots [0, count) rounded up to whole vectors, at most five side by side.
template <typename V>
[[gnu::always_inline]] inline void AdvanceRows(StringSynthOscillatorRows& rows, size_t n) {
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(float));
  constexpr int kMostVectors = 5;
  static_assert(StringSynthOscillatorRows::kMaxSlots % kWidth == 0);
  for (int first = 0; first < rows.count; first += kMostVectors * kWidth) {
    switch (std::min((rows.count - first + kWidth - 1) / kWidth, kMostVectors)) {
      case 1:
        AdvanceRowsPass<1, V>(rows, first, n);
        break;
      case 2:
        AdvanceRowsPass<2, V>(rows, first, n);
        break;
      case 3:
        AdvanceRowsPass<3, V>(rows, first, n);
        break;
      case 4:
        AdvanceRowsPass<4, V>(rows, first, n);
        break;
      default:
        AdvanceRowsPass<5, V>(rows, first, n);
        break;
    }
  }
}

void AdvanceRowsWidth4(StringSynthOscillatorRows& rows, size_t n) { AdvanceRows<Float4>(rows, n); }

[[gnu::target("avx2")]] void AdvanceRowsWidth8(StringSynthOscillatorRows& rows, size_t n) {
  AdvanceRows<Float8>(rows, n);
}

template <bool kAdvance>
void RenderAtActiveWidth(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  if (count <= 0 || n == 0) return;
  if (BK::ActiveVectorWidth() == BK::VectorWidth::kAvx2) {
    RenderWidth8<kAdvance>(lanes, count, fundamentals, n);
  } else {
    RenderWidth4<kAdvance>(lanes, count, fundamentals, n);
  }
}

}  // namespace

void RenderStringSynthOscillators(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  RenderAtActiveWidth<false>(lanes, count, fundamentals, n);
}

void AdvanceStringSynthOscillatorRows(StringSynthOscillatorRows& rows, size_t n) {
  n = std::min<size_t>(n, 24);
  if (rows.count <= 0 || n == 0) return;
  if (BK::ActiveVectorWidth() == BK::VectorWidth::kAvx2) {
    AdvanceRowsWidth8(rows, n);
  } else {
    AdvanceRowsWidth4(rows, n);
  }
}

void AdvanceStringSynthOscillators(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  RenderAtActiveWidth<true>(lanes, count, fundamentals, n);
}

}  // namespace reso
