#pragma once

#include <cmath>
#include <cstdint>

#include "engine/effects/delay/double_lanes.h"

namespace BK {

// Hyperbolic tangent for the delay's compressor and saturation, inline and without a library call.
//
// Below |x| = 9 it is a rational function x P(x^2) / Q(x^2) with both polynomials of degree 4 in
// x^2, a near-minimax fit of the absolute error on 0..9: the error against tanh stays below 2e-8
// everywhere (and below 1e-7 relative near 0, where P(0) / Q(0) is the slope). At and beyond
// |x| = 9, where 1 - tanh(x) < 3.1e-8, it returns exactly +-1. The function is odd by
// construction (x times an even function), rises monotonically on 0..9 (its slope never falls
// below two thirds of tanh's), stays below 1 - 1e-8 there, so the step to exactly 1 at 9 goes
// upward. All coefficients of P and Q are positive, so Q never vanishes. NaN gives NaN.
namespace fast_tanh {
constexpr double kLimit = 9.0;
constexpr double kP0 = 0.9999999067284627444;
constexpr double kP1 = 0.13373175246652678127;
constexpr double kP2 = 0.0034865536613974581077;
constexpr double kP3 = 0.000020471318443462825443;
constexpr double kP4 = 1.3183450407991056615e-8;
constexpr double kQ1 = 0.46706472215931223453;
constexpr double kQ2 = 0.025841875654192994986;
constexpr double kQ3 = 0.00032713369816052194194;
constexpr double kQ4 = 7.7023592177648941326e-7;

// y = x P(x^2) / Q(x^2), for one value or for each lane of a vector alike.
template <typename T>
[[gnu::always_inline]] inline void RationalInto(const T& x, T& y) {
  const T s = x * x;
  const T p = kP0 + s * (kP1 + s * (kP2 + s * (kP3 + s * kP4)));
  const T q = 1.0 + s * (kQ1 + s * (kQ2 + s * (kQ3 + s * kQ4)));
  y = x * p / q;
}

template <typename T>
inline T Rational(T x) {
  T y;
  RationalInto(x, y);
  return y;
}
}  // namespace fast_tanh

inline double FastTanh(double x) {
  if (std::fabs(x) >= fast_tanh::kLimit) return std::copysign(1.0, x);  // NaN compares false and goes on
  return fast_tanh::Rational(x);
}

// y = FastTanh of each lane of x, a vector of doubles (see double_lanes.h), with one division for
// all of them.
template <typename V>
[[gnu::always_inline]] inline void FastTanhLanes(const V& x, V& y) {
  V magnitude, ones;
  AbsLanes(x, magnitude);
  CopySignLanes(V{} + 1.0, x, ones);
  fast_tanh::RationalInto(x, y);
  y = magnitude >= fast_tanh::kLimit ? ones : y;
}

// FastTanh of both lanes, with one division for the pair.
inline DoublePair FastTanh(DoublePair x) {
  DoublePair y;
  FastTanhLanes(x, y);
  return y;
}

// x[k] = FastTanh(x[k] * gain) for k < n.
inline void FastTanhScaled(DoublePair* x, int32_t n, double gain) {
  for (int32_t k = 0; k < n; ++k) x[k] = FastTanh(x[k] * gain);
}

}  // namespace BK
