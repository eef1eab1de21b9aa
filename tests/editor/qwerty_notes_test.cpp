// Notes from the computer keyboard in the open editor: the key table, octave shifts, the strip,
// and held notes ending when the window loses the focus or the editor closes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/controls/tolvane_about_dialog.h"
#include "editor/editor_tags.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/headless_driver.h"
#include "frame/gfx/key_codes.h"
#include "frame/gfx/keyboard_control.h"
#include "frame/gfx/qwerty_key_handler.h"
#include "frame/instance_info.h"
#include "tests/editor/editor_test_support.h"

namespace {

using frame::KeyPress;
using tolvane::editor_test::TemporaryHome;

// The plug-in with a record of every message the editor sends towards the audio thread.
class RecordingPlugin : public TolvanePlugin {
 public:
  RecordingPlugin() : TolvanePlugin(frame::InstanceInfo{}) { OnParamReset(frame::kReset); }
  void SendMidiMsgFromUI(const frame::MidiMsg& msg) override {
    sent.push_back(msg);
    TolvanePlugin::SendMidiMsgFromUI(msg);
  }
  std::vector<frame::MidiMsg> sent;
};

std::string Signed(char sign, int note) {
  std::string text(1, sign);
  text += std::to_string(note);
  return text;
}

// "+48" for a note-on of 48 at velocity 127, "-48" for a note-off at velocity 0.
std::vector<std::string> Notes(const std::vector<frame::MidiMsg>& sent) {
  std::vector<std::string> notes;
  for (const frame::MidiMsg& m : sent) {
    const bool on = m.mStatus == 0x90 && m.mData2 == 127;
    const bool off = m.mStatus == 0x80 && m.mData2 == 0;
    notes.push_back(Signed(on ? '+' : off ? '-' : '?', m.mData1));
  }
  return notes;
}

class QwertyNotesTest : public ::testing::Test {
 protected:
  QwertyNotesTest() {
    frame::gfx::QwertyNoteKeyHandler::SharedState() = {};
    plugin = std::make_unique<RecordingPlugin>();
    driver = std::make_unique<frame::gfx::HeadlessDriver>(*plugin, 1.0f);
    driver->MouseMove(450, 300);
  }
  ~QwertyNotesTest() override {
    driver.reset();
    frame::gfx::QwertyNoteKeyHandler::SharedState() = {};
  }
  static KeyPress Key(int vk, bool ctrl = false, bool alt = false) { return KeyPress{"", vk, false, ctrl, alt}; }
  bool Down(int vk) { return driver->KeyDown(Key(vk)); }
  bool Up(int vk) { return driver->KeyUp(Key(vk)); }
  frame::gfx::KeyboardControl* Strip() {
    return dynamic_cast<frame::gfx::KeyboardControl*>(driver->GetGraphics().GetControlWithTag(kTagKeyboard));
  }
  std::vector<std::string> Sent() { return Notes(plugin->sent); }

  TemporaryHome home;
  std::unique_ptr<RecordingPlugin> plugin;
  std::unique_ptr<frame::gfx::HeadlessDriver> driver;
};

TEST_F(QwertyNotesTest, EveryNoteKeyPlaysItsSemitoneAndLightsTheStrip) {
  const std::string keys = "AWSEDFTGYHUJKOL";
  for (size_t i = 0; i < keys.size(); ++i) {
    const int note = 48 + static_cast<int>(i);
    SCOPED_TRACE(keys[i]);
    plugin->sent.clear();
    EXPECT_TRUE(Down(keys[i]));
    EXPECT_TRUE(Down(keys[i]));  // the platform's key repeat sends nothing more
    EXPECT_TRUE(Strip()->IsNoteDown(note));
    EXPECT_TRUE(Up(keys[i]));
    EXPECT_FALSE(Strip()->IsNoteDown(note));
    EXPECT_EQ(Sent(), (std::vector<std::string>{Signed('+', note), Signed('-', note)}));
  }
}

TEST_F(QwertyNotesTest, KeysWithoutANoteDoNothingButAreHandled) {
  for (const int vk : std::vector<int>{'B', 'C', 'I', 'M', 'N', 'P', 'Q', 'R', 'V', '1', ' ', frame::gfx::kVK_LEFT}) {
    EXPECT_TRUE(Down(vk)) << vk;
    EXPECT_TRUE(Up(vk)) << vk;
  }
  EXPECT_TRUE(plugin->sent.empty());
}

TEST_F(QwertyNotesTest, OctaveShiftsReleaseHeldNotes) {
  Down('A');
  Down('D');
  Down('Z');  // base 36: 48 and 52 end, lowest first
  EXPECT_EQ(Sent(), (std::vector<std::string>{"+48", "+52", "-48", "-52"}));
  EXPECT_FALSE(Strip()->IsNoteDown(48));
  EXPECT_FALSE(Strip()->IsNoteDown(52));
  Up('A');  // that key now stands for 36, which is not held
  Up('D');
  EXPECT_EQ(plugin->sent.size(), 4u);
  Down('A');
  Up('A');
  EXPECT_EQ(Sent().back(), "-36");
  // Up to the top: 96, where "L" plays 110, which sounds but is not shown.
  for (int i = 0; i < 6; ++i) Down('X');
  EXPECT_EQ(frame::gfx::QwertyNoteKeyHandler::SharedState().mBase, 96);
  plugin->sent.clear();
  Down('L');
  EXPECT_EQ(Sent(), (std::vector<std::string>{"+110"}));
  Down('X');  // no higher octave, but the held note still ends
  EXPECT_EQ(Sent(), (std::vector<std::string>{"+110", "-110"}));
}

TEST_F(QwertyNotesTest, ModifierKeysNeverPlayButAlwaysRelease) {
  EXPECT_FALSE(driver->KeyDown(Key('A', true)));
  EXPECT_FALSE(driver->KeyDown(Key('S', false, true)));
  EXPECT_TRUE(plugin->sent.empty());
  Down('D');
  driver->KeyUp(Key('D', true));  // released while Ctrl is held
  EXPECT_EQ(Sent(), (std::vector<std::string>{"+52", "-52"}));
  EXPECT_FALSE(Strip()->IsNoteDown(52));
}

TEST_F(QwertyNotesTest, LosingTheFocusEndsHeldNotes) {
  Down('A');
  Down('K');
  driver->FocusOut();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"+48", "+60", "-48", "-60"}));
  EXPECT_FALSE(Strip()->IsNoteDown(60));
  Up('A');
  Up('K');
  EXPECT_EQ(plugin->sent.size(), 4u);
  Down('A');  // plays again at the next press
  EXPECT_EQ(Sent().back(), "+48");
}

TEST_F(QwertyNotesTest, ClosingTheEditorEndsHeldNotes) {
  Down('G');
  plugin->CloseWindow();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"+55", "-55"}));
  EXPECT_FALSE(frame::gfx::QwertyNoteKeyHandler::SharedState().mKeysDown[55]);
}

TEST_F(QwertyNotesTest, OverlayTakesEscapeAndLetsNotesThrough) {
  plugin->OpenAboutOverlay();
  ASSERT_TRUE(plugin->IsAboutOverlayOpen());
  Down('A');
  Up('A');
  EXPECT_EQ(Sent(), (std::vector<std::string>{"+48", "-48"}));
  EXPECT_TRUE(Down(frame::gfx::kVK_ESCAPE));
  EXPECT_FALSE(plugin->IsAboutOverlayOpen());
  EXPECT_EQ(plugin->sent.size(), 2u);
}

}  // namespace
