#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/effects/reverb/fdn/lanes.h"

namespace fdn::delay {

// Order-7 Lagrange interpolation: eight taps, weighted by the Lagrange polynomial through the
// nodes 0..7. Evaluated at t = 3 + f (f in [0, 1)) the fraction sits between the two middle taps,
// where the interpolator is most even in its response.
struct InterpolatorLagrange7 {
  static constexpr int kTaps = 8;
  // 1 / prod_{m != j} (j - m) for node j.
  float denominators[kTaps] = {-1.0f / 5040.0f, 1.0f / 720.0f, -1.0f / 240.0f, 1.0f / 144.0f,
                               -1.0f / 144.0f,  1.0f / 240.0f, -1.0f / 720.0f, 1.0f / 5040.0f};

  // Weight of node j at four evaluation points t (one per lane):
  //   w[j] = prod_{m != j} (t - m) / prod_{m != j} (j - m),
  // formed from the running products before and after node j.
  void weights(Float4 t, Float4* w) const {
    Float4 diff[kTaps];
    for (int m = 0; m < kTaps; ++m) diff[m] = t - static_cast<float>(m);
    Float4 before = Broadcast(1.0f);
    for (int j = 0; j < kTaps; ++j) {
      w[j] = before;
      before = before * diff[j];
    }
    Float4 after = Broadcast(1.0f);
    for (int j = kTaps - 1; j >= 0; --j) {
      w[j] = w[j] * (after * denominators[j]);
      after = after * diff[j];
    }
  }
};

// Whole delays and tap weights of four fractional reads (one per lane), worked out once and reused
// for as long as the delays stay the same.
template <int kTaps>
struct ReadPlan {
  Int4 whole;
  Float4 weights[kTaps];
};

// Fractional reads from rings that are written forwards (newest sample at the head), four at a
// time.
template <typename Sample, typename Interpolator>
struct Reader {
  static_assert(std::is_same_v<Sample, float>, "the lanes are floats");
  static constexpr int kTaps = Interpolator::kTaps;
  using Plan = ReadPlan<kTaps>;

  Interpolator interpolator;

  // Plans reads at `delay` samples before the head (each lane >= 0), with the interpolator's own
  // latency of three samples added: tap k of a lane is the sample int(delay) + k before its head.
  void plan(Float4 delay, Plan& out) const {
    out.whole = __builtin_convertvector(delay, Int4);  // truncation, as a cast to int
    const Float4 t = (delay - __builtin_convertvector(out.whole, Float4)) + 3.0f;
    interpolator.weights(t, out.weights);
  }

  // The planned reads of the first kLanes lanes (other lanes give 0). Lane l reads the ring of
  // rings[l] (lengths[l] samples, written forwards) with its newest tap at slot newest[l].
  // Each lane sums its taps in order k = 0..7 from 0, exactly as a scalar loop would; the eight taps
  // of a lane lie side by side in the ring, so they are loaded as two vectors and transposed into
  // one vector per tap.
  template <int kLanes>
  Float4 read(const Sample* const* rings, const int32_t* lengths, const int32_t* newest, const Plan& plan) const {
    static_assert(kTaps == 8 && kLanes >= 1 && kLanes <= 4, "two rows of four taps per lane");
    Float4 older[4] = {}, newer[4] = {};  // per lane: taps 7..4 and taps 3..0, oldest first
    for (int lane = 0; lane < kLanes; ++lane) {
      const Sample* ring = rings[lane];
      const int32_t at = newest[lane];
      if (at >= 7) {  // no wrap inside the eight taps
        std::memcpy(&older[lane], ring + at - 7, sizeof(Float4));
        std::memcpy(&newer[lane], ring + at - 3, sizeof(Float4));
      } else {
        auto tap = [&](int32_t k) { return ring[at - k < 0 ? at - k + lengths[lane] : at - k]; };
        older[lane] = Float4{tap(7), tap(6), tap(5), tap(4)};
        newer[lane] = Float4{tap(3), tap(2), tap(1), tap(0)};
      }
    }
    Float4 taps[kTaps];  // taps[k]: tap k of every lane
    Transpose(older, taps[7], taps[6], taps[5], taps[4]);
    Transpose(newer, taps[3], taps[2], taps[1], taps[0]);
    Float4 sum = Broadcast(0.0f);
    for (int k = 0; k < kTaps; ++k) sum = sum + plan.weights[k] * taps[k];
    return sum;
  }

 private:
  // Rows r[0..3] to columns c0..c3 (c0 = the first element of every row, and so on).
  static void Transpose(const Float4* r, Float4& c0, Float4& c1, Float4& c2, Float4& c3) {
    const Float4 t0 = Shuffle<0, 4, 1, 5>(r[0], r[1]), t1 = Shuffle<0, 4, 1, 5>(r[2], r[3]);
    const Float4 t2 = Shuffle<2, 6, 3, 7>(r[0], r[1]), t3 = Shuffle<2, 6, 3, 7>(r[2], r[3]);
    c0 = Shuffle<0, 1, 4, 5>(t0, t1);
    c1 = Shuffle<2, 3, 6, 7>(t0, t1);
    c2 = Shuffle<0, 1, 4, 5>(t2, t3);
    c3 = Shuffle<2, 3, 6, 7>(t2, t3);
  }
};

}  // namespace fdn::delay
