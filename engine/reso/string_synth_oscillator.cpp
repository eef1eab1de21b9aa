/*
 * Runs a chunk of oscillator lanes at the runtime vector width: eight floats in an AVX2-targeted
 * function when BK::ActiveVectorWidth reports AVX2, else four. Lanes are taken in passes of two
 * vectors while more than one vector's worth remains, then one vector for the rest. A pass whose
 * vectors are not full fills the spare lanes with fresh scratch oscillators. Rendering and resting
 * share this path and differ only in the kResting flag passed down to Render.
 */
#include "engine/reso/string_synth_oscillator.h"

#include <algorithm>
#include <cstdint>

#include "engine/base/vector_width.h"

namespace reso {

namespace {

using Float8 = float __attribute__((vector_size(32)));

// Runs lanes[0..count) (count <= Lanes::kLanes) through one pass of Lanes; the lanes past count
// run scratch oscillators into a scratch row.
template <typename Lanes, bool kResting>
[[gnu::always_inline]] inline void RenderPass(const StringSynthOscillatorLane* lanes, int count, size_t n) {
  StringSynthOscillator scratch[Lanes::kLanes];
  // Every spare lane writes into this one row; 24 floats covers the largest chunk.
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
      // The increment stays where Init put it and both gains are 0, so spare lanes add nothing to
      // any output.
      targets[lane] = {scratch[lane].increment, false, 0.0f, 0.0f};
      rows[lane] = scratch_row;
    }
  }
  Lanes::template Render<kResting>(oscillators, targets, rows, n);
}

// Two vectors side by side while more than one is needed, then one.
template <bool kFundamental, typename V, bool kResting>
[[gnu::always_inline]] inline void RenderAll(const StringSynthOscillatorLane* lanes, int count, size_t n) {
  using Single = StringSynthOscillatorLanes<kFundamental, 1, V>;
  using Double = StringSynthOscillatorLanes<kFundamental, 2, V>;
  // With four-float vectors and count 11: one double pass takes 8 lanes, leaving 3 for a single
  // pass with one spare lane. With count 6: one double pass of 6 lanes, after which count is -2
  // and the loop stops.
  for (; count > Single::kLanes; lanes += Double::kLanes, count -= Double::kLanes) {
    RenderPass<Double, kResting>(lanes, std::min(count, Double::kLanes), n);
  }
  if (count > 0) RenderPass<Single, kResting>(lanes, count, n);
}

template <bool kResting>
void RenderWidth4(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  if (fundamentals) {
    RenderAll<true, Float4, kResting>(lanes, count, n);
  } else {
    RenderAll<false, Float4, kResting>(lanes, count, n);
  }
}

template <bool kResting>
[[gnu::target("avx2")]] void RenderWidth8(const StringSynthOscillatorLane* lanes, int count, bool fundamentals,
                                          size_t n) {
  if (fundamentals) {
    RenderAll<true, Float8, kResting>(lanes, count, n);
  } else {
    RenderAll<false, Float8, kResting>(lanes, count, n);
  }
}

template <bool kResting>
void RenderAtActiveWidth(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  // Render needs n > 0, since Begin divides by n.
  if (count <= 0 || n == 0) return;
  if (BK::ActiveVectorWidth() == BK::VectorWidth::kAvx2) {
    RenderWidth8<kResting>(lanes, count, fundamentals, n);
  } else {
    RenderWidth4<kResting>(lanes, count, fundamentals, n);
  }
}

}  // namespace

void RenderStringSynthOscillators(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  RenderAtActiveWidth<false>(lanes, count, fundamentals, n);
}

void RestStringSynthOscillators(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n) {
  RenderAtActiveWidth<true>(lanes, count, fundamentals, n);
}

}  // namespace reso
