#pragma once

#include <cstring>

#include "engine/effects/reverb/fdn/biquad.h"

namespace fdn {

// Biquad sections run side by side, one per lane of a vector type (fdn::Frames for the eight loop
// channels, a four-float vector for the stereo output pair). Each lane computes exactly the
// direct-form-I expression of Biquad::process in the same order, so the results are bit for bit
// those of separate sections.
//
// Used as a local copy for the length of a block: `load` takes coefficients and state from the
// sections, `store` hands the state back. Lanes beyond `count` are idle zeros.
template <typename Lanes>
struct BiquadBank {
  static constexpr int kLanes = static_cast<int>(sizeof(Lanes) / sizeof(float));

  Lanes a1, a2, b0, b1, b2;
  Lanes x1, x2, y1, y2;

  void load(const Biquad* sections, int count = kLanes) {
    float values[9][kLanes] = {};
    for (int k = 0; k < count; ++k) {
      const Biquad& f = sections[k];
      const float fields[9] = {f.a1, f.a2, f.b0, f.b1, f.b2, f.x1, f.x2, f.y1, f.y2};
      for (int m = 0; m < 9; ++m) values[m][k] = fields[m];
    }
    Lanes* const lanes[9] = {&a1, &a2, &b0, &b1, &b2, &x1, &x2, &y1, &y2};
    for (int m = 0; m < 9; ++m) std::memcpy(lanes[m], values[m], sizeof(Lanes));
  }

  void store(Biquad* sections, int count = kLanes) const {
    float values[4][kLanes];
    const Lanes* const lanes[4] = {&x1, &x2, &y1, &y2};
    for (int m = 0; m < 4; ++m) std::memcpy(values[m], lanes[m], sizeof(Lanes));
    for (int k = 0; k < count; ++k) {
      sections[k].x1 = values[0][k];
      sections[k].x2 = values[1][k];
      sections[k].y1 = values[2][k];
      sections[k].y2 = values[3][k];
    }
  }

  // One frame of every lane, in place.
  void process(Lanes& x) {
    const Lanes y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    x = y;
  }
};

}  // namespace fdn
