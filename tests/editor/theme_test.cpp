/*
 * Pins the theme's special colours to exact component values, and checks that the accent family
 * holds one shared value while each member remains its own constant object.
 */
#include "editor/theme.h"

#include <gtest/gtest.h>

#include "frame/gfx/color.h"

namespace {

using frame::gfx::Color;

TEST(ThemeTest, SpecialColours) {
  EXPECT_EQ(Theme::kPanelBorder, Color(0, 0, 0, 0));
  // A dark orange at partial opacity, not a variant of the accent.
  EXPECT_EQ(Theme::kModRingColor, Color(102, 149, 73, 15));
  EXPECT_EQ(Theme::kBackground, Color(255, 30, 30, 42));
  EXPECT_EQ(Theme::kFieldsetBorder, Color(120, 140, 134, 118));
}

TEST(ThemeTest, AccentFamilySharesOneValueInSeparateConstants) {
  const Color* family[] = {&Theme::kAccentPrimary, &Theme::kValueReadoutText,  &Theme::kOLEDTitle,
                           &Theme::kTabActiveText, &Theme::kTabUnderline,      &Theme::kLEDBright,
                           &Theme::kButtonGlow,    &Theme::kToggleActiveBorder};
  for (const Color* c : family) EXPECT_EQ(*c, Color(255, 212, 200, 168));
  for (size_t i = 0; i < std::size(family); ++i) {
    // Compares addresses, not values: two names bound to one object would pass the value loop
    // above but fail here.
    for (size_t j = i + 1; j < std::size(family); ++j) EXPECT_NE(family[i], family[j]);
  }
}

}  // namespace
