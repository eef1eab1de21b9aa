// The detune phase of a resting network, stepped a binade at a time, against the frame loop it
// stands for: the same bits for every start, increment and count, ties and binade crossings
// included.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/effects/reverb/fdn/phase_steps.h"

namespace fdn {
namespace {

double PhaseByFrames(double phase, double increment, size_t n) {
  for (size_t i = 0; i < n; ++i) phase += increment;
  return phase;
}

TEST(PhaseSteps, SameBitsAsTheFrameLoop) {
  const double unit = std::ldexp(1.0, -53);  // of the binade [0.5, 1)
  const double phases[] = {0.0,
                           -0.0,
                           std::ldexp(1.0, -1070),
                           1e-300,
                           1e-9,
                           0.25 - std::ldexp(1.0, -40),
                           0.5,
                           0.7,
                           0.75,
                           0.75 + unit,
                           1.0 - std::ldexp(1.0, -30),
                           0.9999999999,
                           3.5,
                           -0.2,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  const double increments[] = {0.0,
                               std::ldexp(1.0, -60),  // below half a unit of most phases
                               0.5 * unit,            // a tie at half a unit
                               1.5 * unit,            // a tie between one and two units
                               2.5 * unit,
                               3.0 * unit,
                               1.7e-9,
                               3.7e-6,
                               1.0 / 3.0 * 1e-4,
                               0.01,
                               0.3,
                               -2e-7,
                               std::numeric_limits<double>::quiet_NaN()};
  for (const double phase : phases) {
    for (const double increment : increments) {
      for (const size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{64}, size_t{128}, size_t{5000}}) {
        const double expected = PhaseByFrames(phase, increment, n);
        const double stepped = AdvancePhase(phase, increment, n);
        ASSERT_EQ(std::bit_cast<uint64_t>(stepped), std::bit_cast<uint64_t>(expected))
            << "phase " << phase << ", increment " << increment << ", " << n << " steps";
      }
    }
  }
}

}  // namespace
}  // namespace fdn
