#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fdn {

// The phase after n steps of phase += increment, each rounded as a frame loop rounds it, with
// the same bits. Within one binade [2^(e-1), 2^e) every value is a whole number of units
// u = 2^(e-53), and adding the increment adds round(increment / u) units each time, so the steps
// that stay inside the binade are taken as one exact multiplication. Steps are taken one at a
// time where that does not hold: a phase that is not a plain positive number, units too small
// for a normal double, or an increment that lies exactly halfway between two whole units (its
// rounding then depends on the last bit of the phase).
inline double AdvancePhase(double phase, double increment, size_t n) {
  while (n > 0) {
    phase += increment;
    --n;
    if (n == 0 || !(phase > 0.0) || !(increment > 0.0) || !std::isfinite(phase)) continue;
    int e = 0;
    std::frexp(phase, &e);  // phase in [2^(e-1), 2^e)
    if (e - 53 < -1021) continue;
    const double top = std::ldexp(1.0, e);
    const double unit = std::ldexp(1.0, e - 53);
    const double units = increment / unit;  // exact: unit is a power of two
    if (!std::isfinite(units) || units - std::floor(units) == 0.5) continue;
    const double whole = std::nearbyint(units);
    if (whole == 0.0) return phase;  // less than half a unit: every further step leaves the phase
    const double step = whole * unit;
    // Step k starts from phase + (k - 1) step and its sum stays below top - unit while
    // k < (top - unit - phase) / step; one step less covers the rounding of the division.
    const double room = (top - unit - phase) / step;
    if (!(room >= 2.0)) continue;
    const size_t steps = std::min(static_cast<size_t>(room) - 1, n);
    phase += static_cast<double>(steps) * step;  // a whole number of units inside the binade
    n -= steps;
  }
  return phase;
}

}  // namespace fdn
