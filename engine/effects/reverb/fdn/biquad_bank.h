#pragma once

#include "engine/effects/reverb/fdn/biquad.h"
#include "engine/effects/reverb/fdn/lanes.h"

namespace fdn {

// Biquad sections run side by side, one per lane (Lanes = Float8 for the eight loop channels,
// Float4 for the stereo output pair). Each lane computes exactly the direct-form-I expression of
// Biquad::process in the same order, so the results are bit for bit those of separate sections.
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
    a1 = LoadLanes(values[0]);
    a2 = LoadLanes(values[1]);
    b0 = LoadLanes(values[2]);
    b1 = LoadLanes(values[3]);
    b2 = LoadLanes(values[4]);
    x1 = LoadLanes(values[5]);
    x2 = LoadLanes(values[6]);
    y1 = LoadLanes(values[7]);
    y2 = LoadLanes(values[8]);
  }

  void store(Biquad* sections, int count = kLanes) const {
    float values[4][kLanes];
    StoreLanes(x1, values[0]);
    StoreLanes(x2, values[1]);
    StoreLanes(y1, values[2]);
    StoreLanes(y2, values[3]);
    for (int k = 0; k < count; ++k) {
      sections[k].x1 = values[0][k];
      sections[k].x2 = values[1][k];
      sections[k].y1 = values[2][k];
      sections[k].y2 = values[3][k];
    }
  }

  // One frame of every lane.
  Lanes process(Lanes x) {
    const Lanes y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

 private:
  static Lanes LoadLanes(const float* p) {
    if constexpr (kLanes == 8)
      return Float8::Load(p);
    else
      return Float4{p[0], p[1], p[2], p[3]};
  }
  static void StoreLanes(const Lanes& v, float* p) {
    if constexpr (kLanes == 8)
      v.store(p);
    else
      for (int k = 0; k < 4; ++k) p[k] = v[k];
  }
};

}  // namespace fdn
