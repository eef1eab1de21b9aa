// The drawing operations of the graphics context, on cairo.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/gfx/dot_cache.h"
#include "frame/gfx/font_cache.h"
#include "frame/gfx/graphics.h"

namespace frame::gfx {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026

// Channels are 0 to 255 and cairo takes 0 to 1; the alpha is also multiplied by the blend's
// weight, so A 255 under a weight of 0.5 paints at alpha 0.5.
void SetSource(cairo_t* cr, const Color& c, const Blend* blend) {
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * BlendWeight(blend));
}

void RoundRectPath(cairo_t* cr, const Rect& r, float cornerRadius) {
  // The radius is capped at half the shorter side so opposite corner arcs cannot overlap: a 40 by
  // 10 rect with radius 8 gets radius 5, and its short ends become semicircles. A zero or negative
  // radius falls back to a plain rectangle.
  const double radius = std::min<double>(cornerRadius, 0.5 * std::min(r.W(), r.H()));
  if (radius <= 0.0) {
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    return;
  }
  // A new sub-path keeps the first arc from being joined by a line to an earlier current point;
  // the arcs run from the top-right corner clockwise on screen, and cairo links each to the
  // previous one with a straight edge.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.R - radius, r.T + radius, radius, -0.5 * std::numbers::pi, 0.0);
  cairo_arc(cr, r.R - radius, r.B - radius, radius, 0.0, 0.5 * std::numbers::pi);
  cairo_arc(cr, r.L + radius, r.B - radius, radius, 0.5 * std::numbers::pi, std::numbers::pi);
  cairo_arc(cr, r.L + radius, r.T + radius, radius, std::numbers::pi, 1.5 * std::numbers::pi);
  cairo_close_path(cr);
}

void TrianglePath(cairo_t* cr, float x1, float y1, float x2, float y2, float x3, float y3) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_line_to(cr, x3, y3);
  cairo_close_path(cr);
}

// cairo_stroke and cairo_fill consume the path, so each shape built before these helpers is drawn
// once and then gone.
void Stroke(cairo_t* cr, const Color& c, const Blend* blend, float thickness) {
  SetSource(cr, c, blend);
  cairo_set_line_width(cr, thickness);
  cairo_stroke(cr);
}

void Fill(cairo_t* cr, const Color& c, const Blend* blend) {
  SetSource(cr, c, blend);
  cairo_fill(cr);
}

// The byte index end moved back to the start of the UTF-8 sequence it falls in.
size_t CodepointBoundary(const std::string& s, size_t end) {
  while (end > 0 && end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  // Continuation bytes have the bit pattern 10xxxxxx, and the loop has stepped back over them; 0
  // and any index at or past the end come back unchanged, so s.size() still stands for the whole
  // string.
  return end;
}

}  // namespace

// Each shape method starts a new path so that segments left by the Path calls are not drawn with
// it; with no cairo context (headless) they all do nothing.
void Graphics::FillRect(const Color& color, const Rect& r, const Blend* blend) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  cairo_rectangle(mCairo, r.L, r.T, r.W(), r.H());
  Fill(mCairo, color, blend);
}

void Graphics::DrawRect(const Color& color, const Rect& r, const Blend* blend, float thickness) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  cairo_rectangle(mCairo, r.L, r.T, r.W(), r.H());
  Stroke(mCairo, color, blend, thickness);
}

void Graphics::FillRoundRect(const Color& color, const Rect& r, float cornerRadius, const Blend* blend) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  RoundRectPath(mCairo, r, cornerRadius);
  Fill(mCairo, color, blend);
}

void Graphics::DrawRoundRect(const Color& color, const Rect& r, float cornerRadius, const Blend* blend,
                             float thickness) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  RoundRectPath(mCairo, r, cornerRadius);
  Stroke(mCairo, color, blend, thickness);
}

void Graphics::FillCircle(const Color& color, float cx, float cy, float r, const Blend* blend) {
  // A zero or negative radius draws nothing. The source is set before the dot cache is tried; when
  // mDots->Fill returns true the circle counts as drawn and the arc is skipped.
  if (!mCairo || r <= 0.0f) return;
  cairo_new_path(mCairo);
  SetSource(mCairo, color, blend);
  if (mDots->Fill(mCairo, cx, cy, r)) return;
  cairo_arc(mCairo, cx, cy, r, 0.0, kTwoPi);
  cairo_fill(mCairo);
}

void Graphics::DrawCircle(const Color& color, float cx, float cy, float r, const Blend* blend, float thickness) {
  if (!mCairo || r <= 0.0f) return;
  cairo_new_path(mCairo);
  cairo_arc(mCairo, cx, cy, r, 0.0, kTwoPi);
  Stroke(mCairo, color, blend, thickness);
}

void Graphics::FillEllipse(const Color& color, const Rect& r, const Blend* blend) {
  // An empty rect is skipped because scaling by a zero width or height would make cairo's matrix
  // singular.
  if (!mCairo || r.Empty()) return;
  cairo_new_path(mCairo);
  cairo_save(mCairo);
  // The ellipse is a unit circle under a translate and scale; cairo records the path in device
  // space, so restoring the matrix before filling keeps the ellipse shape.
  cairo_translate(mCairo, r.MW(), r.MH());
  cairo_scale(mCairo, 0.5 * r.W(), 0.5 * r.H());
  cairo_arc(mCairo, 0.0, 0.0, 1.0, 0.0, kTwoPi);
  cairo_restore(mCairo);
  Fill(mCairo, color, blend);
}

void Graphics::FillArc(const Color& color, float cx, float cy, float r, float a1, float a2, const Blend* blend) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  // Starting at the centre makes a pie slice: the arc is joined to the centre by a line, and
  // closing the path returns to it.
  cairo_move_to(mCairo, cx, cy);
  cairo_arc(mCairo, cx, cy, r, a1, a2);
  cairo_close_path(mCairo);
  Fill(mCairo, color, blend);
}

void Graphics::DrawArc(const Color& color, float cx, float cy, float r, float a1, float a2, const Blend* blend,
                       float thickness) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  cairo_arc(mCairo, cx, cy, r, a1, a2);
  Stroke(mCairo, color, blend, thickness);
}

void Graphics::DrawLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend,
                        float thickness) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  cairo_move_to(mCairo, x1, y1);
  cairo_line_to(mCairo, x2, y2);
  Stroke(mCairo, color, blend, thickness);
}

void Graphics::DrawDottedLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend,
                              float thickness, float dashLen) {
  if (!mCairo) return;
  // Equal on and off lengths; the dash is cleared after the line so later strokes are solid.
  const double dashes[2] = {dashLen, dashLen};
  cairo_set_dash(mCairo, dashes, 2, 0.0);
  DrawLine(color, x1, y1, x2, y2, blend, thickness);
  cairo_set_dash(mCairo, nullptr, 0, 0.0);
}

void Graphics::FillTriangle(const Color& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const Blend* blend) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  TrianglePath(mCairo, x1, y1, x2, y2, x3, y3);
  Fill(mCairo, color, blend);
}

void Graphics::DrawTriangle(const Color& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const Blend* blend, float thickness) {
  if (!mCairo) return;
  cairo_new_path(mCairo);
  TrianglePath(mCairo, x1, y1, x2, y2, x3, y3);
  Stroke(mCairo, color, blend, thickness);
}

// ---- Paths ----

void Graphics::PathClear() {
  if (mCairo) cairo_new_path(mCairo);
}

void Graphics::PathMoveTo(float x, float y) {
  if (mCairo) cairo_move_to(mCairo, x, y);
}

void Graphics::PathLineTo(float x, float y) {
  if (mCairo) cairo_line_to(mCairo, x, y);
}

void Graphics::PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (mCairo) cairo_curve_to(mCairo, x1, y1, x2, y2, x3, y3);
}

// cairo_arc sweeps toward increasing angles, which runs clockwise on screen because y points down;
// cairo_arc_negative sweeps the other way.
void Graphics::PathArc(float cx, float cy, float r, float a1, float a2, bool clockwise) {
  if (!mCairo) return;
  if (clockwise) {
    cairo_arc(mCairo, cx, cy, r, a1, a2);
  } else {
    cairo_arc_negative(mCairo, cx, cy, r, a1, a2);
  }
}

void Graphics::PathClose() {
  if (mCairo) cairo_close_path(mCairo);
}

void Graphics::PathRect(const Rect& r) {
  if (mCairo) cairo_rectangle(mCairo, r.L, r.T, r.W(), r.H());
}

void Graphics::PathRoundRect(const Rect& r, float cornerRadius) {
  if (mCairo) RoundRectPath(mCairo, r, cornerRadius);
}

void Graphics::PathCircle(float cx, float cy, float r) {
  if (!mCairo) return;
  // The sub-path keeps the circle from being joined to the previous point of the path being built.
  cairo_new_sub_path(mCairo);
  cairo_arc(mCairo, cx, cy, r, 0.0, kTwoPi);
  cairo_close_path(mCairo);
}

void Graphics::PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (mCairo) TrianglePath(mCairo, x1, y1, x2, y2, x3, y3);
}

void Graphics::PathFill(const Pattern& pattern, const FillOptions& options, const Blend* blend) {
  if (!mCairo) return;
  SetSource(mCairo, pattern.mColor, blend);
  // The rule is put back to winding afterwards, since Fill and FillRect never set it. With
  // mPreserve the path survives for a following PathStroke.
  cairo_set_fill_rule(mCairo,
                      options.mFillRule == EFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  if (options.mPreserve) {
    cairo_fill_preserve(mCairo);
  } else {
    cairo_fill(mCairo);
  }
  cairo_set_fill_rule(mCairo, CAIRO_FILL_RULE_WINDING);
}

void Graphics::PathStroke(const Pattern& pattern, float thickness, const StrokeOptions& options, const Blend* blend) {
  if (!mCairo) return;
  SetSource(mCairo, pattern.mColor, blend);
  cairo_set_line_width(mCairo, thickness);
  // The option's underlying value indexes these tables, so values 0, 1 and 2 give butt, round and
  // square caps and miter, round and bevel joins in that order.
  static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
  cairo_set_line_cap(mCairo, kCaps[static_cast<int>(options.mCapOption)]);
  cairo_set_line_join(mCairo, kJoins[static_cast<int>(options.mJoinOption)]);
  cairo_set_miter_limit(mCairo, options.mMiterLimit);
  if (options.mDashLength > 0.0f) {
    const double dashes[2] = {options.mDashLength, options.mDashLength};
    cairo_set_dash(mCairo, dashes, 2, 0.0);
  }
  if (options.mPreserve) {
    cairo_stroke_preserve(mCairo);
  } else {
    cairo_stroke(mCairo);
  }
  // The dash, cap, join and miter limit go back to cairo's defaults, because the fixed-style
  // helpers set only the source and width.
  cairo_set_dash(mCairo, nullptr, 0, 0.0);
  cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(mCairo, 10.0);
}

// ---- Text ----

float Graphics::MeasureTextWidth(const Text& text, const char* str) {
  // The font cache splits the string into runs, and the runs are measured at the style's size.
  std::vector<FontCache::Run> runs;
  mFonts->SplitRuns(text.mFont, str, runs);
  return static_cast<float>(mFonts->MeasureRuns(runs, text.mSize));
}

// bounds is in and out: on entry the box to align in, on exit the text's own box. Box 0 to 100
// with width 40 and Center gives 30 to 70; the height is the font's ascent plus descent.
float Graphics::MeasureText(const Text& text, const char* str, Rect& bounds) {
  const float width = MeasureTextWidth(text, str);
  double ascent = 0.0, descent = 0.0;
  mFonts->GetExtents(text.mFont, text.mSize, ascent, descent);
  const float height = static_cast<float>(ascent + descent);
  float left = bounds.L;
  if (text.mAlign == EAlign::Center) left = bounds.MW() - 0.5f * width;
  if (text.mAlign == EAlign::Far) left = bounds.R - width;
  float top = bounds.T;
  if (text.mVAlign == EVAlign::Middle) top = bounds.MH() - 0.5f * height;
  if (text.mVAlign == EVAlign::Bottom) top = bounds.B - height;
  bounds = {left, top, left + width, top + height};
  return width;
}

void Graphics::DrawText(const Text& text, const char* str, const Rect& bounds, const Blend* blend) {
  // A null or empty string draws nothing.
  if (!mCairo || !str || !*str) return;
  std::vector<FontCache::Run> runs;
  mFonts->SplitRuns(text.mFont, str, runs);
  float size = text.mSize;
  double width = mFonts->MeasureRuns(runs, size);
  const double boxWidth = bounds.W();
  // A box of zero width sets no limit, so overflow handling runs only for a positive width the
  // text exceeds.
  if (boxWidth > 0.0 && width > boxWidth) {
    if (text.mOverflow == EOverflow::Shrink) {
      // The size shrinks in proportion, then the text is measured again: width 200 in a box of 100
      // turns size 14 into 7.
      size = static_cast<float>(size * boxWidth / width);
      width = mFonts->MeasureRuns(runs, size);
    } else if (text.mOverflow == EOverflow::Ellipsis) {
      // The longest prefix of whole codepoints that fits with the ellipsis.
      std::string all(str);
      // Binary search over byte lengths: lo is a length known to fit, hi an upper bound. If no
      // prefix fits, fitted stays the ellipsis alone. For a 6-byte string the first try is (0 + 6
      // + 1) / 2 = 3 bytes plus the ellipsis.
      size_t lo = 0, hi = all.size();
      std::string fitted = kEllipsis;
      while (lo < hi) {
        const size_t mid = CodepointBoundary(all, (lo + hi + 1) / 2);
        // Snapping to a codepoint start can land at or below lo when no boundary lies between
        // them; the search stops there instead of looping.
        if (mid <= lo) break;
        const std::string candidate = all.substr(0, mid) + kEllipsis;
        mFonts->SplitRuns(text.mFont, candidate.c_str(), runs);
        if (mFonts->MeasureRuns(runs, size) <= boxWidth) {
          lo = mid;
          fitted = candidate;
        } else {
          // A failed length lowers hi below mid and then back to a codepoint start, so every
          // candidate ends on whole codepoints.
          hi = mid - 1;
          hi = CodepointBoundary(all, hi);
        }
      }
      // runs is rebuilt because the loop leaves it holding the last candidate tried, which may be
      // one that did not fit.
      mFonts->SplitRuns(text.mFont, fitted.c_str(), runs);
      width = mFonts->MeasureRuns(runs, size);
    }
  }
  // Placed by the style's own size: a text shrunk to fit keeps the baseline it would have unshrunk,
  // in line with its unshrunk neighbours.
  double ascent = 0.0, descent = 0.0;
  mFonts->GetExtents(text.mFont, text.mSize, ascent, descent);
  double x = bounds.L;
  if (text.mAlign == EAlign::Center) x = bounds.MW() - 0.5 * width;
  if (text.mAlign == EAlign::Far) x = bounds.R - width;
  // The baseline sits ascent below the top. With T 0, B 40, ascent 12 and descent 4, Middle gives
  // 20 - 8 + 12 = 24 and Bottom gives 40 - 4 = 36.
  double y = bounds.T + ascent;
  if (text.mVAlign == EVAlign::Middle) y = bounds.MH() - 0.5 * (ascent + descent) + ascent;
  if (text.mVAlign == EVAlign::Bottom) y = bounds.B - descent;

  SetSource(mCairo, text.mFGColor, blend);
  cairo_new_path(mCairo);
  cairo_move_to(mCairo, x, y);
  // cairo_show_text advances the current point, so each run starts where the previous one ended,
  // in its own face at the possibly shrunk size.
  for (const FontCache::Run& run : runs) {
    cairo_set_font_face(mCairo, run.mFace);
    cairo_set_font_size(mCairo, size);
    cairo_show_text(mCairo, run.mText.c_str());
  }
  // Clears the current point that show_text leaves behind.
  cairo_new_path(mCairo);
}

// ---- Layers and clips ----

void Graphics::StartLayer(const Rect& r) {
  if (!mCairo) return;
  // The save also holds the clip, and the pushed group collects everything drawn until EndLayer.
  // mSaveStack marks layers true and clips false, so each end call undoes only its own kind.
  cairo_save(mCairo);
  cairo_new_path(mCairo);
  cairo_rectangle(mCairo, r.L, r.T, r.W(), r.H());
  cairo_clip(mCairo);
  cairo_push_group(mCairo);
  mSaveStack.push_back(true);
}

void Graphics::EndLayer(float opacity) {
  // An EndLayer that does not match an open layer on top of the stack is ignored.
  if (!mCairo || mSaveStack.empty() || !mSaveStack.back()) return;
  mSaveStack.pop_back();
  // The group becomes the source and is painted with the opacity clamped to 0 to 1, within the
  // clip; the restore then drops the clip and the saved source.
  cairo_pop_group_to_source(mCairo);
  cairo_paint_with_alpha(mCairo, std::clamp(opacity, 0.0f, 1.0f));
  cairo_restore(mCairo);
}

void Graphics::PushClip(const Rect& r) {
  if (!mCairo) return;
  // The save lets PopClip undo this clip; cairo_clip intersects it with any enclosing clip.
  cairo_save(mCairo);
  cairo_new_path(mCairo);
  cairo_rectangle(mCairo, r.L, r.T, r.W(), r.H());
  cairo_clip(mCairo);
  mSaveStack.push_back(false);
}

void Graphics::PopClip() {
  // Does nothing when the top of the stack is a layer, so a layer's save is not restored by a clip
  // pop.
  if (!mCairo || mSaveStack.empty() || mSaveStack.back()) return;
  mSaveStack.pop_back();
  cairo_restore(mCairo);
}

}  // namespace frame::gfx
