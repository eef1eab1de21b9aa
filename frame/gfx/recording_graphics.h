#pragma once

#include <string>
#include <vector>

#include "frame/gfx/graphics.h"

namespace frame::gfx {

// A graphics context that logs every drawing primitive instead of drawing it, so that a control's
// drawing can be compared exactly with its numbered steps, without pixels. Each record holds the
// operation's name, its rectangle (for circles and arcs the circle's bounding square), radius,
// colour, blend weight, line thickness, angles or path points and text.
class RecordingGraphics : public Graphics {
 public:
  struct Record {
    std::string mOp;
    Rect mRect;
    float mRadius = 0.0f;
    Color mColor;
    float mWeight = 1.0f;
    float mThickness = 0.0f;
    std::vector<float> mArgs;  // angles, points, dash length, opacity or text size
    std::string mText;
    std::string mFont;
  };

  RecordingGraphics(EditorDelegate& delegate, int width = 900, int height = 640);

  // Draws one control (hidden or not) into the log; returns the records it produced.
  std::vector<Record> RecordDraw(Control& control);
  // Draws every visible control in list order, then the corner resizer.
  std::vector<Record> RecordAll();
  const std::vector<Record>& Records() const { return mRecords; }
  void ClearRecords() { mRecords.clear(); }

  void FillRect(const Color& color, const Rect& r, const Blend* blend = nullptr) override;
  void DrawRect(const Color& color, const Rect& r, const Blend* blend = nullptr, float thickness = 1.0f) override;
  void FillRoundRect(const Color& color, const Rect& r, float cornerRadius, const Blend* blend = nullptr) override;
  void DrawRoundRect(const Color& color, const Rect& r, float cornerRadius, const Blend* blend = nullptr,
                     float thickness = 1.0f) override;
  void FillCircle(const Color& color, float cx, float cy, float r, const Blend* blend = nullptr) override;
  void DrawCircle(const Color& color, float cx, float cy, float r, const Blend* blend = nullptr,
                  float thickness = 1.0f) override;
  void FillEllipse(const Color& color, const Rect& r, const Blend* blend = nullptr) override;
  void FillArc(const Color& color, float cx, float cy, float r, float a1, float a2,
               const Blend* blend = nullptr) override;
  void DrawArc(const Color& color, float cx, float cy, float r, float a1, float a2, const Blend* blend = nullptr,
               float thickness = 1.0f) override;
  void DrawLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend = nullptr,
                float thickness = 1.0f) override;
  void DrawDottedLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend = nullptr,
                      float thickness = 1.0f, float dashLen = 2.0f) override;
  void FillTriangle(const Color& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const Blend* blend = nullptr) override;
  void DrawTriangle(const Color& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const Blend* blend = nullptr, float thickness = 1.0f) override;
  void PathClear() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3) override;
  void PathArc(float cx, float cy, float r, float a1, float a2, bool clockwise = true) override;
  void PathClose() override;
  void PathRect(const Rect& r) override;
  void PathRoundRect(const Rect& r, float cornerRadius) override;
  void PathCircle(float cx, float cy, float r) override;
  void PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3) override;
  void PathFill(const Pattern& pattern, const FillOptions& options = {}, const Blend* blend = nullptr) override;
  void PathStroke(const Pattern& pattern, float thickness, const StrokeOptions& options = {},
                  const Blend* blend = nullptr) override;
  void DrawText(const Text& text, const char* str, const Rect& bounds, const Blend* blend = nullptr) override;
  void StartLayer(const Rect& r) override;
  void EndLayer(float opacity) override;
  void PushClip(const Rect& r) override;
  void PopClip() override;

 private:
  Record& Add(const char* op, const Color& color = COLOR_TRANSPARENT, const Blend* blend = nullptr);
  std::vector<Record> mRecords;
};

// One line per control of the context, in list order: index, class name, rectangle, parameter,
// tag and "hidden" / "disabled" when so. For comparing a layout with its table.
std::string DumpControlGeometry(const Graphics& graphics);

}  // namespace frame::gfx
