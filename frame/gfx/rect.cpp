/*
 * Grows a rectangle to whole pixels, e.g. {0.5,1.2,3.1,4} gives {0,1,4,4}.
 */
#include "frame/gfx/rect.h"

#include <cmath>

namespace frame::gfx {

Rect Rect::GetPixelAligned() const { return {std::floor(L), std::floor(T), std::ceil(R), std::ceil(B)}; }

}  // namespace frame::gfx
