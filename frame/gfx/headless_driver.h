#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "frame/gfx/color.h"
#include "frame/gfx/mouse_mod.h"
#include "frame/gfx/rect.h"
#include "frame/key_press.h"

using cairo_surface_t = struct _cairo_surface;

namespace frame::gfx {

class Graphics;
class GraphicsEditorDelegate;

// Runs an editor without a display: renders its graphics context into a cairo image surface of
// the design size times a scale, injects mouse, wheel and key events (in design pixels, passed
// through the same view mapping a window uses), answers pop-up menus and text entries, and
// writes PNGs. Its clock is its own: time stands still unless AdvanceTime moves it, and every
// press is one second after the last event unless DoubleClick is used.
class HeadlessDriver {
 public:
  // Drives a context (not owned).
  explicit HeadlessDriver(Graphics& graphics, float scale = 1.0f);
  // Opens the delegate's editor (make-graphics, layout, OnUIOpen) and drives its context.
  explicit HeadlessDriver(GraphicsEditorDelegate& delegate, float scale = 1.0f);
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;
  ~HeadlessDriver();

  Graphics& GetGraphics() const { return *mGraphics; }
  float GetScale() const { return mScale; }
  // A new surface of the design size times scale; everything is redrawn at the next Render.
  void SetScale(float scale);

  // Draws what is dirty; returns the number of controls drawn (0 when nothing was dirty). The
  // same as TakeDirtyRegion followed at once by Paint of that region.
  int Render();
  // The two steps of a window's redraw, which Render takes together: its frame tick collects the
  // dirty region (and runs the animations), and the draw that the window system delivers later
  // repaints a region; events may arrive in between.
  std::vector<Rect> TakeDirtyRegion();
  // Repaints the region (design pixels); returns the number of controls drawn.
  int Paint(const std::vector<Rect>& region);
  // Draws every control.
  int RenderAll();
  // The rectangles the last Render repainted (design pixels).
  const std::vector<Rect>& LastRegion() const { return mLastRegion; }
  cairo_surface_t* GetSurface() const { return mSurface; }
  // The colour of the surface pixel under a design point (alpha 255 for opaque drawing).
  Color GetPixel(float x, float y) const;
  // The colour of a surface pixel.
  Color GetSurfacePixel(int px, int py) const;
  int SurfaceWidth() const;
  int SurfaceHeight() const;
  // Writes the surface as PNG, atomically; false on failure.
  bool WritePng(const std::string& path) const;

  // Events, in design pixels.
  void MouseMove(float x, float y, MouseMod mod = {});
  void MouseDown(float x, float y, MouseMod mod = {.L = true});
  void MouseUp(float x, float y, MouseMod mod = {.L = true});
  // Moves a held pointer to (x, y) in the given number of steps.
  void MouseDrag(float x, float y, int steps = 1, MouseMod mod = {.L = true});
  void MouseLeave();
  void Click(float x, float y, MouseMod mod = {.L = true});
  void DoubleClick(float x, float y, MouseMod mod = {.L = true});
  // d notches, positive upwards.
  void Wheel(float x, float y, float d, MouseMod mod = {});
  bool KeyDown(const KeyPress& key);
  bool KeyUp(const KeyPress& key);
  // The window loses the keyboard focus.
  void FocusOut();
  void AdvanceTime(double ms);

  // Answers the open pop-up menu with the item at the path of indices (submenu items first,
  // the chosen item last); false when no menu is open or the path ends on a heading, a disabled
  // item or nothing.
  bool ChoosePopupMenuItem(std::initializer_list<int> path);
  void DismissPopupMenu();
  bool IsPopupMenuOpen() const;
  // Confirms the open text entry with str; false when none is open.
  bool EnterText(const char* str);
  void CancelTextEntry();
  bool IsTextEntryOpen() const;

 private:
  void MakeSurface();
  float ToView(float v) const { return v * mScale; }

  Graphics* mGraphics = nullptr;
  GraphicsEditorDelegate* mDelegate = nullptr;
  float mScale;
  cairo_surface_t* mSurface = nullptr;
  double mNowMs = 0.0;
  float mMouseX = 0.0f;
  float mMouseY = 0.0f;
  std::vector<Rect> mLastRegion;
};

}  // namespace frame::gfx
