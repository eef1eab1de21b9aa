// Drawing and redrawing, measured on the pixels of the headless surface.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>

#include "frame/gfx/text_control.h"
#include "tests/frame/gfx/gfx_fixture.h"

namespace frame::gfx {
namespace {

using test::ProbeControl;
using test::RecordingDelegate;

// Draws a translucent disc and a text: anything drawn twice over itself would darken.
class TranslucentControl : public Control {
 public:
  explicit TranslucentControl(const Rect& r) : Control(r) {}
  void Draw(Graphics& g) override {
    const Blend half{0.5f};
    g.FillCircle(COLOR_WHITE, GetRECT().MW(), GetRECT().MH(), 0.45f * GetRECT().W(), &half);
    g.DrawText(Text(14, COLOR_WHITE, "JetBrainsMono-Regular"), "Abc", GetRECT());
  }
};

class LayerControl : public Control {
 public:
  explicit LayerControl(const Rect& r) : Control(r) {}
  void Draw(Graphics& g) override {
    g.StartLayer(GetRECT());
    g.FillRect(COLOR_WHITE, GetRECT());
    g.EndLayer(0.4f);
  }
};

bool SamePixels(const HeadlessDriver& a, const HeadlessDriver& b, int tolerance = 0) {
  for (int y = 0; y < a.SurfaceHeight(); ++y)
    for (int x = 0; x < a.SurfaceWidth(); ++x) {
      const Color p = a.GetSurfacePixel(x, y), q = b.GetSurfacePixel(x, y);
      if (std::abs(p.R - q.R) > tolerance || std::abs(p.G - q.G) > tolerance || std::abs(p.B - q.B) > tolerance)
        return false;
    }
  return true;
}

struct Redraw : testing::Test {
  RecordingDelegate delegate;
  std::vector<std::string> log;

  // A small scene: background, two overlapping boxes, a translucent disc with text on top.
  std::unique_ptr<Graphics> MakeScene(ProbeControl** box = nullptr, TranslucentControl** disc = nullptr) {
    auto g = test::MakeContext(delegate);
    g->AttachPanelBackground(Color(255, 20, 30, 40));
    auto* b = static_cast<ProbeControl*>(
        g->AttachControl(new ProbeControl({100.5f, 100.5f, 300.5f, 200.5f}, COLOR_RED, log, "a")));
    g->AttachControl(new ProbeControl({250, 150, 400, 300}, COLOR_BLUE, log, "b"));
    auto* d = static_cast<TranslucentControl*>(g->AttachControl(new TranslucentControl({200, 120, 320, 240})));
    if (box) *box = b;
    if (disc) *disc = d;
    return g;
  }
};

TEST_F(Redraw, FontsAreLoadedFromTheResourceFolder) {
  auto g = test::MakeContext(delegate);
  EXPECT_TRUE(g->HasFont("Roboto-Regular"));
  EXPECT_TRUE(g->HasFont("JetBrainsMono-Regular"));
  EXPECT_FALSE(g->LoadFont("Missing", "NoSuchFont.ttf"));
}

TEST_F(Redraw, ColoursLayersAndCornersShowInThePixels) {
  auto g = test::MakeContext(delegate);
  g->AttachPanelBackground(COLOR_BLACK);
  g->AttachControl(new ProbeControl({10, 10, 50, 50}, Color(255, 200, 100, 50), log, "box"));
  g->AttachControl(new LayerControl({60, 10, 100, 50}));
  HeadlessDriver driver(*g);
  driver.RenderAll();
  EXPECT_EQ(driver.GetPixel(30, 30), Color(255, 200, 100, 50));
  EXPECT_EQ(driver.GetPixel(5, 5), COLOR_BLACK);
  const Color layered = driver.GetPixel(80, 30);  // white at 0.4 over black
  EXPECT_NEAR(layered.R, 102, 1);
}

TEST_F(Redraw, APartialRepaintGivesTheSamePixelsAsAFullOne) {
  ProbeControl* box = nullptr;
  TranslucentControl* disc = nullptr;
  auto g = MakeScene(&box, &disc);
  HeadlessDriver partial(*g);
  partial.RenderAll();
  box->mColor = COLOR_GREEN;
  box->SetDirty(false);
  disc->SetDirty(false);
  disc->SetDirty(false);
  const int drawn = partial.Render();
  EXPECT_EQ(drawn, 4);  // background, both boxes and the disc intersect the region
  EXPECT_EQ(partial.Render(), 0);

  auto fresh = MakeScene(&box);
  box->mColor = COLOR_GREEN;
  HeadlessDriver full(*fresh);
  full.RenderAll();
  EXPECT_TRUE(SamePixels(partial, full));
}

TEST_F(Redraw, HidingAControlRepaintsWhatLiesUnderIt) {
  ProbeControl* box = nullptr;
  auto g = MakeScene(&box);
  HeadlessDriver driver(*g);
  driver.RenderAll();
  EXPECT_EQ(driver.GetPixel(120, 110), COLOR_RED);
  box->Hide(true);
  EXPECT_GT(driver.Render(), 0);
  EXPECT_EQ(driver.GetPixel(120, 110), Color(255, 20, 30, 40));
  box->Hide(false);
  driver.Render();
  EXPECT_EQ(driver.GetPixel(120, 110), COLOR_RED);
}

// A window takes the dirty region at its frame tick and draws it later. A control that changes in
// between, and that the region meets only in part, is drawn whole by the next frame: a draw of
// only part of a control does not count as having drawn its change.
TEST_F(Redraw, AControlChangedBetweenTickAndDrawIsDrawnWholeByTheNextFrame) {
  auto g = test::MakeContext(delegate);
  g->AttachPanelBackground(COLOR_BLACK);
  auto* below = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl({100, 100, 140, 140}, COLOR_RED, log, "below")));
  auto* cover = static_cast<ProbeControl*>(
      g->AttachControl(new ProbeControl({0, 0, 900, 640}, Color(255, 0, 0, 120), log, "cover")));
  HeadlessDriver driver(*g);
  driver.RenderAll();
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split over two parts" : "one part");
    below->SetDirty(false);
    std::vector<Rect> region = driver.TakeDirtyRegion();
    ASSERT_EQ(region, std::vector<Rect>{Rect(100, 100, 140, 140)});
    if (split) region = {{100, 100, 140, 120}, {100, 120, 140, 140}};
    cover->mColor = split ? Color(255, 0, 120, 0) : Color(255, 120, 120, 0);
    cover->SetDirty(false);
    driver.Paint(region);
    EXPECT_EQ(driver.GetPixel(120, 120), cover->mColor);  // the changed cover is on top where it was drawn
    EXPECT_GT(driver.Render(), 0);
    EXPECT_EQ(driver.GetPixel(500, 400), cover->mColor);  // and everywhere after the next frame
    EXPECT_EQ(driver.Render(), 0);
  }
  // A control drawn whole, by one part or by several that together cover it, is clean.
  below->SetDirty(false);
  driver.Paint({{90, 90, 140, 115}, {90, 115, 150, 150}});
  EXPECT_EQ(driver.Render(), 0);
}

TEST_F(Redraw, OnlyDirtyControlsAreDrawnAndNothingWhenNothingChanged) {
  auto g = test::MakeContext(delegate);
  std::vector<ProbeControl*> boxes;
  for (int i = 0; i < 8; ++i)
    boxes.push_back(static_cast<ProbeControl*>(
        g->AttachControl(new ProbeControl({i * 100.0f, 0, i * 100.0f + 90, 90}, COLOR_RED, log, "box"))));
  HeadlessDriver driver(*g);
  driver.Render();
  EXPECT_EQ(driver.Render(), 0);
  boxes[3]->SetDirty(false);
  EXPECT_EQ(driver.Render(), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(boxes[static_cast<size_t>(i)]->mDraws, i == 3 ? 2 : 1);
}

TEST_F(Redraw, ValueFromTheDelegateAlwaysRedrawsValueFromUserInputOnlyOnChange) {
  auto g = test::MakeContext(delegate);
  auto* box = static_cast<ProbeControl*>(g->AttachControl(new ProbeControl({0, 0, 10, 10}, COLOR_RED, log, "a", 0)));
  HeadlessDriver driver(*g);
  driver.Render();
  box->SetValueFromDelegate(box->GetValue());
  EXPECT_EQ(driver.Render(), 1);
  box->SetValueFromUserInput(box->GetValue());
  EXPECT_EQ(driver.Render(), 0);
  EXPECT_TRUE(delegate.mLog.empty());
  box->SetValueFromUserInput(0.25);
  EXPECT_EQ(driver.Render(), 1);
  EXPECT_EQ(delegate.mLog, (std::vector<std::string>{"param 0 0.25"}));
}

TEST_F(Redraw, AScaleTwoRenderShrunkToScaleOneMatches) {
  auto g = MakeScene();
  HeadlessDriver one(*g, 1.0f);
  one.RenderAll();
  auto g2 = MakeScene();
  HeadlessDriver two(*g2, 2.0f);
  two.RenderAll();
  // Shrink by averaging 2 x 2 blocks.
  cairo_surface_t* shrunk = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 640);
  cairo_t* cr = cairo_create(shrunk);
  cairo_scale(cr, 0.5, 0.5);
  cairo_set_source_surface(cr, two.GetSurface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(shrunk);
  int worst = 0;
  const unsigned char* data = cairo_image_surface_get_data(shrunk);
  const int stride = cairo_image_surface_get_stride(shrunk);
  long differing = 0;
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 900; ++x) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      const Color q = one.GetSurfacePixel(x, y);
      const int d = std::max(
          {std::abs(int((p >> 16) & 0xFF) - q.R), std::abs(int((p >> 8) & 0xFF) - q.G), std::abs(int(p & 0xFF) - q.B)});
      worst = std::max(worst, d);
      if (d > 48) ++differing;
    }
  cairo_surface_destroy(shrunk);
  EXPECT_LT(differing, 200) << "worst " << worst;  // only antialiased edges of text and curves differ
}

TEST_F(Redraw, TextMeasuresTheSameAtEveryScaleAndFallsBackForMissingGlyphs) {
  auto g = test::MakeContext(delegate);
  const Text mono(12, COLOR_WHITE, "JetBrainsMono-Regular");
  const Text roboto(12, COLOR_WHITE, "Roboto-Regular");
  const float w = g->MeasureTextWidth(mono, "ABCDEFGHIJ");
  EXPECT_NEAR(w, 10 * g->MeasureTextWidth(mono, "A"), 0.01);     // monospaced
  EXPECT_GT(g->MeasureTextWidth(roboto, "\xE2\x86\x92"), 1.0f);  // the arrow comes from the other font
  Rect box{0, 0, 100, 20};
  g->MeasureText(mono, "Hi", box);
  EXPECT_NEAR(box.MH(), 10.0f, 0.01f);
}

// Text that cairo would refuse (ill-formed UTF-8, a noncharacter) measures as its replacement
// characters, and what is measured after it measures as before: the long-lived measuring context
// never stays in an error state.
TEST_F(Redraw, TextThatIsNotUtf8LeavesMeasuringIntact) {
  auto g = test::MakeContext(delegate);
  const Text mono(12, COLOR_WHITE, "JetBrainsMono-Regular");
  const float label = g->MeasureTextWidth(mono, "BRIGHTNESS");
  ASSERT_GT(label, 10.0f);
  const float replacement = g->MeasureTextWidth(mono, "\xEF\xBF\xBD");
  const struct {
    const char* text;
    const char* shownAs;
  } cases[] = {
      {"a_\xff\xfe", "a_\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xc3", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"x\xEF\xBF\xBE", "x\xEF\xBF\xBD"},                            // a noncharacter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shownAs);
    EXPECT_GE(g->MeasureTextWidth(mono, c.text), replacement);
    EXPECT_FLOAT_EQ(g->MeasureTextWidth(mono, c.text), g->MeasureTextWidth(mono, c.shownAs));
    EXPECT_FLOAT_EQ(g->MeasureTextWidth(mono, "BRIGHTNESS"), label);
    Rect box{0, 0, 100, 20};
    g->MeasureText(mono, "Hi", box);
    EXPECT_GT(box.H(), 5.0f);
  }
}

TEST_F(Redraw, TooWideTextShrinksWholeOrEndsWithAnEllipsis) {
  auto g = test::MakeContext(delegate);
  g->AttachPanelBackground(COLOR_BLACK);
  auto* shrink = static_cast<TextControl*>(g->AttachControl(
      new TextControl({0, 0, 60, 30}, "A rather long caption", Text(14, COLOR_WHITE, "Roboto-Regular", EAlign::Near))));
  auto* cut = static_cast<TextControl*>(g->AttachControl(
      new TextControl({0, 40, 60, 70}, "A rather long caption",
                      Text(14, COLOR_WHITE, "Roboto-Regular", EAlign::Near, EVAlign::Middle, EOverflow::Ellipsis))));
  HeadlessDriver driver(*g);
  driver.RenderAll();
  auto inkRight = [&](float top, float bottom) {
    float right = -1;
    for (float y = top; y < bottom; y += 1)
      for (float x = 0; x < 100; x += 1)
        if (driver.GetPixel(x, y).R > 60) right = std::max(right, x);
    return right;
  };
  EXPECT_GT(inkRight(0, 30), 50);  // the whole text, scaled down to the box
  EXPECT_LE(inkRight(0, 30), 60);
  EXPECT_LE(inkRight(40, 70), 60);  // cut with an ellipsis
  EXPECT_GT(inkRight(40, 70), 40);
  (void)shrink;
  (void)cut;
}

TEST_F(Redraw, TextShrunkToFitKeepsTheBaselineOfItsStyleInEveryVerticalAlignment) {
  // Capitals without descenders: the lowest ink row is the baseline's.
  for (const EVAlign valign : {EVAlign::Top, EVAlign::Middle, EVAlign::Bottom}) {
    SCOPED_TRACE(static_cast<int>(valign));
    auto g = test::MakeContext(delegate);
    g->AttachPanelBackground(COLOR_BLACK);
    const Text style(14, COLOR_WHITE, "JetBrainsMono-Regular", EAlign::Near, valign);
    g->AttachControl(new TextControl({10, 10.3f, 200, 40.3f}, "EEE", style));
    g->AttachControl(new TextControl({210, 10.3f, 260, 40.3f}, "EEEEEEEEEE", style));  // shrunk to 50 pixels
    HeadlessDriver driver(*g);
    driver.RenderAll();
    auto ink = [&](int left, int right, int& top, int& bottom) {
      top = 1000;
      bottom = -1;
      for (int y = 0; y < 60; ++y)
        for (int x = left; x < right; ++x)
          if (driver.GetSurfacePixel(x, y).R > 60) {
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
          }
    };
    int fullTop = 0, fullBottom = 0, shrunkTop = 0, shrunkBottom = 0;
    ink(10, 200, fullTop, fullBottom);
    ink(210, 260, shrunkTop, shrunkBottom);
    EXPECT_GT(shrunkTop, fullTop);  // smaller capitals
    EXPECT_EQ(shrunkBottom, fullBottom);
  }
}

}  // namespace
}  // namespace frame::gfx
