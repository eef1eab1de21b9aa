/*
 * A Graphics that draws nothing and instead appends one Record per drawing, path, text, layer or
 * clip call. Each Record names the operation and keeps its colour, blend weight and arguments.
 * RecordDraw and RecordAll run the controls' Draw against this context and return only the records
 * those calls added, so the caller can inspect what was drawn. DumpControlGeometry writes one text
 * line per control with its type, rectangle, parameter, tag and state.
 */
#include "frame/gfx/recording_graphics.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "frame/gfx/corner_resizer_control.h"

namespace frame::gfx {

namespace {
// The square around a circle, used as mRect for circles and arcs; centre (10, 10) with radius 4
// gives (6, 6, 14, 14).
Rect CircleBox(float cx, float cy, float r) { return {cx - r, cy - r, cx + r, cy + r}; }
}  // namespace

RecordingGraphics::RecordingGraphics(EditorDelegate& delegate, int width, int height)
    : Graphics(delegate, width, height) {}

// The returned reference points into mRecords, so it must be filled before the next Add, whose
// push_back may move the vector's storage.
RecordingGraphics::Record& RecordingGraphics::Add(const char* op, const Color& color, const Blend* blend) {
  Record record;
  record.mOp = op;
  record.mColor = color;
  record.mWeight = BlendWeight(blend);
  mRecords.push_back(record);
  return mRecords.back();
}

std::vector<RecordingGraphics::Record> RecordingGraphics::RecordDraw(Control& control) {
  // Records from earlier calls stay in mRecords; starting the returned copy at this size keeps
  // only what this Draw added.
  const size_t first = mRecords.size();
  control.Draw(*this);
  return {mRecords.begin() + static_cast<std::ptrdiff_t>(first), mRecords.end()};
}

std::vector<RecordingGraphics::Record> RecordingGraphics::RecordAll() {
  const size_t first = mRecords.size();
  // Visible controls draw in index order; the corner resizer, when present and visible, draws
  // last.
  for (int i = 0; i < NControls(); ++i)
    if (!GetControl(i)->IsHidden()) GetControl(i)->Draw(*this);
  if (GetCornerResizer() && !GetCornerResizer()->IsHidden()) GetCornerResizer()->Draw(*this);
  return {mRecords.begin() + static_cast<std::ptrdiff_t>(first), mRecords.end()};
}

void RecordingGraphics::FillRect(const Color& color, const Rect& r, const Blend* blend) {
  Add("FillRect", color, blend).mRect = r;
}

void RecordingGraphics::DrawRect(const Color& color, const Rect& r, const Blend* blend, float thickness) {
  Record& record = Add("DrawRect", color, blend);
  record.mRect = r;
  record.mThickness = thickness;
}

void RecordingGraphics::FillRoundRect(const Color& color, const Rect& r, float cornerRadius, const Blend* blend) {
  Record& record = Add("FillRoundRect", color, blend);
  record.mRect = r;
  record.mRadius = cornerRadius;
}

void RecordingGraphics::DrawRoundRect(const Color& color, const Rect& r, float cornerRadius, const Blend* blend,
                                      float thickness) {
  Record& record = Add("DrawRoundRect", color, blend);
  record.mRect = r;
  record.mRadius = cornerRadius;
  record.mThickness = thickness;
}

void RecordingGraphics::FillCircle(const Color& color, float cx, float cy, float r, const Blend* blend) {
  Record& record = Add("FillCircle", color, blend);
  record.mRect = CircleBox(cx, cy, r);
  record.mRadius = r;
}

void RecordingGraphics::DrawCircle(const Color& color, float cx, float cy, float r, const Blend* blend,
                                   float thickness) {
  Record& record = Add("DrawCircle", color, blend);
  record.mRect = CircleBox(cx, cy, r);
  record.mRadius = r;
  record.mThickness = thickness;
}

void RecordingGraphics::FillEllipse(const Color& color, const Rect& r, const Blend* blend) {
  Add("FillEllipse", color, blend).mRect = r;
}

void RecordingGraphics::FillArc(const Color& color, float cx, float cy, float r, float a1, float a2,
                                const Blend* blend) {
  Record& record = Add("FillArc", color, blend);
  record.mRect = CircleBox(cx, cy, r);
  record.mRadius = r;
  record.mArgs = {a1, a2};
}

void RecordingGraphics::DrawArc(const Color& color, float cx, float cy, float r, float a1, float a2, const Blend* blend,
                                float thickness) {
  Record& record = Add("DrawArc", color, blend);
  record.mRect = CircleBox(cx, cy, r);
  record.mRadius = r;
  record.mThickness = thickness;
  record.mArgs = {a1, a2};
}

void RecordingGraphics::DrawLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend,
                                 float thickness) {
  Record& record = Add("DrawLine", color, blend);
  // The endpoints go into mRect unordered as L=x1, T=y1, R=x2, B=y2, so a line from (10, 20) to
  // (5, 2) keeps L 10 and R 5.
  record.mRect = {x1, y1, x2, y2};
  record.mThickness = thickness;
}

void RecordingGraphics::DrawDottedLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend,
                                       float thickness, float dashLen) {
  Record& record = Add("DrawDottedLine", color, blend);
  record.mRect = {x1, y1, x2, y2};
  record.mThickness = thickness;
  record.mArgs = {dashLen};
}

void RecordingGraphics::FillTriangle(const Color& color, float x1, float y1, float x2, float y2, float x3, float y3,
                                     const Blend* blend) {
  // Triangles leave mRect unset and keep their three vertices in mArgs as x1, y1, x2, y2, x3, y3.
  Add("FillTriangle", color, blend).mArgs = {x1, y1, x2, y2, x3, y3};
}

void RecordingGraphics::DrawTriangle(const Color& color, float x1, float y1, float x2, float y2, float x3, float y3,
                                     const Blend* blend, float thickness) {
  Record& record = Add("DrawTriangle", color, blend);
  record.mArgs = {x1, y1, x2, y2, x3, y3};
  record.mThickness = thickness;
}

// Path-building calls pass no colour or blend of their own, only geometry.
void RecordingGraphics::PathClear() { Add("PathClear"); }
void RecordingGraphics::PathMoveTo(float x, float y) { Add("PathMoveTo").mArgs = {x, y}; }
void RecordingGraphics::PathLineTo(float x, float y) { Add("PathLineTo").mArgs = {x, y}; }
void RecordingGraphics::PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  Add("PathCurveTo").mArgs = {x1, y1, x2, y2, x3, y3};
}
void RecordingGraphics::PathArc(float cx, float cy, float r, float a1, float a2, bool clockwise) {
  Record& record = Add("PathArc");
  record.mRect = CircleBox(cx, cy, r);
  record.mRadius = r;
  // mArgs holds the two angles, then the direction as 1 for clockwise and 0 otherwise.
  record.mArgs = {a1, a2, clockwise ? 1.0f : 0.0f};
}
void RecordingGraphics::PathClose() { Add("PathClose"); }
void RecordingGraphics::PathRect(const Rect& r) { Add("PathRect").mRect = r; }
void RecordingGraphics::PathRoundRect(const Rect& r, float cornerRadius) {
  Record& record = Add("PathRoundRect");
  record.mRect = r;
  record.mRadius = cornerRadius;
}
void RecordingGraphics::PathCircle(float cx, float cy, float r) {
  Record& record = Add("PathCircle");
  record.mRect = CircleBox(cx, cy, r);
  record.mRadius = r;
}
void RecordingGraphics::PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  Add("PathTriangle").mArgs = {x1, y1, x2, y2, x3, y3};
}

void RecordingGraphics::PathFill(const Pattern& pattern, const FillOptions& options, const Blend* blend) {
  // Only the pattern's colour is kept; mArgs[0] is 1 for the even-odd fill rule and 0 for any
  // other rule.
  Add("PathFill", pattern.mColor, blend).mArgs = {options.mFillRule == EFillRule::EvenOdd ? 1.0f : 0.0f};
}

void RecordingGraphics::PathStroke(const Pattern& pattern, float thickness, const StrokeOptions& options,
                                   const Blend* blend) {
  Record& record = Add("PathStroke", pattern.mColor, blend);
  record.mThickness = thickness;
  // The cap and join enums are stored as their numeric values, followed by the miter limit and the
  // dash length.
  record.mArgs = {static_cast<float>(options.mCapOption), static_cast<float>(options.mJoinOption), options.mMiterLimit,
                  options.mDashLength};
}

void RecordingGraphics::DrawText(const Text& text, const char* str, const Rect& bounds, const Blend* blend) {
  Record& record = Add("DrawText", text.mFGColor, blend);
  record.mRect = bounds;
  // Null text or a null font is recorded as an empty string; mArgs keeps the size, then the
  // horizontal and vertical alignment.
  record.mText = str ? str : "";
  record.mFont = text.mFont ? text.mFont : "";
  record.mArgs = {text.mSize, static_cast<float>(text.mAlign), static_cast<float>(text.mVAlign)};
}

// Layers and clips are only recorded, so later records are neither clipped nor composited.
void RecordingGraphics::StartLayer(const Rect& r) { Add("StartLayer").mRect = r; }
void RecordingGraphics::EndLayer(float opacity) { Add("EndLayer").mArgs = {opacity}; }
void RecordingGraphics::PushClip(const Rect& r) { Add("PushClip").mRect = r; }
void RecordingGraphics::PopClip() { Add("PopClip"); }

std::string DumpControlGeometry(const Graphics& graphics) {
  std::string out;
  for (int i = 0; i < graphics.NControls(); ++i) {
    const Control& control = *graphics.GetControl(i);
    int status = 0;
    // __cxa_demangle returns a malloc'd name, which the unique_ptr frees with std::free; on
    // failure the raw typeid name is printed instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(control).name(), nullptr, nullptr, &status),
                                                std::free);
    const Rect& r = control.GetRECT();
    // snprintf cuts any longer line to 511 characters plus the terminator.
    char line[512];
    // Example: a hidden control at index 2 of type frame::gfx::PanelControl at (0, 0, 400, 300)
    // prints "2 frame::gfx::PanelControl (0, 0, 400, 300) param P tag T hidden", where P and T are
    // its parameter index and tag.
    std::snprintf(line, sizeof line, "%d %s (%g, %g, %g, %g) param %d tag %d%s%s\n", i,
                  status == 0 && name ? name.get() : typeid(control).name(), r.L, r.T, r.R, r.B, control.GetParamIdx(),
                  control.GetTag(), control.IsHidden() ? " hidden" : "", control.IsDisabled() ? " disabled" : "");
    out += line;
  }
  return out;
}

}  // namespace frame::gfx
