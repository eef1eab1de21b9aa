#include "engine/reso/string_synth_oscillator.h"

#include <algorithm>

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

// The rows' slots [0, count) rounded up to whole vectors: two vectors side by side while more
// than one is needed, then one.
template <bool kFundamental, typename V>
[[gnu::always_inline]] inline void AdvanceRows(StringSynthOscillatorRows& rows, size_t n) {
  using Single = StringSynthOscillatorLanes<kFundamental, 1, V>;
  using Double = StringSynthOscillatorLanes<kFundamental, 2, V>;
  int first = 0;
  for (; rows.count - first > Single::kLanes; first += Double::kLanes) Double::AdvanceRows(rows, first, n);
  if (rows.count > first) Single::AdvanceRows(rows, first, n);
}

void AdvanceRowsWidth4(StringSynthOscillatorRows& rows, bool fundamentals, size_t n) {
  if (fundamentals) {
    AdvanceRows<true, Float4>(rows, n);
  } else {
    AdvanceRows<false, Float4>(rows, n);
  }
}

[[gnu::target("avx2")]] void AdvanceRowsWidth8(StringSynthOscillatorRows& rows, bool fundamentals, size_t n) {
  if (fundamentals) {
    AdvanceRows<true, Float8>(rows, n);
  } else {
    AdvanceRows<false, Float8>(rows, n);
  }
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

void AdvanceStringSynthOscillatorRows(StringSynthOscillatorRows& rows, bool fundamentals, size_t n) {
  if (rows.count <= 0 || n == 0) return;
  if (BK::ActiveVectorWidth() == BK::VectorWidth::kAvx2) {
    AdvanceRowsWidth8(rows, fundamentals, n);
  } else {
    AdvanceRowsWidth4(rows, fundamentals, n);
  }
}

void AdvanceStringSynthOscillators(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  RenderAtActiveWidth<true>(lanes, count, fundamentals, n);
}

}  // namespace reso
