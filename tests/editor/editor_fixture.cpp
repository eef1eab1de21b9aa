/*
 * Builds the shared editor fixture and the colour and image checks its tests use. The constructor
 * makes a plug-in, wraps it in a headless driver at scale 1, and replaces the platform view with
 * one that records opened URLs into openedUrls. It then draws the whole editor once, so a test
 * starts from a complete frame. NearColor compares colours component by component within a
 * tolerance, and Over blends a translucent colour onto an opaque one the way the surface stores
 * it. MatchesReference compares the driver's surface with a stored PNG using NearColor, and can
 * rewrite the PNG instead.
 */
#include "tests/editor/editor_fixture.h"

#include <cairo.h>

#include <cstdlib>
#include <cstdlib>

#include "frame/key_press.h"

#ifndef TOLVANE_EDITOR_REFERENCE_DIR
#error "TOLVANE_EDITOR_REFERENCE_DIR names the folder of the reference images"
#endif

namespace tolvane::editor_test {

EditorFixture::EditorFixture() {
  // Members are built in declaration order, so `home` already points HOME at its temporary folder
  // when the plug-in is constructed here and reads its preset folders.
  plugin = MakePlugin();
  // The driver keeps a reference to *plugin. Because `plugin` is declared before `driver`, the
  // driver is destroyed first and never outlives the plug-in.
  driver = std::make_unique<frame::gfx::HeadlessDriver>(*plugin, 1.0f);
  // This runs after the driver has built the graphics, so it replaces that view. Every URL the
  // editor asks to open is appended to openedUrls instead of reaching a real browser.
  G().SetPlatformView(std::make_unique<RecordingView>(openedUrls));
  // One full draw, so pixel probes and dirty-count checks start from a surface in which everything
  // has been painted.
  driver->RenderAll();
}

// Indices come out in ascending control-list order, which lets callers compare them with set or
// index-based expectations.
std::vector<int> EditorFixture::VisibleControls() {
  std::vector<int> visible;
  for (int i = 0; i < G().NControls(); ++i) {
    if (!G().GetControl(i)->IsHidden()) visible.push_back(i);
  }
  return visible;
}

// Only mVirtualKey is set, and the other fields keep their defaults. Down is always followed by
// up, so no key stays held across calls.
void EditorFixture::PressKey(int virtualKey) {
  frame::KeyPress key;
  key.mVirtualKey = virtualKey;
  driver->KeyDown(key);
  driver->KeyUp(key);
}

::testing::AssertionResult NearColor(const frame::gfx::Color& actual, const frame::gfx::Color& expected,
                                     int tolerance) {
  // The bound is inclusive: with tolerance 2, components 100 and 102 match but 100 and 103 do not.
  const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  // The A component is compared as strictly as the others, so a wrong opacity fails even when the
  // hue matches.
  if (near(actual.A, expected.A) && near(actual.R, expected.R) && near(actual.G, expected.G) &&
      near(actual.B, expected.B))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour (" << actual.A << ", " << actual.R << ", " << actual.G << ", "
                                       << actual.B << ") is not (" << expected.A << ", " << expected.R << ", "
                                       << expected.G << ", " << expected.B << ")";
}

frame::gfx::Color Over(const frame::gfx::Color& top, const frame::gfx::Color& below) {
  // The +127 rounds to nearest instead of truncating. For top.A = 128, a top component of 255 over
  // 0 gives (32640 + 127) / 255 = 128, and a top component of 0 over 255 gives (32385 + 127) / 255
  // = 127.
  const auto mix = [&](int t, int b) { return (t * top.A + b * (255 - top.A) + 127) / 255; };
  // below's own A is ignored and the result is always fully opaque, which matches the comment's
  // assumption of an opaque background.
  return {255, mix(top.R, below.R), mix(top.G, below.G), mix(top.B, below.B)};
}

namespace {

// Owns a cairo surface, so every early return of MatchesReference destroys the loaded image.
struct Image {
  cairo_surface_t* surface = nullptr;
  ~Image() {
    if (surface) cairo_surface_destroy(surface);
  }
};

}  // namespace

::testing::AssertionResult MatchesReference(const frame::gfx::HeadlessDriver& driver, const std::string& name) {
  const std::string reference = std::string(TOLVANE_EDITOR_REFERENCE_DIR) + "/" + name + ".png";
  // Any value of the variable, even an empty one, switches to rewriting. The function then returns
  // before any comparison, so the test passes whenever the write succeeds.
  if (std::getenv("TOLVANE_UPDATE_REFERENCES")) {
    if (!driver.WritePng(reference)) return ::testing::AssertionFailure() << "cannot write " << reference;
    return ::testing::AssertionSuccess() << "rewrote " << reference;
  }
  Image expected;
  // cairo reports a missing or unreadable PNG through the surface's status rather than a null
  // pointer, hence the status check that follows.
  expected.surface = cairo_image_surface_create_from_png(reference.c_str());
  if (cairo_surface_status(expected.surface) != CAIRO_STATUS_SUCCESS)
    return ::testing::AssertionFailure() << "cannot read " << reference;
  const int width = cairo_image_surface_get_width(expected.surface);
  const int height = cairo_image_surface_get_height(expected.surface);
  // The size check must come before the pixel loop, which indexes the driver's surface by the
  // reference's width and height.
  if (width != driver.SurfaceWidth() || height != driver.SurfaceHeight())
    return ::testing::AssertionFailure() << "size " << driver.SurfaceWidth() << " x " << driver.SurfaceHeight()
                                         << ", reference " << width << " x " << height;

  // cairo needs a flush before its pixel data is read directly.
  cairo_surface_flush(expected.surface);
  const unsigned char* data = cairo_image_surface_get_data(expected.surface);
  const int stride = cairo_image_surface_get_stride(expected.surface);
  long differing = 0;
  for (int y = 0; y < height; ++y) {
    // Rows are addressed through the stride, which may be wider than width * 4. The ptrdiff_t cast
    // keeps y * stride from overflowing int on large images.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      // cairo's ARGB32 layout holds alpha in the top byte, followed by red, green and blue. The
      // four bytes go into Color in that order, as stored.
      const frame::gfx::Color want(static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF),
                                   static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
      // A pixel counts as differing only when some component is off by more than 24.
      if (!NearColor(driver.GetSurfacePixel(x, y), want, 24)) ++differing;
    }
  }
  // Integer division gives 0.2 % of the pixels. For 900 x 640 that is 576000 / 500 = 1152 pixels.
  const long allowed = static_cast<long>(width) * height / 500;
  if (differing <= allowed) return ::testing::AssertionSuccess();
  // A relative path, so the drawing lands in the current working directory.
  const std::string actual = name + ".actual.png";
  // The result of this write is not checked, so the mismatch is reported even if saving fails.
  driver.WritePng(actual);
  return ::testing::AssertionFailure() << differing << " pixels differ from " << reference << " (at most " << allowed
                                       << " may); the drawing is in " << actual;
}

}  // namespace tolvane::editor_test
