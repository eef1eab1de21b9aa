#pragma once

#include <functional>
#include <vector>

#include "frame/gfx/mouse_mod.h"
#include "frame/gfx/rect.h"
#include "frame/key_press.h"
#include "frame/midi_msg.h"

namespace frame {
class EditorDelegate;
class Param;
}  // namespace frame

namespace frame::gfx {

class Graphics;
class PopupMenu;

inline constexpr int kNoParameter = -1;
inline constexpr int kNoValIdx = -1;  // "every value" where an operation takes a value index
inline constexpr int kNoTag = -1;

// The base of every control: a drawing rectangle and a hit (target) rectangle in design pixels,
// one or more values 0..1 each optionally bound to a parameter, hidden and disabled states, a
// dirty flag and the gesture handlers, which do nothing unless a class overrides them (a
// double-click returns the bound parameters to their defaults). Attached controls belong to the
// graphics context. Main thread only.
class Control {
 public:
  using ActionFunc = std::function<void(Control*)>;

  Control(const Rect& bounds, int paramIdx = kNoParameter, ActionFunc action = nullptr);
  // A control with several values, one per parameter index given (kNoParameter for none).
  Control(const Rect& bounds, const std::vector<int>& paramIdxs, ActionFunc action = nullptr);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  virtual void Draw(Graphics& g) = 0;

  // Gestures. Coordinates are design pixels.
  virtual void OnMouseDown(float x, float y, const MouseMod& mod);
  virtual void OnMouseUp(float x, float y, const MouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const MouseMod& mod);
  // Default: every bound parameter returns to its default value, sent to the plug-in.
  virtual void OnMouseDblClick(float x, float y, const MouseMod& mod);
  virtual void OnMouseOver(float x, float y, const MouseMod& mod);
  virtual void OnMouseOut();
  // d: notches of the wheel, positive upwards.
  virtual void OnMouseWheel(float x, float y, const MouseMod& mod, float d);
  // True when the control took the key.
  virtual bool OnKeyDown(float x, float y, const KeyPress& key);
  virtual bool OnKeyUp(float x, float y, const KeyPress& key);
  // The choice of a menu opened with Graphics::CreatePopupMenu: the (sub)menu holding the chosen
  // item, its chosen index set; null when the menu was dismissed.
  virtual void OnPopupMenuSelection(PopupMenu* selectedMenu, int valIdx);
  // The text of an entry opened with Graphics::CreateTextEntry, when it was confirmed. Default:
  // the parameter of valIdx takes the value the text stands for.
  virtual void OnTextEntryCompletion(const char* str, int valIdx);
  // A MIDI message the delegate forwards to the editor (only WantsMidi controls get it).
  virtual void OnMidi(const MidiMsg& msg);
  // A message the plug-in sends to this control (by its tag).
  virtual void OnMsgFromDelegate(int msgTag, int dataSize, const void* data);
  virtual bool WantsMidi() const { return false; }
  virtual void OnResize() {}
  virtual void OnRescale() {}
  virtual void OnAttached() {}
  // Whether the control must be drawn in the next frame; overridden by controls that follow live
  // values (always true) or that never ask themselves (always false).
  virtual bool IsDirty();

  // Marks the control for redrawing. With triggerAction the value(s) (valIdx, or all with
  // kNoValIdx) go to the plug-in through the delegate, the other controls of the same parameter
  // follow, and the action function runs.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  void SetClean() { mDirty = false; }

  // A value pushed from the plug-in: stored and redrawn even when unchanged.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // A value from a gesture: ignored when equal to the current one, else stored and sent.
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  void SetValue(double value, int valIdx = 0);
  double GetValue(int valIdx = 0) const;
  int NVals() const { return static_cast<int>(mVals.size()); }
  // Sets every bound parameter to its default value (normalised) without sending it.
  void SetValueToDefault(int valIdx = kNoValIdx);

  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The parameter of valIdx, null when unbound or not attached.
  const Param* GetParam(int valIdx = 0) const;
  // The value index bound to paramIdx, or kNoValIdx.
  int LinkedToParam(int paramIdx) const;

  const Rect& GetRECT() const { return mRECT; }
  const Rect& GetTargetRECT() const { return mTargetRECT; }
  void SetRECT(const Rect& r);
  void SetTargetRECT(const Rect& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const Rect& r);

  // Hiding and disabling repaint what lies under the control.
  virtual void Hide(bool hide);
  bool IsHidden() const { return mHide; }
  virtual void SetDisabled(bool disable);
  bool IsDisabled() const { return mDisabled; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  bool GetMouseIsOver() const { return mMouseIsOver; }

  int GetTag() const { return mTag; }
  Graphics* GetUI() const { return mGraphics; }
  EditorDelegate* GetDelegate() const;
  void SetActionFunction(ActionFunc action) { mActionFunc = std::move(action); }
  const ActionFunc& GetActionFunction() const { return mActionFunc; }

  // A time-limited animation (for example a click flash): while it runs the control is dirty in
  // every frame and GetAnimationProgress goes from 0 to 1; onEnd runs when it has finished.
  void StartAnimation(double durationMs, std::function<void(Control*)> onEnd = nullptr);
  bool IsAnimating() const { return mAnimationDurationMs > 0.0; }
  double GetAnimationProgress() const;  // 0..1, 0 when none runs
  // Advances the animation to the given clock time; ends it when due. Called by the context.
  void Animate(double nowMs);

  // Called by the context when the control is attached or removed.
  void SetAttachment(Graphics* graphics, int tag);
  void SetMouseIsOver(bool over) { mMouseIsOver = over; }

 protected:
  // Sends value valIdx to the plug-in when bound (the delegate's FromUI path).
  void SendValueToDelegate(int valIdx);
  bool mDirty = true;

 private:
  struct Val {
    int mParamIdx = kNoParameter;
    double mValue = 0.0;
  };

  Rect mRECT;
  Rect mTargetRECT;
  std::vector<Val> mVals;
  ActionFunc mActionFunc;
  Graphics* mGraphics = nullptr;
  int mTag = kNoTag;
  bool mHide = false;
  bool mDisabled = false;
  bool mIgnoreMouse = false;
  bool mMouseIsOver = false;
  double mAnimationStartMs = -1.0;
  double mAnimationDurationMs = 0.0;
  double mAnimationProgress = 0.0;
  std::function<void(Control*)> mAnimationEnd;
};

// The click flash: a short animation of the control that was clicked.
void SplashClickActionFunc(Control* caller);

}  // namespace frame::gfx
