#pragma once

#include <algorithm>

namespace frame::gfx {

// A colour with alpha, each component 0..255, written (alpha, red, green, blue).
struct Color {
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr Color() = default;
  constexpr Color(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

  // The same colour with its alpha multiplied by opacity (0..1).
  constexpr Color WithOpacity(float opacity) const {
    return {std::clamp(static_cast<int>(static_cast<float>(A) * opacity + 0.5f), 0, 255), R, G, B};
  }
  constexpr bool Transparent() const { return A <= 0; }

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr Color COLOR_TRANSLUCENT(10, 0, 0, 0);
inline constexpr Color COLOR_BLACK(255, 0, 0, 0);
inline constexpr Color COLOR_GRAY(255, 127, 127, 127);
inline constexpr Color COLOR_LIGHT_GRAY(255, 240, 240, 240);
inline constexpr Color COLOR_MID_GRAY(255, 200, 200, 200);
inline constexpr Color COLOR_DARK_GRAY(255, 70, 70, 70);
inline constexpr Color COLOR_WHITE(255, 255, 255, 255);
inline constexpr Color COLOR_RED(255, 255, 0, 0);
inline constexpr Color COLOR_GREEN(255, 0, 255, 0);
inline constexpr Color COLOR_BLUE(255, 0, 0, 255);
inline constexpr Color COLOR_YELLOW(255, 255, 255, 0);
inline constexpr Color COLOR_ORANGE(255, 255, 127, 0);

// The toolkit's default colours: background (none: text controls draw no box by default),
// foreground, pressed, frame, highlight (hovered keys and buttons) and shadow.
inline constexpr Color DEFAULT_BGCOLOR = COLOR_TRANSPARENT;
inline constexpr Color DEFAULT_FGCOLOR = COLOR_MID_GRAY;
inline constexpr Color DEFAULT_PRCOLOR = COLOR_LIGHT_GRAY;
inline constexpr Color DEFAULT_FRCOLOR = COLOR_DARK_GRAY;
inline constexpr Color DEFAULT_HLCOLOR = COLOR_TRANSLUCENT;
inline constexpr Color DEFAULT_SHCOLOR(60, 0, 0, 0);
inline constexpr Color DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;

}  // namespace frame::gfx
