#pragma once

#include "frame/gfx/color.h"

namespace frame::gfx {

enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

// What a text does when it is wider than its box. Shrink: drawn whole at the largest size that
// fits, on the baseline it would have at its own size. Ellipsis (texts of unbounded length, such
// as names read from files): cut after a whole glyph and ended with "…". Overflow: drawn whole at
// its size, past the box.
enum class EOverflow { Shrink, Ellipsis, Overflow };

// The two fonts the build bundles, by the names Graphics::LoadBundledFonts loads them under (their
// files in the resources folder are the name plus ".ttf"): a sans-serif face and a monospaced one.
inline constexpr const char* kSansFont = "Roboto-Regular";
inline constexpr const char* kMonoFont = "JetBrainsMono-Regular";

// A text style. Sizes are in design pixels; the font is a name given to Graphics::LoadFont.
// Vertical placement uses the font's ascent and descent at the style's size: Top puts the ascent line on the top edge,
// Bottom the descent line on the bottom edge, Middle centres ascent + descent in the box.
struct Text {
  float mSize = 14.0f;
  Color mFGColor = DEFAULT_TEXT_FGCOLOR;
  const char* mFont = kSansFont;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  EOverflow mOverflow = EOverflow::Shrink;

  constexpr Text() = default;
  constexpr Text(float size, const Color& color, const char* font = kSansFont, EAlign align = EAlign::Center,
                 EVAlign valign = EVAlign::Middle, EOverflow overflow = EOverflow::Shrink)
      : mSize(size), mFGColor(color), mFont(font), mAlign(align), mVAlign(valign), mOverflow(overflow) {}
};

inline constexpr Text DEFAULT_TEXT{};

}  // namespace frame::gfx
