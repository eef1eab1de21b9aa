/*
 * Checks that RecordingGraphics turns each drawing call of a control into one record holding its
 * operation, rectangle, radius, blend weight, text, font and arguments. It also checks that
 * DumpControlGeometry prints one line per attached control, giving index, type, rectangle,
 * parameter, tag and a hidden mark. A test recording delegate backs the graphics object, and
 * controls are attached before they are recorded or dumped.
 */
#include "frame/gfx/recording_graphics.h"

#include <gtest/gtest.h>

#include "frame/gfx/keyboard_control.h"
#include "frame/gfx/text_control.h"
#include "tests/frame/gfx/gfx_fixture.h"

namespace frame::gfx {
namespace {

// Wraps its circle and text in a layer only while disabled, so the number of records shows whether
// the disabled state reached Draw.
class Dimmed : public Control {
 public:
  explicit Dimmed(const Rect& r) : Control(r) {}
  void Draw(Graphics& g) override {
    if (IsDisabled()) g.StartLayer(GetRECT());
    const Blend quarter{0.25f};
    g.FillCircle(COLOR_BLACK, 10, 20, 5, &quarter);
    g.DrawText(Text(11, COLOR_WHITE, "JetBrainsMono-Regular", EAlign::Near), "Hi", GetRECT());
    if (IsDisabled()) g.EndLayer(0.4f);
  }
};

TEST(RecordingGraphics, LogsPrimitivesWithGeometryColourAndWeight) {
  test::RecordingDelegate delegate;
  RecordingGraphics g(delegate);
  auto* control = static_cast<Dimmed*>(g.AttachControl(new Dimmed({0, 0, 40, 40})));
  control->SetDisabled(true);
  const auto records = g.RecordDraw(*control);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].mOp, "StartLayer");
  EXPECT_EQ(records[1].mOp, "FillCircle");
  // The circle at centre (10, 20) with radius 5 is logged as its bounding box: 10 - 5 = 5, 20 - 5
  // = 15, 10 + 5 = 15, 20 + 5 = 25.
  EXPECT_EQ(records[1].mRect, Rect(5, 15, 15, 25));
  EXPECT_FLOAT_EQ(records[1].mRadius, 5);
  EXPECT_FLOAT_EQ(records[1].mWeight, 0.25f);
  EXPECT_EQ(records[2].mText, "Hi");
  EXPECT_EQ(records[2].mFont, "JetBrainsMono-Regular");
  // The first argument of a text record is the font size, 11.
  EXPECT_FLOAT_EQ(records[2].mArgs[0], 11);
  EXPECT_EQ(records[3].mOp, "EndLayer");
  EXPECT_FLOAT_EQ(records[3].mArgs[0], 0.4f);
}

TEST(RecordingGraphics, DumpsTheGeometryOfEveryControl) {
  test::RecordingDelegate delegate;
  RecordingGraphics g(delegate);
  // Attached first, the background takes index 0 in the dump.
  g.AttachPanelBackground(COLOR_BLACK);
  g.AttachControl(new TextControl({14, 48, 286.64f, 70}, "TITLE"));
  // The second argument is the tag that the dump shows as 15, and hiding adds the trailing hidden
  // mark.
  g.AttachControl(new KeyboardControl({0, 560, 900, 640}, 36, 72), 15)->Hide(true);
  EXPECT_EQ(DumpControlGeometry(g),
            "0 frame::gfx::PanelControl (0, 0, 900, 640) param -1 tag -1\n"
            "1 frame::gfx::TextControl (14, 48, 286.64, 70) param -1 tag -1\n"
            "2 frame::gfx::KeyboardControl (0, 560, 900, 640) param -1 tag 15 hidden\n");
}

}  // namespace
}  // namespace frame::gfx
