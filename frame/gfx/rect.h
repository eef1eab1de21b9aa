#pragma once

#include <algorithm>

namespace frame::gfx {

// An axis-aligned rectangle (left, top, right, bottom) in design pixels; y grows downwards.
// A point lies inside when L <= x < R and T <= y < B, so an empty rectangle contains no point.
struct Rect {
  float L = 0.0f;
  float T = 0.0f;
  float R = 0.0f;
  float B = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }  // horizontal centre
  constexpr float MH() const { return 0.5f * (T + B); }  // vertical centre
  constexpr bool Empty() const { return !(R > L && B > T); }

  constexpr bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  constexpr bool Contains(const Rect& r) const { return r.L >= L && r.R <= R && r.T >= T && r.B <= B; }
  constexpr bool Intersects(const Rect& r) const {
    return !Empty() && !r.Empty() && r.L < R && r.R > L && r.T < B && r.B > T;
  }

  // The overlap of both rectangles; empty (all zero) when they do not overlap.
  constexpr Rect Intersect(const Rect& r) const {
    if (!Intersects(r)) return {};
    return {std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B)};
  }
  // The smallest rectangle holding both; an empty side is ignored.
  constexpr Rect Union(const Rect& r) const {
    if (Empty()) return r;
    if (r.Empty()) return *this;
    return {std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B)};
  }

  constexpr Rect GetPadded(float d) const { return {L - d, T - d, R + d, B + d}; }
  constexpr Rect GetPadded(float l, float t, float r, float b) const { return {L + l, T + t, R + r, B + b}; }
  constexpr Rect GetTranslated(float x, float y) const { return {L + x, T + y, R + x, B + y}; }
  constexpr Rect GetScaled(float s) const { return {L * s, T * s, R * s, B * s}; }
  // A rectangle of the given size centred on this one's centre.
  constexpr Rect GetCentredInside(float w, float h) const {
    return {MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h};
  }
  // The rectangle grown outwards to whole pixels.
  Rect GetPixelAligned() const;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace frame::gfx
