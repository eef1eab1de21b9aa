/*
 * Draws an open path of straight segments in one colour and thickness through a list of points;
 * fewer than two points draw nothing, and the path is not closed.
 */
#pragma once

#include <initializer_list>

#include "frame/gfx/color.h"
#include "frame/gfx/graphics.h"

struct PolylinePoint {
  float x;
  float y;
};

// Joins consecutive points with straight lines.
inline void DrawPolyline(frame::gfx::Graphics& g, const frame::gfx::Color& color, float thickness,
                         std::initializer_list<PolylinePoint> points) {
  const PolylinePoint* previous = nullptr;
  for (const PolylinePoint& p : points) {
    if (previous) g.DrawLine(color, previous->x, previous->y, p.x, p.y, nullptr, thickness);
    previous = &p;
  }
}
