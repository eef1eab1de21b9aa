/*
 * Captures a shell window as GTK draws it and saves an image as PNG without a half-written file.
 * CaptureWindow draws the top-level widget into a new ARGB32 surface that the caller owns.
 * WritePngAtomically streams PNG bytes through WriteToFd into a hidden temporary sibling, then
 * renames it over the target.
 */
#include "app/shell/window_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <string>

#include "app/shell/window.h"

namespace shell {

cairo_surface_t* CaptureWindow(const Window* window) {
  if (!window) return nullptr;
  GtkWidget* widget = window->Widget();
  if (!gtk_widget_get_realized(widget)) return nullptr;
  gtk_container_check_resize(GTK_CONTAINER(widget));  // a pending layout first, as the next frame would
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  // A widget with no allocation yet reports 1x1, so such sizes count as unsized.
  if (width <= 1 || height <= 1) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  // Cairo reports failure through the surface's status, not a null pointer.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

namespace {

cairo_status_t WriteToFd(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(closure);
  // write may take fewer bytes than asked, so the loop resumes after what was written.
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0) return CAIRO_STATUS_WRITE_ERROR;
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool WritePngAtomically(cairo_surface_t* surface, const char* path) {
  if (!surface || !path || !*path) return false;
  const std::string target = path;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return false;
  // "a/out.png" gives "a/.out.png.XXXXXX", and "out.png" gives "./.out.png.XXXXXX", so rename
  // stays within one folder.
  std::string temp = folder + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  int fdCopy = fd;
  bool ok = cairo_surface_write_to_png_stream(surface, WriteToFd, &fdCopy) == CAIRO_STATUS_SUCCESS;
  // mkstemp creates the file as 0600, and fsync puts the data on disk before the rename exposes
  // it.
  ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  // close runs even after a failure, so the descriptor is never leaked.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace shell
