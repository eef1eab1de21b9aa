// The plug-in's editor functions: the graphics context, the layout of the frame, header, pages,
// keyboard strip and about overlay, and the gear's functions.

#include <memory>

#include "editor/controls/gear_button.h"
#include "editor/controls/panel_segments.h"
#include "editor/controls/preset_strip.h"
#include "editor/controls/tolvane_about_dialog.h"
#include "editor/controls/view_tab_bar.h"
#include "editor/editor_tags.h"
#include "editor/page_layouts.h"
#include "editor/switch_editor_view.h"
#include "editor/theme.h"
#include "editor/tolvane_config.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/keyboard_control.h"
#include "frame/gfx/qwerty_key_handler.h"
#include "plugin/tolvane_plugin.h"

namespace {

using frame::gfx::Color;
using frame::gfx::Rect;

constexpr int kDesignWidth = 900;
constexpr int kDesignHeight = 640;
constexpr int kFramesPerSecond = 60;
// Height of the on-screen keyboard strip at the bottom: only the stand-alone application has one.
constexpr float kStandaloneKeyboardHeight = 80.0f;
constexpr int kKeyboardLowestNote = 36;
constexpr int kKeyboardHighestNote = 72;
const Color kWhiteKey{255, 230, 230, 228};
const Color kBlackKey{255, 28, 28, 32};
const Color kKeyFrame{255, 60, 60, 68};

// Shows notes played from the computer keyboard on the keyboard strip; notes outside its range
// still sound but are not shown.
struct ShowQwertyNote {
  frame::gfx::Graphics* graphics;

  void operator()(const frame::MidiMsg& msg) const {
    auto* keyboard = dynamic_cast<frame::gfx::KeyboardControl*>(graphics->GetControlWithTag(kTagKeyboard));
    if (!keyboard) return;
    const int status = msg.mStatus & 0xF0;
    if (status != 0x90 && status != 0x80 && status != 0xA0) return;
    const int note = msg.mData1;
    if (note < keyboard->GetMinNote() || note > keyboard->GetMaxNote()) return;
    keyboard->SetNoteFromMidi(note, status == 0x90);
  }
};

}  // namespace

frame::gfx::Graphics* TolvanePlugin::MakeEditorGraphics() {
  return frame::gfx::MakeGraphics(*this, kDesignWidth, kDesignHeight, kFramesPerSecond, 1.0f);
}

void TolvanePlugin::LayoutEditor(frame::gfx::Graphics* graphics) {
  if (!graphics) return;
  frame::gfx::Graphics& g = *graphics;
  const Rect bounds = g.GetBounds();

  if (g.NControls() > 0) {
    // Re-layout: the design keeps its size, so only the two full-window controls take the
    // context's bounds again.
    for (frame::gfx::Control* control : {g.GetControl(0), g.GetControlWithTag(kTagPanelSegments)}) {
      if (!control) continue;
      control->SetTargetAndDrawRECTs(bounds);
      control->SetMouseIsOver(false);
      control->OnResize();
    }
    return;
  }

  g.LoadBundledFonts();
  g.AttachCornerResizer(frame::gfx::EUIResizerMode::Scale, false, frame::gfx::COLOR_TRANSLUCENT,
                        frame::gfx::COLOR_BLACK, frame::gfx::COLOR_BLACK, 20.0f);
  // Control 0; its colour also fills the window around the scaled design.
  g.AttachPanelBackground(Theme::kBackground);

  const float keyboardHeight = GetAPI() == frame::kAPIApp ? kStandaloneKeyboardHeight : 0.0f;
  auto* panel = new PanelSegments(bounds, kViewMain, keyboardHeight);
  panel->SetIgnoreMouse(true);
  g.AttachControl(panel, kTagPanelSegments);

  g.EnableMouseOver(true);

  auto views = std::make_shared<EditorViews>();
  const float w = bounds.W(), h = bounds.H();
  g.AttachControl(new PresetStrip({22.0f, 8.0f, 22.0f + 0.4f * (w - 48.0f), 32.0f}, this));
  g.AttachControl(new ViewTabBar({w - 286.0f, 4.0f, w - 46.0f, 38.0f}, SwitchEditorView(*this, g, views)));
  g.AttachControl(new GearButton(
      {w - 42.0f, 8.0f, w - 18.0f, 32.0f}, [this] { OpenAboutOverlay(); }, [this] { return IsAboutOverlayOpen(); }));

  PageLayout pages{*this, g, *views, keyboardHeight};
  LayoutFXPage(pages);
  LayoutModPage(pages);
  LayoutMainPage(pages);
  UpdateReverbModeUI(-1);

  if (keyboardHeight > 0.0f) {
    g.AttachControl(new frame::gfx::KeyboardControl({0.0f, h - keyboardHeight, w, h}, kKeyboardLowestNote,
                                                    kKeyboardHighestNote, true, kWhiteKey, kBlackKey,
                                                    Theme::kAccentPrimary, kKeyFrame, frame::gfx::DEFAULT_HLCOLOR),
                    kTagKeyboard);
    // The overlay takes the keys first while it is open, wherever the pointer is, so that Escape
    // always closes it; every other key plays notes.
    auto notes = std::make_shared<frame::gfx::QwertyNoteKeyHandler>(g, ShowQwertyNote{&g});
    g.SetKeyHandlerFunc([this, notes](const frame::KeyPress& key, bool isUp) {
      if (!isUp && IsAboutOverlayOpen() && mAboutDialog->OnKeyDown(-1.0f, -1.0f, key)) return true;
      return (*notes)(key, isUp);
    });
    // Once key events stop reaching the editor no key release arrives: no note may stay held.
    g.SetFocusLostFunc([notes] { notes->ReleaseAll(); });
  }

  // Last, so that it is drawn above everything, the keyboard strip included.
  auto* about = new TolvaneAboutDialog(bounds, TolvaneConfig::kProductInfo, nullptr);
  g.AttachControl(about);
  about->Hide(true);
  mAboutDialog = about;
}

void TolvanePlugin::OpenAboutOverlay() {
  if (mAboutDialog) mAboutDialog->Open();
}

void TolvanePlugin::OnUIClose() {
  // Closing the editor ends the notes its keys hold, while the context can still send them.
  if (GetUI()) GetUI()->OnFocusLost();
  mAboutDialog = nullptr;
}

bool TolvanePlugin::IsAboutOverlayOpen() const { return mAboutDialog && !mAboutDialog->IsHidden(); }
