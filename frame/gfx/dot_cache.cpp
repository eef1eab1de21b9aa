/*
 * Fills small circles by masking the context's source through cached A8 circle masks: Fill maps
 * centre and radius to device space and rounds them to quarter-pixel position and eighth-pixel
 * radius, and GetMask draws each distinct mask once and keeps it until the cache is full.
 */
#include "frame/gfx/dot_cache.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace frame::gfx {

namespace {
constexpr int kSubPixelSteps = 4;
constexpr int kRadiusSteps = 8;
constexpr size_t kMaxMasks = 4096;
}  // namespace

DotCache::~DotCache() {
  for (auto& [key, mask] : mMasks) cairo_surface_destroy(mask);
}

cairo_surface_t* DotCache::GetMask(int radiusEighths, int fx, int fy) {
  const uint32_t key =
      (static_cast<uint32_t>(radiusEighths) << 8) | (static_cast<uint32_t>(fx) << 4) | static_cast<uint32_t>(fy);
  if (auto it = mMasks.find(key); it != mMasks.end()) return it->second;
  if (mMasks.size() >= kMaxMasks) {
    for (auto& [k, mask] : mMasks) cairo_surface_destroy(mask);
    mMasks.clear();
  }
  const double r = static_cast<double>(radiusEighths) / kRadiusSteps;
  const int reach = static_cast<int>(std::ceil(r)) + 1;
  // Example: 20 eighths is radius 2.5, reach 4, a 9 by 9 mask with at least a pixel of margin.
  const int size = 2 * reach + 1;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, size, size);
  cairo_t* cr = cairo_create(mask);
  cairo_arc(cr, reach + static_cast<double>(fx) / kSubPixelSteps, reach + static_cast<double>(fy) / kSubPixelSteps, r,
            0.0, 2.0 * std::numbers::pi);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  mMasks.emplace(key, mask);
  return mask;
}

bool DotCache::Fill(cairo_t* cr, double cx, double cy, double r) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0.0 || m.yx != 0.0 || m.xx != m.yy || m.xx <= 0.0) return false;
  const double deviceR = r * m.xx;
  if (deviceR > kMaxDeviceRadius || deviceR <= 0.0) return false;
  double dx = cx, dy = cy;
  cairo_user_to_device(cr, &dx, &dy);
  double ix = std::floor(dx), iy = std::floor(dy);
  int fx = static_cast<int>(std::lround((dx - ix) * kSubPixelSteps));
  int fy = static_cast<int>(std::lround((dy - iy) * kSubPixelSteps));
  // A fraction such as 0.9 rounds to 4 quarters, which is the next whole pixel with offset 0.
  if (fx == kSubPixelSteps) fx = 0, ix += 1.0;
  if (fy == kSubPixelSteps) fy = 0, iy += 1.0;
  const int radiusEighths = static_cast<int>(std::lround(deviceR * kRadiusSteps));
  // Below 1/16 pixel nothing is drawn, yet the circle counts as filled.
  if (radiusEighths <= 0) return true;
  cairo_surface_t* mask = GetMask(radiusEighths, fx, fy);
  const int reach = static_cast<int>(std::ceil(static_cast<double>(radiusEighths) / kRadiusSteps)) + 1;
  // The mask is placed in device pixels, so the user matrix is cleared for the call and restored
  // after.
  cairo_identity_matrix(cr);
  cairo_mask_surface(cr, mask, ix - reach, iy - reach);
  cairo_set_matrix(cr, &m);
  return true;
}

}  // namespace frame::gfx
