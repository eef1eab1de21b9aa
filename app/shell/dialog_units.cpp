#include "app/shell/dialog_units.h"

#include <algorithm>

namespace shell {

DialogUnitMap::DialogUnitMap(double scale, std::span<const Span> spans) : mScale(scale) {
  std::vector<double> coordinates{0.0};
  for (const Span& s : spans) {
    coordinates.push_back(s.from);
    coordinates.push_back(s.to);
  }
  std::sort(coordinates.begin(), coordinates.end());
  coordinates.erase(std::unique(coordinates.begin(), coordinates.end()), coordinates.end());
  // In ascending order a span's start is placed before its end is; a stop keeps the scaled gap to
  // the one before it and lies far enough past the start of every span ending there.
  for (const double c : coordinates) {
    double pixels = mStops.empty() ? c * scale : mStops.back().second + (c - mStops.back().first) * scale;
    for (const Span& s : spans)
      if (s.to == c && s.from < s.to) pixels = std::max(pixels, (*this)(s.from) + s.minPixels);
    mStops.emplace_back(c, pixels);
  }
}

double DialogUnitMap::operator()(double units) const {
  // The last stop at or before units, then the scale onwards; before the first stop the scale alone.
  auto after = std::upper_bound(mStops.begin(), mStops.end(), units,
                                [](double u, const std::pair<double, double>& stop) { return u < stop.first; });
  if (after == mStops.begin()) return units * mScale;
  const auto& [at, pixels] = *(after - 1);
  return pixels + (units - at) * mScale;
}

}  // namespace shell
