/*
 * A two-sided on/off switch: the half of the pill that was pressed sets the value, and Draw
 * highlights the active half and lights its label. The state is read from the parameter on every
 * call, so nothing is cached between a press and a draw.
 */
#include "editor/controls/pill_toggle.h"

#include "editor/controls/dimmed_layer.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace {

constexpr float kRadius = 8.0f;
constexpr float kActiveRadius = 7.0f;
constexpr float kDividerInset = 4.0f;
constexpr float kTextSize = 14.0f;
// Labels keep this far from the pill's ends and from the divider; one too wide for that is
// shrunk to fit (a layout gives every label of the editor room enough at its own size).
constexpr float kLabelInset = 3.0f;

}  // namespace

PillToggle::PillToggle(const frame::gfx::Rect& bounds, int paramIdx, const char* offLabel, const char* onLabel)
    : Control(bounds, paramIdx), mOffLabel(offLabel ? offLabel : ""), mOnLabel(onLabel ? onLabel : "") {}

bool PillToggle::IsOn() const {
  const frame::Param* param = GetParam();
  // An unbound toggle reads as off; any value above 0.5 counts as on.
  return param && param->Value() > 0.5;
}

void PillToggle::OnMouseDown(float x, float, const frame::gfx::MouseMod&) {
  // The left half sets 0 and the right half 1, and a press exactly on the midline counts as left.
  // Pressing the side that is already active sends the same value again.
  SetValue(x > GetRECT().MW() ? 1.0 : 0.0);
  SetDirty(true);
}

void PillToggle::Draw(frame::gfx::Graphics& g) {
  DrawDimmedWhenDisabled(g, *this, [&] {
    const frame::gfx::Rect& r = GetRECT();
    const float mid = r.MW();
    const bool on = IsOn();
    g.FillRoundRect(Theme::kModPillBg, r, kRadius);
    g.DrawRoundRect(Theme::kModPillBorder, r, kRadius, nullptr, 1.0f);
    // The highlight sits 1 px inside the border, so the outline stays visible around it.
    const frame::gfx::Rect active = on ? frame::gfx::Rect(mid, r.T + 1.0f, r.R - 1.0f, r.B - 1.0f)
                                       : frame::gfx::Rect(r.L + 1.0f, r.T + 1.0f, mid, r.B - 1.0f);
    g.FillRoundRect(Theme::kModPillActiveBg, active, kActiveRadius);
    g.DrawLine(Theme::kModPillBorder, mid, r.T + kDividerInset, mid, r.B - kDividerInset, nullptr, 1.0f);

    const frame::gfx::Text lit(kTextSize, Theme::kTextPrimary, frame::gfx::kMonoFont);
    const frame::gfx::Text unlit(kTextSize, Theme::kTextLight, frame::gfx::kMonoFont);
    // The two labels swap styles with the state, so only the active side's label is lit.
    g.DrawText(on ? unlit : lit, mOffLabel, frame::gfx::Rect(r.L + kLabelInset, r.T, mid - kLabelInset, r.B));
    g.DrawText(on ? lit : unlit, mOnLabel, frame::gfx::Rect(mid + kLabelInset, r.T, r.R - kLabelInset, r.B));
  });
}
