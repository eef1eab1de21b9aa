#pragma once

#include <cstdint>
#include <unordered_map>

using cairo_t = struct _cairo;
using cairo_surface_t = struct _cairo_surface;

namespace frame::gfx {

// Small filled circles (the dots of knob tracks and rings) drawn from cached antialiased masks
// instead of being tessellated one by one: a mask per device radius (in 1/8 pixel) and
// sub-pixel position of the centre (in 1/4 pixel), at most a quarter pixel's eighth away from
// the exact circle. Only used when the context is an unrotated, uniformly scaled one.
class DotCache {
 public:
  static constexpr double kMaxDeviceRadius = 40.0;

  DotCache() = default;
  DotCache(const DotCache&) = delete;
  DotCache& operator=(const DotCache&) = delete;
  ~DotCache();

  // Fills the circle with the context's current source; false when the circle is not one the
  // cache draws (too large, or a rotated or skewed context), so the caller fills a path.
  bool Fill(cairo_t* cr, double cx, double cy, double r);

 private:
  cairo_surface_t* GetMask(int radiusEighths, int fx, int fy);
  std::unordered_map<uint32_t, cairo_surface_t*> mMasks;
};

}  // namespace frame::gfx
