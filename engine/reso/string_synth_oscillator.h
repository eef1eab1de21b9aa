#pragma once

#include <bit>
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

// Oscillators of one kind (all fundamentals or all octaves) stepped side by side, four lanes to a
// vector and kVectors vectors interleaved. Each oscillator is a serial chain through its phase and
// its low-pass; side by side, the chains overlap. The edges are taken branch-free: the correction
// is computed in every lane and kept only where an edge falls, so each lane gets exactly the bits
// of the oscillator stepped on its own. Octaves never glide; a fundamental's increment ramps.
//
// An increment below 0.25 means that at most one edge falls in a sample: the phase crosses 0.5 (the
// square rises) or 1 (the square falls and the saw resets), never both, and the square is high
// exactly while the phase is at least 0.5.
template <bool kFundamental, int kVectors>
class StringSynthOscillatorLanes {
 public:
  static constexpr int kLanes = 4 * kVectors;

  // Renders n > 0 samples of the oscillators into rows[lane][0..n) and stores their state back.
  // No oscillator may take two lanes; an unused lane points at a scratch oscillator and row.
  static void Render(StringSynthOscillator* const oscillators[kLanes],
                     const StringSynthOscillatorTarget targets[kLanes], float* const rows[kLanes], size_t n) {
    Lanes r[kVectors];
    for (int v = 0; v < kVectors; ++v) r[v] = Begin(oscillators + 4 * v, targets + 4 * v, n);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      // Four samples of each vector, turned into four samples of each lane.
      for (int v = 0; v < kVectors; ++v) {
        Float4 y0 = Step(r[v]);
        Float4 y1 = Step(r[v]);
        Float4 y2 = Step(r[v]);
        Float4 y3 = Step(r[v]);
        Transpose(y0, y1, y2, y3);
        __builtin_memcpy(rows[4 * v + 0] + i, &y0, sizeof(y0));
        __builtin_memcpy(rows[4 * v + 1] + i, &y1, sizeof(y1));
        __builtin_memcpy(rows[4 * v + 2] + i, &y2, sizeof(y2));
        __builtin_memcpy(rows[4 * v + 3] + i, &y3, sizeof(y3));
      }
    }
    for (; i < n; ++i) {
      for (int v = 0; v < kVectors; ++v) {
        const Float4 y = Step(r[v]);
        for (int lane = 0; lane < 4; ++lane) rows[4 * v + lane][i] = y[lane];
      }
    }
    for (int v = 0; v < kVectors; ++v) End(r[v], oscillators + 4 * v, targets + 4 * v);
  }

 private:
  using Mask = Int4;

  struct Lanes {
    Float4 increment, increment_step;  // the step only for a fundamental
    Float4 square_gain, square_gain_step;
    Float4 saw_gain, saw_gain_step;
    Float4 phase, square, saw, filter;
    Mask high;
  };

  static Float4 Select(Mask mask, Float4 a, Float4 b) {
    return std::bit_cast<Float4>((mask & std::bit_cast<Int4>(a)) | (~mask & std::bit_cast<Int4>(b)));
  }
  static Float4 Keep(Mask mask, Float4 a) { return std::bit_cast<Float4>(mask & std::bit_cast<Int4>(a)); }

  static Lanes Begin(StringSynthOscillator* const oscillators[4], const StringSynthOscillatorTarget targets[4],
                     size_t n) {
    const float scale = 1.0f / static_cast<float>(n);
    Lanes r;
    for (int lane = 0; lane < 4; ++lane) {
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
    return r;
  }

  // The state carries on; the ramps land on their targets.
  static void End(const Lanes& r, StringSynthOscillator* const oscillators[4],
                  const StringSynthOscillatorTarget targets[4]) {
    for (int lane = 0; lane < 4; ++lane) {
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

  // One sample of every lane: square gain x square + saw gain x saw.
  static Float4 Step(Lanes& r) {
    const Float4 half = Broadcast(0.5f);
    const Float4 one = Broadcast(1.0f);
    const Float4 two = Broadcast(2.0f);
    if constexpr (kFundamental) r.increment += r.increment_step;
    r.square_gain += r.square_gain_step;
    r.saw_gain += r.saw_gain_step;
    const Float4 k = r.increment;

    r.phase += k;
    const Mask rise = ~r.high & (r.phase >= half);
    const Mask wrap = r.phase >= one;
    // The edge fell t of a step ago: the square gets the first half of its correction now,
    // q = t^2 / 2 (up at a rise, down at a wrap, where the saw drops by as much), and carries the
    // second half, c = (1 - t)^2 / 2, into the next sample (down at a rise, up at a wrap).
    const Float4 t = (r.phase - Select(wrap, one, half)) / k;
    const Float4 q = half * t * t;
    const Float4 u = one - t;
    const Float4 c = half * u * u;
    r.square = Select(rise | wrap, r.square + Select(wrap, -q, q), r.square);
    r.saw = Select(wrap, r.saw - q, r.saw);
    const Float4 next_square = Keep(rise | wrap, Select(wrap, c, -c));
    const Float4 next_saw = Keep(wrap, c);
    r.phase = Select(wrap, r.phase - one, r.phase);
    r.high = r.phase >= half;

    Float4 y;
    if constexpr (kFundamental) {
      r.filter += (Broadcast(4.0f) * (r.square - half) - r.filter) * two * k;
      y = r.square_gain * r.filter + r.saw_gain * (two * r.saw - one);
    } else {
      const Float4 bipolar = two * r.square - one;
      r.filter += (bipolar - r.filter) * two * k;
      y = r.square_gain * half * (bipolar - r.filter) + r.saw_gain * (two * r.saw - one);
    }
    r.square = Keep(r.high, one) + next_square;
    r.saw = r.phase + next_saw;
    return y;
  }
};

}  // namespace reso
