/*
 * Implements the editor's graphics context: a control list drawn bottom-up and hit-tested
 * top-down, with the corner resizer held apart so it is both hit-tested and drawn after every
 * listed control. Events arrive in design pixels, update the stored pointer state and reach either
 * the control found by GetMouseControl or the captured one; ForgetControl clears the capture,
 * mouse-over, last-click and pending-request pointers before a control goes away. Redraw takes two
 * calls: IsDirty animates the controls and gathers a merged dirty region, then Paint draws the
 * controls that meet it, and mCairo is set only for the length of Paint. Menus and text entries
 * are stored as pending requests that a later Deliver call answers.
 */
#include "frame/gfx/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/editor_delegate.h"
#include "frame/gfx/corner_resizer_control.h"
#include "frame/gfx/dot_cache.h"
#include "frame/gfx/font_cache.h"
#include "frame/gfx/panel_control.h"
#include "frame/gfx/platform_view.h"
#include "frame/gfx/popup_menu.h"
#include "frame/gfx/qwerty_key_handler.h"
#include "frame/param.h"
#include "frame/resource_paths.h"

namespace frame::gfx {

namespace {

// Walks the submenus depth-first, so it is true when menu is the root itself or nested at any
// depth below it.
bool MenuHolds(const PopupMenu& root, const PopupMenu* menu) {
  if (&root == menu) return true;
  for (int i = 0; i < root.NItems(); ++i)
    if (const PopupMenu* sub = root.GetItem(i)->GetSubmenu(); sub && MenuHolds(*sub, menu)) return true;
  return false;
}

// Merges overlapping rectangles until none overlap.
void MergeRegion(std::vector<Rect>& region) {
  // After each merge the scan starts again from the first rectangle, because erase shifts the
  // indices and the grown union may now meet a rectangle already passed. For example, {0,0,10,10}
  // and {5,5,15,15} become {0,0,15,15}, which now meets {14,0,20,4}, and the result is
  // {0,0,20,15}.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < region.size() && !merged; ++i) {
      for (size_t j = i + 1; j < region.size(); ++j) {
        if (region[i].Intersects(region[j]) || region[i].Contains(region[j]) || region[j].Contains(region[i])) {
          region[i] = region[i].Union(region[j]);
          region.erase(region.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          break;
        }
      }
    }
  }
}

bool RegionIntersects(const std::vector<Rect>& region, const Rect& r) {
  for (const Rect& part : region)
    if (part.Intersects(r)) return true;
  return false;
}

// Whether the parts of the region together cover r: what is left of r after taking away each
// part in turn is nothing but slivers thinner than a hundredth of a pixel.
bool RegionCovers(const std::vector<Rect>& region, const Rect& r) {
  // Pieces no wider or taller than this are dropped, so float rounding after the cuts cannot leave
  // a residue that no part ever covers.
  constexpr float kSliver = 0.01f;
  if (r.Empty()) return true;
  std::vector<Rect> left{r};
  std::vector<Rect> next;
  for (const Rect& part : region) {
    next.clear();
    for (const Rect& piece : left) {
      if (!piece.Intersects(part)) {
        next.push_back(piece);
        continue;
      }
      // The piece less the part: the bands above and below it, and beside it in between.
      const Rect cut = piece.Intersect(part);
      // The top and bottom bands span the piece's full width and the side bands only cut.T to
      // cut.B, so the bands never overlap. For piece {0,0,10,10} and part {3,3,6,20}, cut is
      // {3,3,6,10}: top {0,0,10,3}, bottom {0,10,10,10} (zero height, dropped), left {0,3,3,10},
      // right {6,3,10,10}.
      const Rect bands[4] = {{piece.L, piece.T, piece.R, cut.T},
                             {piece.L, cut.B, piece.R, piece.B},
                             {piece.L, cut.T, cut.L, cut.B},
                             {cut.R, cut.T, piece.R, cut.B}};
      for (const Rect& band : bands)
        if (band.W() > kSliver && band.H() > kSliver) next.push_back(band);
    }
    left.swap(next);
    // Once nothing is left, the remaining parts cannot change the answer.
    if (left.empty()) return true;
  }
  return left.empty();
}

}  // namespace

Graphics::Graphics(EditorDelegate& delegate, int width, int height, int fps, float scale)
    : GraphicsBase(delegate, width, height, fps, scale),
      mFonts(std::make_unique<FontCache>()),
      mDots(std::make_unique<DotCache>()) {}

Graphics::~Graphics() {
  // The view, made with a reference to this context, is destroyed while the controls still exist.
  mView.reset();
  mControls.clear();
}

// ---- Window ----

void* Graphics::OpenWindow(void* parent) {
  // Every earlier control and the resizer are dropped, with their pointers forgotten, before the
  // old view is destroyed and a new one is made.
  RemoveAllControls();
  mView.reset();
  if (parent && GetPlatformViewFactory()) mView = GetPlatformViewFactory()(*this, parent);
  return GetWindow();
}

void Graphics::CloseWindow() { mView.reset(); }

void* Graphics::GetWindow() const { return mView ? mView->GetNativeView() : nullptr; }

void Graphics::SetPlatformView(std::unique_ptr<PlatformView> view) { mView = std::move(view); }

void Graphics::SetScreenScale(float scale) {
  GraphicsBase::SetScreenScale(scale);
  SetAllControlsDirty();
}

void Graphics::Resize(int width, int height, float scale, bool needsPlatformResize) {
  GraphicsBase::Resize(width, height, scale, needsPlatformResize);
  // Controls rescale first and the resizer is moved to the new bounds; only then is everything
  // marked dirty.
  for (auto& control : mControls) control->OnRescale();
  if (mCornerResizer) mCornerResizer->OnRescaleTo(GetBounds());
  SetAllControlsDirty();
  if (mView) mView->OnResize();
}

// ---- Delegate to controls ----

void Graphics::SetParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  const Param* param = GetDelegate().GetParam(paramIdx);
  if (!param) return;
  // The value is normalized once; each linked control gets it at the value index that
  // LinkedToParam reports for that control.
  const double n = normalized ? value : param->ToNormalized(value);
  for (auto& control : mControls) {
    const int valIdx = control->LinkedToParam(paramIdx);
    if (valIdx != kNoValIdx) control->SetValueFromDelegate(n, valIdx);
  }
}

void Graphics::SetControlValueFromDelegate(int ctrlTag, double normalizedValue) {
  if (Control* control = GetControlWithTag(ctrlTag)) control->SetValueFromDelegate(normalizedValue);
}

void Graphics::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) {
  if (Control* control = GetControlWithTag(ctrlTag)) control->OnMsgFromDelegate(msgTag, dataSize, data);
}

void Graphics::ForwardMidiMsg(const MidiMsg& msg) {
  for (auto& control : mControls)
    if (control->WantsMidi()) control->OnMidi(msg);
}

bool Graphics::OnKeyDown(const KeyPress& key) { return OnKeyDown(mMouseX, mMouseY, key); }

bool Graphics::OnKeyUp(const KeyPress& key) { return OnKeyUp(mMouseX, mMouseY, key); }

// ---- Controls ----

Control* Graphics::AttachControl(Control* control, int tag) {
  if (!control) return nullptr;
  // A negative tag is stored as kNoTag and never entered in the map; try_emplace leaves an
  // existing entry untouched.
  control->SetAttachment(this, tag >= 0 ? tag : kNoTag);
  mControls.emplace_back(control);
  if (tag >= 0) mTaggedControls.try_emplace(tag, control);
  control->OnAttached();
  return control;
}

void Graphics::AttachPanelBackground(const Pattern& color) {
  auto* panel = new PanelControl(GetBounds(), color);
  panel->SetAttachment(this, kNoTag);
  // At the front of the list the panel is drawn first and hit-tested last; it is not entered in
  // the tag map.
  mControls.emplace(mControls.begin(), panel);
  mPanel = panel;
}

void Graphics::AttachCornerResizer(EUIResizerMode mode, bool layoutOnResize, const Color& color,
                                   const Color& mouseOverColor, const Color& dragColor, float size) {
  // The old resizer's pointers are cleared before the assignment below destroys it.
  if (mCornerResizer) ForgetControl(mCornerResizer.get());
  mCornerResizer =
      std::make_unique<CornerResizerControl>(GetBounds(), size, mode, layoutOnResize, color, mouseOverColor, dragColor);
  mCornerResizer->SetAttachment(this, kNoTag);
}

void Graphics::RemoveAllControls() {
  // Pointers are forgotten while the controls still exist; clearing the list afterwards destroys
  // them.
  for (auto& control : mControls) ForgetControl(control.get());
  if (mCornerResizer) ForgetControl(mCornerResizer.get());
  mControls.clear();
  mTaggedControls.clear();
  mCornerResizer.reset();
  mPanel = nullptr;
  mPendingDirty.clear();
}

Control* Graphics::GetControl(int index) const {
  // Any index outside 0 to NControls()-1 gives null.
  return index >= 0 && index < NControls() ? mControls[static_cast<size_t>(index)].get() : nullptr;
}

int Graphics::GetControlIdx(const Control* control) const {
  for (int i = 0; i < NControls(); ++i)
    if (mControls[static_cast<size_t>(i)].get() == control) return i;
  return -1;
}

Control* Graphics::GetControlWithTag(int tag) const {
  const auto found = mTaggedControls.find(tag);
  return found != mTaggedControls.end() ? found->second : nullptr;
}

void Graphics::ForControlWithParam(int paramIdx, const std::function<void(Control&)>& func) {
  for (auto& control : mControls)
    if (control->LinkedToParam(paramIdx) != kNoValIdx) func(*control);
}

void Graphics::ForAllControls(const std::function<void(Control&)>& func) {
  for (auto& control : mControls) func(*control);
}

void Graphics::SetAllControlsDirty() {
  for (auto& control : mControls) control->SetDirty(false);
  if (mCornerResizer) mCornerResizer->SetDirty(false);
  // The whole view is marked dirty as well, so areas that no control covers are repainted too.
  AddDirtyRect(GetBounds());
}

Color Graphics::GetBackgroundColor() const { return mPanel ? mPanel->GetPattern().mColor : COLOR_BLACK; }

void Graphics::SetQwertyMidiKeyHandlerFunc(std::function<void(const MidiMsg&)> func) {
  mKeyHandlerFunc = QwertyNoteKeyHandler(*this, std::move(func));
}

double Graphics::NowMs() const {
  if (mClock) return mClock();
  using namespace std::chrono;
  // Only differences between readings matter: they decide double-clicks and drive animations.
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void Graphics::ForgetControl(const Control* control) {
  // A pending request for the control is reset whole, so a later Deliver call finds nothing open
  // and never reaches the control.
  if (mCapturedControl == control) mCapturedControl = nullptr;
  if (mMouseOverControl == control) mMouseOverControl = nullptr;
  if (mLastClickControl == control) mLastClickControl = nullptr;
  if (mPendingMenu.mControl == control) mPendingMenu = {};
  if (mPendingEntry.mControl == control) mPendingEntry = {};
}

void Graphics::AddDirtyRect(const Rect& r) {
  // Rectangles are clipped to the view and empty ones are dropped, so IsDirty only receives areas
  // inside the bounds.
  const Rect clipped = r.Intersect(GetBounds());
  if (!clipped.Empty()) mPendingDirty.push_back(clipped);
}

void Graphics::OnControlHidden(Control& control) {
  // The area is repainted whether the control was shown or hidden; only hiding drops capture and
  // mouse-over.
  AddDirtyRect(control.GetRECT());
  if (control.IsHidden()) {
    if (mCapturedControl == &control) mCapturedControl = nullptr;
    if (mMouseOverControl == &control) mMouseOverControl = nullptr;
  }
}

void Graphics::OnControlDisabled(Control& control) {
  AddDirtyRect(control.GetRECT());
  if (control.IsDisabled() && mCapturedControl == &control) mCapturedControl = nullptr;
}

void Graphics::UpdatePeerControls(Control& caller, int valIdx) {
  const int paramIdx = caller.GetParamIdx(valIdx);
  // A negative index means this value is not bound to a parameter, so there are no peers.
  if (paramIdx < 0) return;
  for (auto& control : mControls) {
    if (control.get() == &caller) continue;
    const int peerIdx = control->LinkedToParam(paramIdx);
    // Each peer receives the caller's value at the peer's own value index for the parameter.
    if (peerIdx != kNoValIdx) control->SetValueFromDelegate(caller.GetValue(valIdx), peerIdx);
  }
}

// ---- Events ----

Control* Graphics::GetMouseControl(float x, float y) const {
  // The resizer is tested first and only for being hidden; the list is then scanned from the end,
  // so the control drawn last, the topmost, wins.
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->GetTargetRECT().Contains(x, y))
    return mCornerResizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    const Control& control = **it;
    if (control.IsHidden() || control.IsDisabled() || control.GetIgnoreMouse()) continue;
    if (control.GetTargetRECT().Contains(x, y)) return it->get();
  }
  return nullptr;
}

void Graphics::OnMouseDown(float x, float y, const MouseMod& mod) {
  mMouseX = x;
  mMouseY = y;
  mMouseInside = true;
  Control* target = GetMouseControl(x, y);
  mCapturedControl = target;
  if (!target) {
    mLastClickControl = nullptr;
    return;
  }
  const double now = NowMs();
  // Same control, same button, within 400 ms and 4 pixels on each axis. A press at (10,10) at
  // t=1000 followed by one at (13,12) at t=1350 is a double-click; at t=1401 it is not.
  const bool doubleClick = target == mLastClickControl && now - mLastClickMs <= kDoubleClickMs &&
                           std::fabs(x - mLastClickX) <= kDoubleClickDistance &&
                           std::fabs(y - mLastClickY) <= kDoubleClickDistance && mod.R == mLastClickRight;
  if (doubleClick) {
    mLastClickControl = nullptr;  // a third press starts afresh
    target->OnMouseDblClick(x, y, mod);
    return;
  }
  mLastClickControl = target;
  mLastClickMs = now;
  mLastClickX = x;
  mLastClickY = y;
  mLastClickRight = mod.R;
  target->OnMouseDown(x, y, mod);
}

void Graphics::OnMouseUp(float x, float y, const MouseMod& mod) {
  mMouseX = x;
  mMouseY = y;
  Control* control = mCapturedControl;
  // The capture ends here even when the control is now hidden or disabled and receives no
  // OnMouseUp call.
  mCapturedControl = nullptr;
  if (control && !control->IsHidden() && !control->IsDisabled()) control->OnMouseUp(x, y, mod);
  // With the drag over, the pointer may rest on another control, so mouse-over is worked out
  // again.
  if (mMouseOverEnabled && mMouseInside) UpdateMouseOver(GetMouseControl(x, y), x, y, mod);
}

void Graphics::OnMouseDrag(float x, float y, float dX, float dY, const MouseMod& mod) {
  mMouseX = x;
  mMouseY = y;
  Control* control = mCapturedControl;
  // Drags are never hit-tested; without a captured control they are dropped.
  if (control && !control->IsHidden() && !control->IsDisabled()) control->OnMouseDrag(x, y, dX, dY, mod);
}

void Graphics::OnMouseOver(float x, float y, const MouseMod& mod) {
  mMouseX = x;
  mMouseY = y;
  mMouseInside = true;
  if (mMouseOverEnabled) UpdateMouseOver(GetMouseControl(x, y), x, y, mod);
}

void Graphics::UpdateMouseOver(Control* control, float x, float y, const MouseMod& mod) {
  // The old control gets its out call before the new one is marked over; OnMouseOver itself runs
  // on every move, even over the same control.
  if (control != mMouseOverControl) {
    if (mMouseOverControl) {
      mMouseOverControl->SetMouseIsOver(false);
      mMouseOverControl->OnMouseOut();
    }
    mMouseOverControl = control;
    if (control) control->SetMouseIsOver(true);
  }
  if (control) control->OnMouseOver(x, y, mod);
}

void Graphics::OnMouseOut() {
  mMouseInside = false;
  if (mMouseOverControl) {
    Control* control = mMouseOverControl;
    // The field is cleared before the callbacks, so a call back into the context during OnMouseOut
    // sees no mouse-over control.
    mMouseOverControl = nullptr;
    control->SetMouseIsOver(false);
    control->OnMouseOut();
  }
}

void Graphics::OnMouseWheel(float x, float y, const MouseMod& mod, float d) {
  mMouseX = x;
  mMouseY = y;
  if (Control* control = GetMouseControl(x, y)) control->OnMouseWheel(x, y, mod, d);
}

bool Graphics::OnKeyDown(float x, float y, const KeyPress& key) {
  // Only a pointer inside the view names a control.
  if (Control* control = mMouseInside ? GetMouseControl(x, y) : nullptr; control && control->OnKeyDown(x, y, key))
    return true;
  // A press with Ctrl or Alt that no control took is refused without reaching the key handler.
  if (key.mControl || key.mAlt) return false;
  return mKeyHandlerFunc ? mKeyHandlerFunc(key, false) : false;
}

bool Graphics::OnKeyUp(float x, float y, const KeyPress& key) {
  // Only a pointer inside the view names a control.
  if (Control* control = mMouseInside ? GetMouseControl(x, y) : nullptr; control && control->OnKeyUp(x, y, key))
    return true;
  // Releases reach the key handler whatever the modifiers: a key pressed alone and released with
  // Ctrl held must still end what its press started.
  return mKeyHandlerFunc ? mKeyHandlerFunc(key, true) : false;
}

void Graphics::OnFocusLost() {
  if (mFocusLostFunc) mFocusLostFunc();
}

// ---- Menus, text entry, links ----

void Graphics::CreatePopupMenu(Control& control, PopupMenu& menu, const Rect& bounds, int valIdx) {
  // An open menu is first dismissed, so its control receives a null choice before the new request
  // replaces it.
  if (mPendingMenu.mControl) DeliverPopupMenuChoice(nullptr);
  mPendingMenu = {&control, &menu, bounds, valIdx};
  if (mView) mView->ShowPopupMenu();
}

bool Graphics::DeliverPopupMenuChoice(PopupMenu* chosenMenu) {
  if (!mPendingMenu.mControl) return false;
  if (chosenMenu) {
    const PopupMenu::Item* item = chosenMenu->GetChosenItem();
    // A rejected choice leaves the request open and returns false.
    if (!item || !item->IsChoosable() || !MenuHolds(*mPendingMenu.mMenu, chosenMenu)) return false;
  }
  // The request is copied and cleared before the control is called, so a new menu the control
  // opens from its handler is not wiped out.
  const PopupMenuRequest request = mPendingMenu;
  mPendingMenu = {};
  request.mControl->OnPopupMenuSelection(chosenMenu, request.mValIdx);
  return true;
}

void Graphics::CreateTextEntry(Control& control, const Text& text, const Rect& bounds, const char* str, int valIdx) {
  if (mPendingEntry.mControl) DeliverTextEntry(nullptr);
  mPendingEntry = {&control, text, bounds, str ? str : "", valIdx};
  if (mView) mView->ShowTextEntry();
}

void Graphics::DeliverTextEntry(const char* str) {
  if (!mPendingEntry.mControl) return;
  const TextEntryRequest request = mPendingEntry;
  mPendingEntry = {};
  // A cancellation (null) closes the request without calling the control.
  if (str) request.mControl->OnTextEntryCompletion(str, request.mValIdx);
}

void Graphics::PromptUserInput(Control& control, int valIdx) {
  const Param* param = control.GetParam(valIdx);
  if (!param) return;
  std::string display;
  // The entry opens with the display text of the current value, converted from its normalized
  // form.
  param->GetDisplay(param->FromNormalized(control.GetValue(valIdx)), false, display, false);
  const Rect bounds = control.GetRECT();
  // The font size is 60% of the control's height, clamped to 8 to 14: a height of 20 gives 12, 30
  // gives 14 and 10 gives 8.
  const Text text(std::clamp(bounds.H() * 0.6f, 8.0f, 14.0f), COLOR_BLACK, kSansFont);
  CreateTextEntry(control, text, bounds, display.c_str(), valIdx);
}

bool Graphics::OpenURL(const char* url, const char*, const char*, const char*) {
  // A null or empty address, or no view, gives false.
  return url && *url && mView ? mView->OpenURL(url) : false;
}

// ---- Redraw ----

bool Graphics::IsDirty(std::vector<Rect>& region) {
  const double now = NowMs();
  // The pending rectangles are moved out, and the moved-from vector is cleared so it is known to
  // be empty.
  region = std::move(mPendingDirty);
  mPendingDirty.clear();
  for (auto& control : mControls) {
    // Animate runs before the dirty check, so a control an animation has just changed counts this
    // frame.
    control->Animate(now);
    // A hidden control is skipped here; its area arrived through OnControlHidden.
    if (!control->IsHidden() && control->IsDirty()) region.push_back(control->GetRECT().Intersect(GetBounds()));
  }
  if (mCornerResizer && mCornerResizer->IsDirty()) region.push_back(mCornerResizer->GetRECT());
  std::erase_if(region, [](const Rect& r) { return r.Empty(); });
  MergeRegion(region);
  return !region.empty();
}

int Graphics::PaintAll(cairo_t* cr) {
  // A full repaint covers whatever was pending.
  mPendingDirty.clear();
  return Paint(cr, {GetBounds()});
}

int Graphics::Paint(cairo_t* cr, const std::vector<Rect>& dirty) {
  if (!cr || dirty.empty()) return 0;
  // Each part of the region is widened to whole device pixels, so that a partial repaint covers
  // exactly the pixels a full one would and antialiased edges are never blended twice.
  std::vector<Rect> region;
  for (const Rect& r : dirty) {
    double l = r.L, t = r.T, rr = r.R, b = r.B;
    cairo_user_to_device(cr, &l, &t);
    cairo_user_to_device(cr, &rr, &b);
    // At a scale of 2, L=1.3 maps to device 2.6, is floored to 2 and maps back to 1.0; R=5.2 maps
    // to 10.4, is ceiled to 11 and maps back to 5.5.
    l = std::floor(l), t = std::floor(t), rr = std::ceil(rr), b = std::ceil(b);
    cairo_device_to_user(cr, &l, &t);
    cairo_device_to_user(cr, &rr, &b);
    region.push_back({static_cast<float>(l), static_cast<float>(t), static_cast<float>(rr), static_cast<float>(b)});
  }
  mCairo = cr;
  cairo_save(cr);
  // The font options and tolerance are set inside the save, so cairo_restore at the end undoes
  // them.
  cairo_set_font_options(cr, mFonts->GetOptions());
  cairo_set_tolerance(cr, 0.3);
  cairo_new_path(cr);
  // All the parts go into one path before a single clip, so the clip is their union.
  for (const Rect& r : region) cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
  cairo_clip(cr);
  int drawn = 0;
  for (auto& control : mControls) {
    if (control->IsHidden()) {
      // Hidden controls are marked clean without drawing and are not counted.
      control->SetClean();
      continue;
    }
    // A control outside the region keeps whatever dirty state it had.
    if (!RegionIntersects(region, control->GetRECT())) continue;
    DrawControl(*control, region);
    ++drawn;
  }
  if (mCornerResizer && !mCornerResizer->IsHidden() && RegionIntersects(region, mCornerResizer->GetRECT())) {
    DrawControl(*mCornerResizer, region);
    ++drawn;
  }
  cairo_restore(cr);
  mCairo = nullptr;
  return drawn;
}

void Graphics::DrawControl(Control& control, const std::vector<Rect>& region) {
  cairo_t* cr = mCairo;
  cairo_save(cr);
  const Rect& r = control.GetRECT();
  cairo_new_path(cr);
  cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
  // This clip is intersected with the region clip already set, so the control draws only where
  // both allow.
  cairo_clip(cr);
  cairo_new_path(cr);
  control.Draw(*this);
  // A control that left layers or clips open is closed here.
  while (!mSaveStack.empty()) {
    if (mSaveStack.back()) {
      EndLayer(1.0f);
    } else {
      PopClip();
    }
  }
  cairo_restore(cr);
  // A control drawn only in part stays dirty: what changed in the rest of it is not on the screen
  // yet (it may have changed after the region was taken), and the next frame draws it whole. This
  // keeps a control on top, such as an overlay, from showing its old and new looks side by side.
  if (RegionCovers(region, control.GetRECT().Intersect(GetBounds()))) control.SetClean();
}

bool Graphics::LoadFont(const char* fontID, const char* fileName) {
  if (!fontID || !fileName) return false;
  std::string path;
  // The type is taken from the last dot onward, "ttf" when there is no dot: "a.otf" gives "otf".
  const char* dot = std::strrchr(fileName, '.');
  const std::string type = dot ? dot + 1 : "ttf";
  if (LocateResource(fileName, type.c_str(), path, "", nullptr, "") && mFonts->Load(fontID, path)) return true;
  // The message is written when either the look-up or the load fails.
  std::fprintf(stderr, "tolvane: cannot load font \"%s\" from \"%s\"\n", fontID, fileName);
  return false;
}

bool Graphics::LoadBundledFonts() {
  bool loaded = true;
  for (const char* font : {kSansFont, kMonoFont})
    loaded = LoadFont(font, (std::string(font) + ".ttf").c_str()) && loaded;
  return loaded;
}

bool Graphics::HasFont(const char* fontID) const { return mFonts->Has(fontID); }

Graphics* MakeGraphics(EditorDelegate& delegate, int width, int height, int fps, float scale) {
  // The context is made with new and returned as a raw pointer; the caller owns it.
  return new Graphics(delegate, width, height, fps, scale);
}

}  // namespace frame::gfx
