#pragma once

namespace frame::gfx {

// An image handle. The editor draws with vector primitives only and hands empty bitmaps to
// controls that accept one, so this handle never holds pixels.
class Bitmap {
 public:
  bool IsValid() const { return false; }
};

}  // namespace frame::gfx
