/*
 * Draws and drives the segmented switch. Segments split the bounds evenly, the selected one is
 * found from the normalised value, and a press writes the normalised value of the segment under
 * the pointer.
 */
#include "editor/controls/segmented_switch.h"

#include "editor/controls/dimmed_layer.h"
#include "editor/controls/enum_choice.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

constexpr float kRadius = 8.0f;
constexpr float kActiveRadius = 7.0f;
constexpr float kDividerInset = 4.0f;
constexpr float kTextSize = 11.0f;

}  // namespace

SegmentedSwitch::SegmentedSwitch(const frame::gfx::Rect& bounds, int paramIdx,
                                 std::initializer_list<const char*> labels)
    : Control(bounds, paramIdx), mLabels(labels) {}

float SegmentedSwitch::SegmentWidth() const {
  // Zero width without labels avoids a division by zero; for example, 120 pixels and three labels
  // give 40 pixels per segment.
  return NumSegments() > 0 ? GetRECT().W() / static_cast<float>(NumSegments()) : 0.0f;
}

int SegmentedSwitch::SelectedSegment() const {
  const int n = NumSegments();
  // The normalised value is first scaled to the entry range 0 to N - 1: with three segments, 0.5
  // becomes 1.0, the middle segment.
  return EntryOfValue(GetValue() * (n - 1), n);
}

void SegmentedSwitch::OnMouseDown(float x, float, const frame::gfx::MouseMod&) {
  const int n = NumSegments();
  // With fewer than two segments there is no other choice to make, so presses are ignored, as they
  // are while disabled.
  if (IsDisabled() || n < 2) return;
  SetValue(EntryToNormalized(EntryUnder(x, GetRECT().L, SegmentWidth(), n), n));
  SetDirty(true);
}

void SegmentedSwitch::Draw(frame::gfx::Graphics& g) {
  const int n = NumSegments();
  if (n == 0) return;
  DrawDimmedWhenDisabled(g, *this, [&] {
    const frame::gfx::Rect& r = GetRECT();
    const float w = SegmentWidth();
    const int selected = SelectedSegment();
    g.FillRoundRect(Theme::kModPillBg, r, kRadius);
    g.DrawRoundRect(Theme::kModPillBorder, r, kRadius, nullptr, 1.0f);
    const float selectedLeft = r.L + static_cast<float>(selected) * w;
    // The lit segment is inset one pixel from its segment's sides and from the pill's top and
    // bottom.
    g.FillRoundRect(Theme::kModPillActiveBg,
                    frame::gfx::Rect(selectedLeft + 1.0f, r.T + 1.0f, selectedLeft + w - 1.0f, r.B - 1.0f),
                    kActiveRadius);
    for (int i = 1; i < n; ++i) {
      const float x = r.L + static_cast<float>(i) * w;
      g.DrawLine(Theme::kModPillBorder, x, r.T + kDividerInset, x, r.B - kDividerInset, nullptr, 1.0f);
    }
    for (int i = 0; i < n; ++i) {
      const float left = r.L + static_cast<float>(i) * w;
      const frame::gfx::Text style(kTextSize, i == selected ? Theme::kTextPrimary : Theme::kTextLight,
                                   frame::gfx::kMonoFont);
      g.DrawText(style, mLabels[static_cast<size_t>(i)], frame::gfx::Rect(left, r.T, left + w, r.B));
    }
  });
}
