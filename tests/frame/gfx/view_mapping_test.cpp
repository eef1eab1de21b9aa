/*
 * Tests how the fixed 900 by 640 design maps onto a platform view of any size, and how wheel
 * deltas become notches. ViewTransform::Fit picks one scale and an offset that centres the design.
 * ToView goes from design to view, and ToDesignX and ToDesignY go back, so hit testing can run on
 * view coordinates converted to design ones.
 */
#include <gtest/gtest.h>

#include "frame/gfx/platform_view.h"
#include "tests/frame/gfx/gfx_fixture.h"

namespace frame::gfx {
namespace {

TEST(ViewTransform, FitsTheDesignCentredAtTheSmallerRatio) {
  struct Case {
    int viewW, viewH;
    float scale, offsetX, offsetY;
  };
  // Each case takes the smaller of the two ratios. For example, 450 by 640 gives ratios 0.5 and 1,
  // so the scale is 0.5; the scaled height of 320 leaves 320 spare, which is split to give 160
  // above.
  const Case cases[] = {
      {900, 640, 1.0f, 0, 0},  {450, 640, 0.5f, 0, 160}, {1800, 640, 1.0f, 450, 0},
      {1350, 960, 1.5f, 0, 0}, {675, 500, 0.75f, 0, 10}, {1000, 640, 1.0f, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.viewW << "x" << c.viewH);
    const ViewTransform t = ViewTransform::Fit(900, 640, c.viewW, c.viewH);
    EXPECT_FLOAT_EQ(t.mScale, c.scale);
    EXPECT_FLOAT_EQ(t.mOffsetX, c.offsetX);
    EXPECT_FLOAT_EQ(t.mOffsetY, c.offsetY);
    // A view pixel maps back to the design point it shows.
    const Rect v = t.ToView({100, 200, 300, 400});
    EXPECT_FLOAT_EQ(t.ToDesignX(v.L), 100.0f);
    EXPECT_FLOAT_EQ(t.ToDesignY(v.B), 400.0f);
  }
}

TEST(ViewTransform, HitTestingWorksAtNonIntegerScales) {
  test::RecordingDelegate delegate;
  auto g = test::MakeContext(delegate);
  std::vector<std::string> log;
  g->AttachControl(new test::ProbeControl({100, 100, 101, 101}, COLOR_RED, log, "pixel"));
  const ViewTransform t = ViewTransform::Fit(900, 640, 675, 500);  // 0.75, 10 pixels down
  // The view pixel that shows design (100.5, 100.5).
  const float vx = 100.5f * 0.75f, vy = 100.5f * 0.75f + 10.0f;
  g->OnMouseDown(t.ToDesignX(vx), t.ToDesignY(vy), {.L = true});
  // One view pixel to the right is 1 / 0.75, about 1.33 design units: 75.375 + 1 maps to about
  // 101.8, past the one-unit control, so only the first press is logged.
  g->OnMouseDown(t.ToDesignX(vx + 1.0f), t.ToDesignY(vy), {.L = true});
  EXPECT_EQ(log.size(), 1u);
}

TEST(WheelAccumulator, DeliversOneNotchPerWholeDeltaPositiveUpwards) {
  struct Case {
    std::vector<double> deltas;  // as the window system reports them, positive downwards
    std::vector<int> notches;
  };
  // Fractions carry over between calls: three deltas of -0.4 give a notch only at the third. The
  // sign is flipped, so a downward delta gives a negative notch.
  const Case cases[] = {
      {{-1.0}, {1}},
      {{1.0, 1.0}, {-1, -1}},
      {{-0.4, -0.4, -0.4}, {0, 0, 1}},
      {{0.3, -0.3, 2.5}, {0, 0, -2}},
  };
  for (const Case& c : cases) {
    WheelAccumulator wheel;
    std::vector<int> got;
    for (double d : c.deltas) got.push_back(wheel.Add(d));
    EXPECT_EQ(got, c.notches);
  }
}

}  // namespace
}  // namespace frame::gfx
