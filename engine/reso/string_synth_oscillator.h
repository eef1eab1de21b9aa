#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/float_lanes.h"

namespace reso {

// One oscillator of the divide-down string machine: a square and a sawtooth from one phase, each
// band-limited by a polynomial correction (polyBLEP) spread over the sample of an edge and the one
// after it. The fundamental (oscillator 1 of a voice) feeds its square through a one-pole low-pass
// at about its own frequency, which rounds it towards a triangle; the octaves (oscillators 2 and
// 3) take the square minus that low-pass instead, a thinner, high-passed tone. Each gives
// square gain x square + saw gain x saw per sample.
//
// Frequencies (increments) are in cycles per sample and must stay below 0.25. The oscillators are
// rendered four at a time by StringSynthOscillatorLanes.
struct StringSynthOscillator {
  uint8_t high;     // the square is in its upper half
  float phase;      // 0..1
  float increment;  // cycles per sample
  float square;     // current square value, including the correction carried from the last sample
  float saw;        // current saw value, likewise
  float filter;     // one-pole low-pass of the square
  float square_gain;
  float saw_gain;

  void Init() {
    high = 0;
    phase = 0.0f;
    increment = 0.01f;
    square = saw = filter = 0.0f;
    square_gain = saw_gain = 0.0f;
  }
};

// Where one oscillator goes over a chunk: its increment (ramped from the stored one over the chunk
// when ramp_increment is set, else set at once) and its two gains (always ramped); the last sample
// uses the targets.
struct StringSynthOscillatorTarget {
  float increment;
  bool ramp_increment;
  float square_gain;
  float saw_gain;
};

// One oscillator to run over a chunk: its state, where it goes and the row its output is written
// to.
struct StringSynthOscillatorLane {
  StringSynthOscillator* oscillator;
  StringSynthOscillatorTarget target;
  float* row;
};

// Renders n (0 < n <= 24) samples of lanes[0..count) into their rows and stores their state back.
// All lanes are fundamentals (their increments glide) or all are octaves; no oscillator may take
// two lanes. The oscillators are stepped four to a vector, or eight at the AVX2 width
// (BK::ActiveVectorWidth); both give the same bits.
void RenderStringSynthOscillators(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n);
// The same steps of phases, edges and low-passes with no output (the rows are not written), where
// every gain is 0 and stays there: the state is left as RenderStringSynthOscillators leaves it.
void RestStringSynthOscillators(const StringSynthOscillatorLane* lanes, int count, bool fundamentals, size_t n);

// Oscillators of one kind (all fundamentals or all octaves) stepped side by side, one per lane of
// a vector V (four or eight floats) and kVectors vectors interleaved. Each oscillator is a serial
// chain through its phase and its low-pass; side by side, the chains overlap. The edges are taken
// branch-free: the correction is computed in every lane and kept only where an edge falls, so each
// lane gets exactly the bits of the oscillator stepped on its own. Octaves never glide; a
// fundamental's increment ramps.
//
// An increment below 0.25 means that at most one edge falls in a sample: the phase crosses 0.5 (the
// square rises) or 1 (the square falls and the saw resets), never both, and the square is high
// exactly while the phase is at least 0.5.
//
// No function here takes or returns a vector by value, so that the eight-float instantiation,
// inlined into AVX2 functions, passes no AVX value under the default calling convention.
template <bool kFundamental, int kVectors, typename V = Float4>
class StringSynthOscillatorLanes {
 public:
  static constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(float));
  static constexpr int kLanes = kWidth * kVectors;

  // Renders n > 0 samples of the oscillators into rows[lane][0..n) and stores their state back.
  // No oscillator may take two lanes; an unused lane points at a scratch oscillator and row.
  // Resting, the state moves through the same steps and no row is written.
  template <bool kResting = false>
  [[gnu::always_inline]] static inline void Render(StringSynthOscillator* const oscillators[kLanes],
                                                   const StringSynthOscillatorTarget targets[kLanes],
                                                   float* const rows[kLanes], size_t n) {
    Lanes r[kVectors];
    for (int v = 0; v < kVectors; ++v) Begin(r[v], oscillators + kWidth * v, targets + kWidth * v, n);
    size_t i = 0;
    if constexpr (kResting) {
      V unused;
      for (; i < n; ++i) {
        for (int v = 0; v < kVectors; ++v) Step<true>(r[v], unused);
      }
    }
    for (; i + 4 <= n; i += 4) {
      for (int v = 0; v < kVectors; ++v) {
        // Four samples of each lane, turned from four vectors of lanes into rows, four lanes at a
        // time.
        V y[4];
        for (V& sample : y) Step(r[v], sample);
        for (int quarter = 0; quarter < kWidth / 4; ++quarter) {
          Float4 q[4];
          for (int s = 0; s < 4; ++s) __builtin_memcpy(&q[s], reinterpret_cast<const char*>(&y[s]) + 16 * quarter, 16);
          Transpose(q[0], q[1], q[2], q[3]);
          for (int lane = 0; lane < 4; ++lane) {
            __builtin_memcpy(rows[kWidth * v + 4 * quarter + lane] + i, &q[lane], sizeof(Float4));
          }
        }
      }
    }
    for (; i < n; ++i) {
      for (int v = 0; v < kVectors; ++v) {
        V y;
        Step(r[v], y);
        for (int lane = 0; lane < kWidth; ++lane) rows[kWidth * v + lane][i] = y[lane];
      }
    }
    for (int v = 0; v < kVectors; ++v) End(r[v], oscillators + kWidth * v, targets + kWidth * v);
  }


 private:
  using Mask = decltype(V{} < V{});

  struct Lanes {
    V increment, increment_step;  // the step only for a fundamental
    V square_gain, square_gain_step;
    V saw_gain, saw_gain_step;
    V phase, square, saw, filter;
    Mask high;
  };

  [[gnu::always_inline]] static inline void Begin(Lanes& r, StringSynthOscillator* const oscillators[kWidth],
                                                  const StringSynthOscillatorTarget targets[kWidth], size_t n) {
    const float scale = 1.0f / static_cast<float>(n);
    for (int lane = 0; lane < kWidth; ++lane) {
      const StringSynthOscillator& o = *oscillators[lane];
      const StringSynthOscillatorTarget& t = targets[lane];
      const float start = kFundamental && t.ramp_increment ? o.increment : t.increment;
      r.increment[lane] = start;
      r.increment_step[lane] = (t.increment - start) * scale;
      r.square_gain[lane] = o.square_gain;
      r.square_gain_step[lane] = (t.square_gain - o.square_gain) * scale;
      r.saw_gain[lane] = o.saw_gain;
      r.saw_gain_step[lane] = (t.saw_gain - o.saw_gain) * scale;
      r.phase[lane] = o.phase;
      r.square[lane] = o.square;
      r.saw[lane] = o.saw;
      r.filter[lane] = o.filter;
      r.high[lane] = o.high ? -1 : 0;
    }
  }

  // The state carries on; the ramps land on their targets.
  [[gnu::always_inline]] static inline void End(const Lanes& r, StringSynthOscillator* const oscillators[kWidth],
                                                const StringSynthOscillatorTarget targets[kWidth]) {
    for (int lane = 0; lane < kWidth; ++lane) {
      StringSynthOscillator& o = *oscillators[lane];
      o.increment = targets[lane].increment;
      o.square_gain = targets[lane].square_gain;
      o.saw_gain = targets[lane].saw_gain;
      o.phase = r.phase[lane];
      o.square = r.square[lane];
      o.saw = r.saw[lane];
      o.filter = r.filter[lane];
      o.high = r.high[lane] != 0 ? 1 : 0;
    }
  }

  // One sample of every lane: y = square gain x square + saw gain x saw (resting: no y, and the
  // gains, 0 at both ends of the chunk, are left to End). A cast between the float and the mask
  // vector keeps the bits; (m & a) | (~m & b) takes a where the mask is set, else b.
  template <bool kResting = false>
  [[gnu::always_inline]] static inline void Step(Lanes& r, V& y) {
    const V half = V{} + 0.5f;
    const V one = V{} + 1.0f;
    const V two = V{} + 2.0f;
    if constexpr (kFundamental) r.increment += r.increment_step;
    if constexpr (kResting) {
      (void)y;
    } else {
      r.square_gain += r.square_gain_step;
      r.saw_gain += r.saw_gain_step;
    }
    const V k = r.increment;

    r.phase += k;
    const Mask rise = ~r.high & (r.phase >= half);
    const Mask wrap = r.phase >= one;
    const Mask edge = rise | wrap;
    // The edge fell t of a step ago: the square gets the first half of its correction now,
    // q = t^2 / 2 (up at a rise, down at a wrap, where the saw drops by as much), and carries the
    // second half, c = (1 - t)^2 / 2, into the next sample (down at a rise, up at a wrap).
    const V edge_phase = (V)((wrap & (Mask)one) | (~wrap & (Mask)half));
    const V t = (r.phase - edge_phase) / k;
    const V q = half * t * t;
    const V u = one - t;
    const V c = half * u * u;
    const V signed_q = (V)((wrap & (Mask)-q) | (~wrap & (Mask)q));
    r.square = (V)((edge & (Mask)(r.square + signed_q)) | (~edge & (Mask)r.square));
    r.saw = (V)((wrap & (Mask)(r.saw - q)) | (~wrap & (Mask)r.saw));
    const V signed_c = (V)((wrap & (Mask)c) | (~wrap & (Mask)-c));
    const V next_square = (V)(edge & (Mask)signed_c);
    const V next_saw = (V)(wrap & (Mask)c);
    r.phase = (V)((wrap & (Mask)(r.phase - one)) | (~wrap & (Mask)r.phase));
    r.high = r.phase >= half;

    if constexpr (kFundamental) {
      r.filter += ((V{} + 4.0f) * (r.square - half) - r.filter) * two * k;
      if constexpr (!kResting) y = r.square_gain * r.filter + r.saw_gain * (two * r.saw - one);
    } else {
      const V bipolar = two * r.square - one;
      r.filter += (bipolar - r.filter) * two * k;
      if constexpr (!kResting) y = r.square_gain * half * (bipolar - r.filter) + r.saw_gain * (two * r.saw - one);
    }
    r.square = (V)(r.high & (Mask)one) + next_square;
    r.saw = r.phase + next_saw;
  }
};

}  // namespace reso
