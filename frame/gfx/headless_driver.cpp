/*
 * Drives a graphics context without a window. It owns a Cairo ARGB image surface sized to the
 * design times a scale and paints into it through the same context Paint calls a window uses, and
 * it reads pixels back un-premultiplied. The context's clock is replaced by the driver's own
 * millisecond counter, which moves only through AdvanceTime and fixed steps added by presses.
 * Mouse, key, menu and text-entry calls go straight to the context, so pop-ups and entries are
 * answered synchronously. Built from a delegate, it also opens that delegate's window and closes
 * it again in the destructor.
 */
#include "frame/gfx/headless_driver.h"

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "frame/gfx/graphics.h"
#include "frame/gfx/graphics_editor_delegate.h"
#include "frame/gfx/popup_menu.h"

namespace frame::gfx {

namespace {
// Each MouseDown moves the clock by this much, so consecutive presses are not paired as a
// double-click; DoubleClick then puts only kDoubleClickGapMs between its two presses.
constexpr double kPressSpacingMs = 1000.0;  // time between ordinary presses: never a double-click
constexpr double kDoubleClickGapMs = 50.0;

// PNG stream callback for Cairo: a short write turns into a write error, which fails the whole
// PNG.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                             : CAIRO_STATUS_WRITE_ERROR;
}
}  // namespace

HeadlessDriver::HeadlessDriver(Graphics& graphics, float scale) : mGraphics(&graphics), mScale(scale) {
  // The clock lambda captures this; the destructor clears it for a context given directly.
  mGraphics->SetClock([this] { return mNowMs; });
  MakeSurface();
}

HeadlessDriver::HeadlessDriver(GraphicsEditorDelegate& delegate, float scale) : mDelegate(&delegate), mScale(scale) {
  delegate.OpenWindow(nullptr);
  mGraphics = delegate.GetUI();
  // GetUI may return null; the rendering calls then draw nothing on a 1×1 surface.
  if (mGraphics) mGraphics->SetClock([this] { return mNowMs; });
  MakeSurface();
}

HeadlessDriver::~HeadlessDriver() {
  if (mGraphics && !mDelegate) mGraphics->SetClock(nullptr);
  if (mDelegate) mDelegate->CloseWindow();
  if (mSurface) cairo_surface_destroy(mSurface);
}

void HeadlessDriver::MakeSurface() {
  if (mSurface) cairo_surface_destroy(mSurface);
  // Rounded up so a fractional size is fully covered: a width of 301 at scale 1.5 gives 451.5, so
  // 452 pixels.
  const int w = mGraphics ? static_cast<int>(std::ceil(mGraphics->Width() * mScale)) : 1;
  const int h = mGraphics ? static_cast<int>(std::ceil(mGraphics->Height() * mScale)) : 1;
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
  // A new surface is blank, so every control is marked dirty for the next Render.
  if (mGraphics) mGraphics->SetAllControlsDirty();
}

void HeadlessDriver::SetScale(float scale) {
  mScale = scale;
  MakeSurface();
}

int HeadlessDriver::Render() { return Paint(TakeDirtyRegion()); }

std::vector<Rect> HeadlessDriver::TakeDirtyRegion() {
  std::vector<Rect> region;
  if (mGraphics) mGraphics->IsDirty(region);
  return region;
}

int HeadlessDriver::Paint(const std::vector<Rect>& region) {
  // Recorded even when nothing is painted, so LastRegion always reflects the latest call.
  mLastRegion = region;
  if (!mGraphics || region.empty()) return 0;
  cairo_t* cr = cairo_create(mSurface);
  // Only a scale, with no offset, because the surface is exactly the design size times mScale.
  cairo_scale(cr, mScale, mScale);
  const int drawn = mGraphics->Paint(cr, region);
  cairo_destroy(cr);
  cairo_surface_flush(mSurface);
  return drawn;
}

int HeadlessDriver::RenderAll() {
  if (!mGraphics) return 0;
  std::vector<Rect> ignored;
  mGraphics->IsDirty(ignored);  // runs animations and takes the pending region
  mLastRegion = {mGraphics->GetBounds()};
  cairo_t* cr = cairo_create(mSurface);
  cairo_scale(cr, mScale, mScale);
  const int drawn = mGraphics->PaintAll(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mSurface);
  return drawn;
}

int HeadlessDriver::SurfaceWidth() const { return cairo_image_surface_get_width(mSurface); }

int HeadlessDriver::SurfaceHeight() const { return cairo_image_surface_get_height(mSurface); }

Color HeadlessDriver::GetSurfacePixel(int px, int py) const {
  // Points off the surface read as transparent.
  if (px < 0 || py < 0 || px >= SurfaceWidth() || py >= SurfaceHeight()) return COLOR_TRANSPARENT;
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  const int stride = cairo_image_surface_get_stride(mSurface);
  // ARGB32 pixels are native-endian 32-bit words with alpha in the top byte, and each row starts
  // stride bytes after the previous one.
  const auto pixel = *reinterpret_cast<const uint32_t*>(data + py * stride + px * 4);
  const int a = static_cast<int>(pixel >> 24);
  // Cairo stores premultiplied colour; undo it.
  auto channel = [a](uint32_t v) { return a == 0 ? 0 : static_cast<int>(std::lround((v & 0xFF) * 255.0 / a)); };
  return {a, channel(pixel >> 16), channel(pixel >> 8), channel(pixel)};
}

Color HeadlessDriver::GetPixel(float x, float y) const {
  // Floor picks the surface pixel containing the point: at scale 2, x = 3.7 gives pixel 7.
  return GetSurfacePixel(static_cast<int>(std::floor(x * mScale)), static_cast<int>(std::floor(y * mScale)));
}

bool HeadlessDriver::WritePng(const std::string& path) const {
  // Written to a temporary sibling file named with the process id, then renamed over the target.
  // Readers see either the old file or the complete new one; on any failure the temporary file is
  // removed.
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return false;
  const bool written = cairo_surface_write_to_png_stream(mSurface, WriteToFile, file) == CAIRO_STATUS_SUCCESS;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Events go through the view mapping: design -> surface pixels -> design, as in a window.
void HeadlessDriver::MouseMove(float x, float y, MouseMod mod) {
  mMouseX = x;
  mMouseY = y;
  mGraphics->OnMouseOver(ToView(x) / mScale, ToView(y) / mScale, mod);
}

void HeadlessDriver::MouseDown(float x, float y, MouseMod mod) {
  // Presses are the only events that move the clock by themselves.
  mNowMs += kPressSpacingMs;
  mMouseX = x;
  mMouseY = y;
  mGraphics->OnMouseDown(ToView(x) / mScale, ToView(y) / mScale, mod);
}

void HeadlessDriver::MouseUp(float x, float y, MouseMod mod) {
  mMouseX = x;
  mMouseY = y;
  mGraphics->OnMouseUp(ToView(x) / mScale, ToView(y) / mScale, mod);
}

void HeadlessDriver::MouseDrag(float x, float y, int steps, MouseMod mod) {
  // Fewer than one step counts as one. Points are interpolated from the last pointer position:
  // from (0, 0) to (10, 0) in 4 steps gives x = 2.5, 5, 7.5 and 10, each with delta 2.5.
  steps = std::max(steps, 1);
  const float x0 = mMouseX, y0 = mMouseY;
  for (int i = 1; i <= steps; ++i) {
    const float nx = x0 + (x - x0) * static_cast<float>(i) / static_cast<float>(steps);
    const float ny = y0 + (y - y0) * static_cast<float>(i) / static_cast<float>(steps);
    mGraphics->OnMouseDrag(nx, ny, nx - mMouseX, ny - mMouseY, mod);
    mMouseX = nx;
    mMouseY = ny;
  }
}

void HeadlessDriver::MouseLeave() { mGraphics->OnMouseOut(); }

void HeadlessDriver::Click(float x, float y, MouseMod mod) {
  MouseDown(x, y, mod);
  MouseUp(x, y, mod);
}

void HeadlessDriver::DoubleClick(float x, float y, MouseMod mod) {
  Click(x, y, mod);
  mNowMs += kDoubleClickGapMs;
  // The second press calls the context directly, so only the 50 ms gap, not another full second,
  // lies between the two presses.
  mGraphics->OnMouseDown(x, y, mod);
  MouseUp(x, y, mod);
}

void HeadlessDriver::Wheel(float x, float y, float d, MouseMod mod) {
  mMouseX = x;
  // Stored so later key events are reported at the wheel position.
  mMouseY = y;
  mGraphics->OnMouseWheel(x, y, mod, d);
}

bool HeadlessDriver::KeyDown(const KeyPress& key) { return mGraphics->OnKeyDown(mMouseX, mMouseY, key); }

bool HeadlessDriver::KeyUp(const KeyPress& key) { return mGraphics->OnKeyUp(mMouseX, mMouseY, key); }

void HeadlessDriver::FocusOut() { mGraphics->OnFocusLost(); }

void HeadlessDriver::AdvanceTime(double ms) { mNowMs += ms; }

bool HeadlessDriver::ChoosePopupMenuItem(std::initializer_list<int> path) {
  const Graphics::PopupMenuRequest* request = mGraphics->GetPendingPopupMenu();
  // An empty path chooses nothing.
  if (!request || path.size() == 0) return false;
  PopupMenu* menu = request->mMenu;
  const int* last = path.end() - 1;
  // Every index but the last must name an item with a submenu; the walk descends into each.
  for (const int* index = path.begin(); index != last; ++index) {
    const PopupMenu::Item* item = menu->GetItem(*index);
    if (!item || !item->GetSubmenu()) return false;
    menu = item->GetSubmenu();
  }
  const PopupMenu::Item* item = menu->GetItem(*last);
  if (!item || !item->IsChoosable()) return false;
  // The index is set on the innermost menu, and that menu is what is delivered, as the GTK view
  // does for submenu items.
  menu->SetChosenItemIdx(*last);
  return mGraphics->DeliverPopupMenuChoice(menu);
}

void HeadlessDriver::DismissPopupMenu() { mGraphics->DeliverPopupMenuChoice(nullptr); }

bool HeadlessDriver::IsPopupMenuOpen() const { return mGraphics->GetPendingPopupMenu() != nullptr; }

bool HeadlessDriver::EnterText(const char* str) {
  if (!mGraphics->GetPendingTextEntry()) return false;
  // A null str is sent as empty text, so it confirms rather than cancels; CancelTextEntry sends
  // null.
  mGraphics->DeliverTextEntry(str ? str : "");
  return true;
}

void HeadlessDriver::CancelTextEntry() { mGraphics->DeliverTextEntry(nullptr); }

bool HeadlessDriver::IsTextEntryOpen() const { return mGraphics->GetPendingTextEntry() != nullptr; }

}  // namespace frame::gfx
