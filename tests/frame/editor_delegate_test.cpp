/*
 * Tests the editor delegate's size limits and parameter table, the reset path through the
 * plug-in's change handlers, and how the graphics editor delegate opens, fills, closes and resizes
 * its graphics. RecordingGraphics writes what reaches the graphics into the same log as the
 * plug-in's handlers, so each test checks the whole order of calls. Resize requests that need a
 * platform change go to a global main-window resizer, which the resize test installs and then
 * removes.
 */
#include "frame/editor_delegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/app_host_link.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/graphics_editor_delegate.h"
#include "tests/frame/test_plugin.h"

namespace frame {
namespace {

using test::MakeTestConfig;
using test::TestPlugin;

TEST(EditorDelegate, ConstrainEditorResizeClampsIntoTheLimits) {
  struct Case {
    int width, height;
    bool inside;
    int constrainedWidth, constrainedHeight;
  };
  // Each case gives a requested size, whether it already fits, and the clamped size. For example,
  // 5000 x 100 becomes 4096 x 500 and reports false, while 600 x 500 sits on both minimums and
  // counts as inside.
  const Case cases[] = {
      {500, 700, false, 600, 700}, {900, 640, true, 900, 640},      {5000, 100, false, 4096, 500},
      {600, 500, true, 600, 500},  {4096, 4097, false, 4096, 4096},
  };
  EditorDelegate delegate(0);
  // The arguments are minimum and maximum width, then minimum and maximum height.
  delegate.SetEditorSizeLimits(600, 4096, 500, 4096);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    int width = c.width;
    int height = c.height;
    EXPECT_EQ(delegate.ConstrainEditorResize(width, height), c.inside);
    EXPECT_EQ(width, c.constrainedWidth);
    EXPECT_EQ(height, c.constrainedHeight);
  }
}

TEST(EditorDelegate, CreatesUninitialisedParameters) {
  EditorDelegate delegate(104);
  ASSERT_EQ(delegate.NParams(), 104);
  for (int i = 0; i < 104; ++i) EXPECT_EQ(delegate.GetParam(i)->Type(), Param::kTypeNone);
  EXPECT_EQ(delegate.GetParam(104), nullptr);
  EXPECT_EQ(delegate.GetParam(-1), nullptr);
  // Before any limits are set, the editor has no size, a minimum width of 10 and a maximum height
  // of 100000.
  EXPECT_EQ(delegate.GetEditorWidth(), 0);
  EXPECT_EQ(delegate.GetMinWidth(), 10);
  EXPECT_EQ(delegate.GetMaxHeight(), 100000);
}

TEST(EditorDelegate, ParamResetCallsBothHandlersAlternatingInIndexOrder) {
  TestPlugin plugin({}, MakeTestConfig(104));
  // Each of the 104 parameters logs its change handler and then its UI handler, both with source
  // 0, so the log holds 2 x 104 = 208 lines.
  plugin.OnParamReset(kReset);
  ASSERT_EQ(plugin.mLog.size(), 208u);
  for (int i = 0; i < 104; ++i) {
    EXPECT_EQ(plugin.mLog[static_cast<size_t>(2 * i)], "change " + std::to_string(i) + " src0 off-1");
    EXPECT_EQ(plugin.mLog[static_cast<size_t>(2 * i + 1)], "changeUI " + std::to_string(i) + " src0");
  }
}

// A graphics context that records what the delegate sends it.
class RecordingGraphics : public gfx::Graphics {
 public:
  // The log is held by reference and the destructor writes to it, so the vector must outlive this
  // graphics.
  RecordingGraphics(EditorDelegate& delegate, std::vector<std::string>& log)
      : gfx::Graphics(delegate, 900, 640, 60, 1.0f), mLog(log) {}
  ~RecordingGraphics() override { mLog.push_back("graphics released"); }

  // Returning itself gives the plug-in's OpenWindow a non-null view.
  void* OpenWindow(void*) override {
    mLog.push_back("view opened");
    return this;
  }
  void CloseWindow() override { mLog.push_back("view closed"); }
  void SetParameterValueFromDelegate(int paramIdx, double value, bool normalized) override {
    mLog.push_back("control " + std::to_string(paramIdx) + " " + std::to_string(value) +
                   (normalized ? " norm" : " plain"));
  }
  void ForwardMidiMsg(const MidiMsg& msg) override { mLog.push_back("keyboard " + test::MidiText(msg)); }

  std::vector<std::string>& mLog;
};

TEST(GraphicsEditorDelegate, OpeningMakesLaysOutAndFillsTheEditor) {
  TestPlugin plugin({}, MakeTestConfig(2));
  plugin.GetParam(0)->InitDouble("a", 0.25, 0, 1, 0.001);
  plugin.GetParam(1)->InitEnum("b", 2, 5);
  plugin.mMakeGraphicsFunc = [&plugin] {
    plugin.mLog.push_back("make graphics");
    return new RecordingGraphics(plugin, plugin.mLog);
  };
  plugin.mLayoutFunc = [&plugin](gfx::Graphics* graphics) {
    plugin.mLog.push_back(graphics == plugin.GetUI() ? "layout" : "layout of a stranger");
  };

  EXPECT_EQ(plugin.GetUI(), nullptr);
  EXPECT_NE(plugin.OpenWindow(nullptr), nullptr);
  ASSERT_NE(plugin.GetUI(), nullptr);
  EXPECT_EQ(plugin.GetAAXViewInterface(), plugin.GetUI());
  // For each parameter in index order, the delegate forwards the normalized value, the graphics
  // updates its controls, and the plug-in's UI handler runs with source 4. The enum default of 2
  // out of 5 values normalizes to 2 / 4 = 0.5.
  const std::vector<std::string> opened = {
      "make graphics",
      "view opened",
      "layout",
      "toUI param 0 0.25 norm",
      "control 0 0.250000 norm",
      "changeUI 0 src4",
      "toUI param 1 0.5 norm",
      "control 1 0.500000 norm",
      "changeUI 1 src4",
  };
  EXPECT_EQ(plugin.mLog, opened);

  plugin.mLog.clear();
  // MIDI sent from the delegate reaches the graphics' keyboard path. Closing then closes the view
  // before the graphics is released.
  plugin.SendMidiMsgFromDelegate(MidiMsg{0, 0x90, 60, 100});
  plugin.CloseWindow();
  EXPECT_EQ(plugin.GetUI(), nullptr);
  const std::vector<std::string> closed = {"toUI midi 90 3c 64", "keyboard 90 3c 64", "view closed",
                                           "graphics released"};
  EXPECT_EQ(plugin.mLog, closed);

  // With no editor open the plug-in's UI handler still runs.
  plugin.mLog.clear();
  plugin.SendParameterValueFromDelegate(1, 3.0, false);
  // The plain value 3 is passed on unnormalized, and with no graphics open no control line
  // appears.
  EXPECT_EQ(plugin.mLog, (std::vector<std::string>{"toUI param 1 3 plain", "changeUI 1 src4"}));
}

namespace resizes {
// Record counts calls to the main-window resizer and keeps the last requested size.
int gCalls = 0;
int gWidth = 0;
int gHeight = 0;
void Record(int width, int height) {
  ++gCalls;
  gWidth = width;
  gHeight = height;
}
}  // namespace resizes

TEST(GraphicsEditorDelegate, ResizeRequestsReachTheMainWindowOnlyWhenThePlatformMustResize) {
  resizes::gCalls = 0;
  SetMainWindowResizer(&resizes::Record);
  std::vector<std::string> log;  // outlives the plug-in, which releases the graphics last
  TestPlugin plugin({}, MakeTestConfig(0));
  plugin.mMakeGraphicsFunc = [&] { return new RecordingGraphics(plugin, log); };
  plugin.OpenWindow(nullptr);
  ASSERT_NE(plugin.GetUI(), nullptr);

  // The window already has its size: only the drawing scale follows.
  plugin.GetUI()->Resize(900, 640, 1.5f, false);
  EXPECT_EQ(resizes::gCalls, 0);
  EXPECT_EQ(plugin.GetUI()->GetDrawScale(), 1.5f);
  // The editor width stays 900 because only the drawing scale changed. Scaled by 1.5, 900 x 640
  // becomes the 1350 x 960 requested below.
  EXPECT_EQ(plugin.GetEditorWidth(), 900);
  // Without a platform resize, the request is accepted but the resizer is not called.
  EXPECT_TRUE(plugin.EditorResizeFromUI(1350, 960, false));
  EXPECT_EQ(resizes::gCalls, 0);

  // Asking for a platform resize sends the scaled size to the resizer and stores it as the editor
  // size.
  plugin.GetUI()->Resize(900, 640, 1.5f, true);
  EXPECT_EQ(resizes::gCalls, 1);
  EXPECT_EQ(resizes::gWidth, 1350);
  EXPECT_EQ(resizes::gHeight, 960);
  EXPECT_EQ(plugin.GetEditorWidth(), 1350);
  EXPECT_EQ(plugin.GetEditorHeight(), 960);

  // The size the editor already has: nothing to do.
  EXPECT_FALSE(plugin.EditorResize(1350, 960));
  EXPECT_EQ(resizes::gCalls, 1);
  // Removes the global resizer so later tests never call Record.
  SetMainWindowResizer(nullptr);
}

}  // namespace
}  // namespace frame
