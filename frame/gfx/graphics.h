#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/gfx/color.h"
#include "frame/gfx/control.h"
#include "frame/gfx/draw_options.h"
#include "frame/gfx/graphics_base.h"
#include "frame/gfx/rect.h"
#include "frame/gfx/text.h"
#include "frame/key_press.h"
#include "frame/midi_msg.h"

using cairo_t = struct _cairo;

namespace frame {
class EditorDelegate;
}

namespace frame::gfx {

class DotCache;
class FontCache;
class PlatformView;
class PopupMenu;
class PanelControl;
class CornerResizerControl;

enum class EUIResizerMode { Scale, Size };

// The editor's graphics context: the control list with its tags, the dispatch of mouse, wheel and
// key events to the controls, the dirty and redraw rules, the drawing operations the controls use
// (cairo with fonts from .ttf files through FreeType), pop-up menus and text entry, and the
// delegate's entry points. It knows no window system: a platform view (installed with
// SetPlatformViewFactory) hosts it in a window; without one it draws wherever it is asked to
// (the headless driver), and menu and text-entry requests wait until someone answers them.
//
// All coordinates are design pixels (the editor's fixed size); the platform maps window pixels
// to design pixels before calling the event entry points. Main thread only.
class Graphics : public GraphicsBase {
 public:
  using KeyHandlerFunc = std::function<bool(const KeyPress& key, bool isUp)>;
  using ClockFunc = std::function<double()>;  // milliseconds, steadily rising

  Graphics(EditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.0f);
  ~Graphics() override;

  Rect GetBounds() const { return {0.0f, 0.0f, static_cast<float>(Width()), static_cast<float>(Height())}; }

  // ---- Window ----
  // Removes every control, then opens the drawing view inside the native parent through the
  // installed platform view factory. Returns the native view, or null (no parent, no factory,
  // or a headless context).
  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  // The native view, or null.
  void* GetWindow() const;
  PlatformView* GetPlatformView() const { return mView.get(); }
  void SetScreenScale(float scale) override;
  // A new design size and drawing scale; every control is redrawn. With needsPlatformResize the
  // window itself must change, so the delegate is asked for a window of the scaled size.
  void Resize(int width, int height, float scale, bool needsPlatformResize) override;

  // ---- Delegate to controls ----
  void SetParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  void SetControlValueFromDelegate(int ctrlTag, double normalizedValue) override;
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) override;
  void ForwardMidiMsg(const MidiMsg& msg) override;
  // A key from the delegate, taken at the last pointer position.
  bool OnKeyDown(const KeyPress& key) override;
  bool OnKeyUp(const KeyPress& key) override;

  // ---- Controls ----
  // Appends the control, takes ownership and enters the tag when it is 0 or more (a tag already
  // taken keeps naming the control attached first).
  Control* AttachControl(Control* control, int tag = kNoTag);
  // Attaches the panel background at the front of the list: it becomes control 0.
  void AttachPanelBackground(const Pattern& color);
  // Attaches the corner resizer, which is drawn and hit-tested above every control.
  void AttachCornerResizer(EUIResizerMode mode = EUIResizerMode::Scale, bool layoutOnResize = false,
                           const Color& color = COLOR_TRANSLUCENT, const Color& mouseOverColor = COLOR_BLACK,
                           const Color& dragColor = COLOR_BLACK, float size = 20.0f);
  CornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  void RemoveAllControls();
  int NControls() const { return static_cast<int>(mControls.size()); }
  Control* GetControl(int index) const;             // null outside the list
  int GetControlIdx(const Control* control) const;  // -1 when not attached
  Control* GetControlWithTag(int tag) const;
  // Calls func for every control bound to the parameter, in list order.
  void ForControlWithParam(int paramIdx, const std::function<void(Control&)>& func);
  void ForAllControls(const std::function<void(Control&)>& func);
  void SetAllControlsDirty();
  // The panel background's colour (the colour outside the scaled design), black without one.
  Color GetBackgroundColor() const;

  // ---- Input settings ----
  void EnableMouseOver(bool enable) { mMouseOverEnabled = enable; }
  bool MouseOverEnabled() const { return mMouseOverEnabled; }
  // Keys that the control under the pointer did not take go to this handler.
  void SetKeyHandlerFunc(KeyHandlerFunc func) { mKeyHandlerFunc = std::move(func); }
  // Runs when the view stops receiving key events (for example to release held notes).
  void SetFocusLostFunc(std::function<void()> func) { mFocusLostFunc = std::move(func); }
  // Installs the computer-keyboard note handler (QwertyNoteKeyHandler) as the key handler, with a
  // copy of the callback, which sees every note message it sends.
  void SetQwertyMidiKeyHandlerFunc(std::function<void(const MidiMsg&)> func = nullptr);
  // The clock that decides double-clicks and runs animations; the steady clock by default.
  void SetClock(ClockFunc clock) { mClock = std::move(clock); }
  double NowMs() const;
  // Two presses count as a double-click when at most this long apart and this close.
  static constexpr double kDoubleClickMs = 400.0;
  static constexpr float kDoubleClickDistance = 4.0f;

  // ---- Events, in design pixels ----
  void OnMouseDown(float x, float y, const MouseMod& mod);
  void OnMouseUp(float x, float y, const MouseMod& mod);
  // A pointer move with a button held (delivered to the control that took the press).
  void OnMouseDrag(float x, float y, float dX, float dY, const MouseMod& mod);
  // A pointer move without a button: mouse-over tracking.
  void OnMouseOver(float x, float y, const MouseMod& mod);
  void OnMouseOut();
  // d: notches, positive upwards; only the topmost control under the pointer gets it.
  void OnMouseWheel(float x, float y, const MouseMod& mod, float d);
  // The control under the pointer first, then the key handler: presses only without Ctrl or Alt,
  // releases always.
  bool OnKeyDown(float x, float y, const KeyPress& key);
  bool OnKeyUp(float x, float y, const KeyPress& key);
  // The view stopped receiving key events: the focus moved, or a menu, pop-up or other window took
  // the keyboard, or a grab was broken. Releases of the keys held so far will not arrive; the
  // platform view calls this every time it happens.
  void OnFocusLost();
  // The topmost control that takes the mouse at the point (visible, enabled, not ignoring the
  // mouse, its target rectangle holding the point), or null.
  Control* GetMouseControl(float x, float y) const;
  Control* GetCapturedControl() const { return mCapturedControl; }
  Control* GetMouseOverControl() const { return mMouseOverControl; }

  // ---- Menus, text entry, links ----
  // Shows the menu at bounds and returns at once; the choice reaches the control's
  // OnPopupMenuSelection later (through DeliverPopupMenuChoice).
  void CreatePopupMenu(Control& control, PopupMenu& menu, const Rect& bounds, int valIdx = 0);
  // Shows a text entry over bounds with str; a confirmed text reaches OnTextEntryCompletion.
  void CreateTextEntry(Control& control, const Text& text, const Rect& bounds, const char* str, int valIdx = 0);
  // A text entry over the control for the value of its parameter valIdx.
  void PromptUserInput(Control& control, int valIdx = 0);
  // Opens a web or mail address in the desktop's handler; false when not opened.
  bool OpenURL(const char* url, const char* msgWindowTitle = nullptr, const char* confirmMsg = nullptr,
               const char* errMsgOnFailure = nullptr);

  struct PopupMenuRequest {
    Control* mControl = nullptr;
    PopupMenu* mMenu = nullptr;
    Rect mBounds;
    int mValIdx = 0;
  };
  struct TextEntryRequest {
    Control* mControl = nullptr;
    Text mText;
    Rect mBounds;
    std::string mStr;
    int mValIdx = 0;
  };
  // The open menu or entry (nullptr when none).
  const PopupMenuRequest* GetPendingPopupMenu() const { return mPendingMenu.mControl ? &mPendingMenu : nullptr; }
  const TextEntryRequest* GetPendingTextEntry() const { return mPendingEntry.mControl ? &mPendingEntry : nullptr; }
  // Answers the open menu: chosenMenu is the (sub)menu holding the item, its chosen index set;
  // null for a dismissal. Headings, disabled items and separators are not delivered (false).
  bool DeliverPopupMenuChoice(PopupMenu* chosenMenu);
  // Answers the open entry: the text when confirmed, null when cancelled.
  void DeliverTextEntry(const char* str);

  // ---- Redraw ----
  // Collects the rectangles to repaint (dirty visible controls, shown, hidden and disabled ones);
  // false when nothing needs drawing. Runs the controls' animations first.
  bool IsDirty(std::vector<Rect>& region);
  // Repaints the region into cr (already mapped to design pixels): every visible control that
  // intersects it, bottom-up, each clipped to its own rectangle within the region, then the
  // corner resizer. A control becomes clean when the region covers it; one drawn only in part
  // stays dirty for the next frame. Returns the number of controls drawn.
  int Paint(cairo_t* cr, const std::vector<Rect>& region);
  // Repaints everything.
  int PaintAll(cairo_t* cr);

  // ---- Drawing operations (only valid inside Paint) ----
  // Angles are radians, 0 along +x, growing clockwise on screen (y grows downwards).
  virtual void FillRect(const Color& color, const Rect& r, const Blend* blend = nullptr);
  virtual void DrawRect(const Color& color, const Rect& r, const Blend* blend = nullptr, float thickness = 1.0f);
  virtual void FillRoundRect(const Color& color, const Rect& r, float cornerRadius, const Blend* blend = nullptr);
  virtual void DrawRoundRect(const Color& color, const Rect& r, float cornerRadius, const Blend* blend = nullptr,
                             float thickness = 1.0f);
  virtual void FillCircle(const Color& color, float cx, float cy, float r, const Blend* blend = nullptr);
  virtual void DrawCircle(const Color& color, float cx, float cy, float r, const Blend* blend = nullptr,
                          float thickness = 1.0f);
  virtual void FillEllipse(const Color& color, const Rect& r, const Blend* blend = nullptr);
  // A pie slice from angle a1 to a2.
  virtual void FillArc(const Color& color, float cx, float cy, float r, float a1, float a2,
                       const Blend* blend = nullptr);
  virtual void DrawArc(const Color& color, float cx, float cy, float r, float a1, float a2,
                       const Blend* blend = nullptr, float thickness = 1.0f);
  virtual void DrawLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend = nullptr,
                        float thickness = 1.0f);
  virtual void DrawDottedLine(const Color& color, float x1, float y1, float x2, float y2, const Blend* blend = nullptr,
                              float thickness = 1.0f, float dashLen = 2.0f);
  virtual void FillTriangle(const Color& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const Blend* blend = nullptr);
  virtual void DrawTriangle(const Color& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const Blend* blend = nullptr, float thickness = 1.0f);

  // The path API: build a path, then fill or stroke it.
  virtual void PathClear();
  virtual void PathMoveTo(float x, float y);
  virtual void PathLineTo(float x, float y);
  virtual void PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
  virtual void PathArc(float cx, float cy, float r, float a1, float a2, bool clockwise = true);
  virtual void PathClose();
  virtual void PathRect(const Rect& r);
  virtual void PathRoundRect(const Rect& r, float cornerRadius);
  virtual void PathCircle(float cx, float cy, float r);
  virtual void PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
  virtual void PathFill(const Pattern& pattern, const FillOptions& options = {}, const Blend* blend = nullptr);
  virtual void PathStroke(const Pattern& pattern, float thickness, const StrokeOptions& options = {},
                          const Blend* blend = nullptr);

  // Text is UTF-8 in a font loaded with LoadFont; a glyph the font lacks comes from another
  // loaded font. See Text for alignment and overflow.
  virtual void DrawText(const Text& text, const char* str, const Rect& bounds, const Blend* blend = nullptr);
  // The advance width of str at the text's size; bounds becomes the box the text would take when
  // drawn in bounds (its width and the font's height, aligned as the style says).
  virtual float MeasureText(const Text& text, const char* str, Rect& bounds);
  float MeasureTextWidth(const Text& text, const char* str);

  // Everything drawn between StartLayer and EndLayer goes into an off-screen layer of r, which is
  // then composited at the opacity.
  virtual void StartLayer(const Rect& r);
  virtual void EndLayer(float opacity);
  // Restricts drawing to r (within the control's own clip) until PopClip.
  virtual void PushClip(const Rect& r);
  virtual void PopClip();

  // Loads a font file (found through the resource look-up) under a name; false when it cannot
  // be loaded (reported once on standard error; its name then draws with a fallback face).
  bool LoadFont(const char* fontID, const char* fileName);
  // Loads the bundled fonts, kSansFont and kMonoFont; false when one of them cannot be loaded.
  bool LoadBundledFonts();
  bool HasFont(const char* fontID) const;

  // Installs the view made by OpenWindow; the view factory uses it.
  void SetPlatformView(std::unique_ptr<PlatformView> view);

 protected:
  cairo_t* GetCairo() const { return mCairo; }

 private:
  void UpdateMouseOver(Control* control, float x, float y, const MouseMod& mod);
  void AddDirtyRect(const Rect& r);
  void OnControlHidden(Control& control);
  void OnControlDisabled(Control& control);
  void UpdatePeerControls(Control& caller, int valIdx);
  void DrawControl(Control& control, const std::vector<Rect>& region);
  void ForgetControl(const Control* control);
  friend class Control;

  std::vector<std::unique_ptr<Control>> mControls;
  std::unordered_map<int, Control*> mTaggedControls;
  std::unique_ptr<CornerResizerControl> mCornerResizer;
  PanelControl* mPanel = nullptr;
  std::unique_ptr<PlatformView> mView;
  std::unique_ptr<FontCache> mFonts;
  std::unique_ptr<DotCache> mDots;
  cairo_t* mCairo = nullptr;
  std::vector<bool> mSaveStack;  // open layers (true) and clips (false), innermost last
  std::vector<Rect> mPendingDirty;

  bool mMouseOverEnabled = false;
  KeyHandlerFunc mKeyHandlerFunc;
  std::function<void()> mFocusLostFunc;
  ClockFunc mClock;
  Control* mCapturedControl = nullptr;
  Control* mMouseOverControl = nullptr;
  float mMouseX = -1.0f;
  float mMouseY = -1.0f;
  bool mMouseInside = false;
  Control* mLastClickControl = nullptr;
  double mLastClickMs = -1.0e9;
  float mLastClickX = 0.0f;
  float mLastClickY = 0.0f;
  bool mLastClickRight = false;

  PopupMenuRequest mPendingMenu;
  TextEntryRequest mPendingEntry;
};

// Makes the editor's graphics context for a delegate (the plug-in's make-graphics function).
Graphics* MakeGraphics(EditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.0f);

}  // namespace frame::gfx
