/*
 * Paints the MOD page backdrop from state the plug-in keeps up to date. Draw stacks the five lanes
 * below kTitleBand using mLaneHeights, shifts them all by mScrollOffset, and hands only the lanes
 * that overlap the panel to DrawLane. Each lane's source, read from the delegate's parameters,
 * picks the tint of its stripe and arrow and whether a detail area is drawn. The wheel handler is
 * the only place the panel changes its own state: it clamps the offset and reports it through
 * mScrollFunc.
 */
#include "editor/controls/mod_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/controls/lane_param_reader.h"
#include "editor/controls/mod_lane_tables.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "plugin/tolvane_param_ids.h"

namespace {

using BK::BKModMatrix;
using frame::gfx::Color;
using frame::gfx::Rect;
using frame::gfx::Text;

constexpr float kCardInset = 14.0f;
constexpr float kCardRadius = 8.0f;
constexpr float kDetailTop = 120.0f;           // the detail area starts this far below the lane top
constexpr float kShortestDetailLane = 130.0f;  // lanes at most this tall show no detail area
const Color kShadowFar(8, 0, 0, 0);
const Color kShadowNear(12, 0, 0, 0);
const Color kArrowColor(180, 88, 84, 76);
const Color kDetailRule(40, 0, 0, 0);
const Color kLaneRule(30, 0, 0, 0);
constexpr const char* kColumnTitles[4] = {"SOURCE", "DEST", "AMOUNT", "CURVE"};
// Indexed by source; the null entries belong to sources without a detail area, which DrawLane
// never reaches because it checks ModSourceHasDetail first.
constexpr const char* kModDetailTitles[kNumModSources] = {nullptr,          "LFO SETTINGS", "ENVELOPE SETTINGS",
                                                          "MACRO SETTINGS", nullptr,        nullptr};

// Off, and any value outside the known sources, falls back to the light text colour.
const Color& SourceTint(int source) {
  switch (source) {
    case BKModMatrix::kLFO:
      return Theme::kLFOTint;
    case BKModMatrix::kEnvelope:
      return Theme::kEnvelopeTint;
    case BKModMatrix::kMacro:
      return Theme::kMacroTint;
    case BKModMatrix::kVelocity:
      return Theme::kVelocityTint;
    case BKModMatrix::kPressure:
      return Theme::kPressureTint;
    default:
      return Theme::kTextLight;
  }
}

Text Mono(float size, const Color& color, frame::gfx::EAlign align = frame::gfx::EAlign::Center) {
  return Text(size, color, frame::gfx::kMonoFont, align);
}

}  // namespace

ModPanel::ModPanel(const Rect& bounds) : Control(bounds) {}

// An empty handler, so a press on the backdrop changes nothing.
void ModPanel::OnMouseDown(float, float, const frame::gfx::MouseMod&) {}

void ModPanel::OnMouseWheel(float, float, const frame::gfx::MouseMod&, float d) {
  // With content 1278 and a panel 600 high, the largest offset is 678. From offset 0, one notch up
  // (d = 1) gives -30, which clamps to 0, and d = -1 gives 30. A panel taller than its content
  // clamps every offset to 0.
  const float largest = std::max(mContentHeight - GetRECT().H(), 0.0f);
  const float offset = mScrollOffset - kWheelStep * d;
  mScrollOffset = offset < 0.0f ? 0.0f : std::min(offset, largest);
  // The owner receives the clamped offset, not the raw one.
  if (mScrollFunc) mScrollFunc(mScrollOffset);
  SetDirty(false);
}

int ModPanel::LaneSource(int lane) const {
  // Falls back to kOff when the delegate has no such parameter; the round-and-clamp turns a stray
  // 7.2 into 5, so the result can safely index the name and title tables.
  const double source = DelegateParamValue(*this, ModSlotParam(lane, kModSource), BKModMatrix::kOff);
  return std::clamp(static_cast<int>(std::round(source)), 0, kNumModSources - 1);
}

void ModPanel::Draw(frame::gfx::Graphics& g) {
  const Rect& r = GetRECT();
  g.FillRect(Theme::kBackground, r);
  g.FillRect(Theme::kSubLabelRuleColor, Rect(r.L + 24.0f, r.T + 10.0f, r.L + 26.5f, r.T + 18.0f));
  g.DrawText(Mono(11.0f, Theme::kTextMuted, frame::gfx::EAlign::Near), "MODULATION MATRIX",
             Rect(r.L + 30.5f, r.T + 8.0f, r.R - 14.0f, r.T + 20.0f));

  float laneTop = r.T + kTitleBand;
  for (int lane = 0; lane < kNumLanes; ++lane) {
    // laneTop accumulates unscrolled positions, so each lane starts at the sum of the heights
    // above it; with the default heights, lane 2 starts 28 + 500 = 528 below the top before
    // scrolling.
    const float top = laneTop - mScrollOffset;
    const float bottom = top + mLaneHeights[lane];
    laneTop += mLaneHeights[lane];
    // Lanes wholly above or below the panel are skipped, but laneTop has already advanced, so the
    // lanes after them keep their place.
    if (bottom < r.T || top > r.B) continue;
    DrawLane(g, lane, top, bottom);
  }
}

void ModPanel::DrawLane(frame::gfx::Graphics& g, int lane, float top, float bottom) const {
  const Rect& r = GetRECT();
  const int source = LaneSource(lane);
  const Color& tint = SourceTint(source);

  // The card sits 2 px inside the lane at top and bottom, which leaves a 4 px gap between
  // neighbouring cards.
  const Rect card(r.L + kCardInset, top + 2.0f, r.R - kCardInset, bottom - 2.0f);
  // Two translucent layers, shifted downwards, form the shadow beneath the card.
  g.FillRoundRect(kShadowFar, Rect(card.L - 1.0f, card.T + 1.0f, card.R + 1.0f, card.B + 3.0f), kCardRadius);
  g.FillRoundRect(kShadowNear, Rect(card.L, card.T + 1.0f, card.R, card.B + 1.0f), kCardRadius);
  g.FillRoundRect(Theme::kPanel, card, kCardRadius);
  g.FillRoundRect(tint, Rect(card.L, card.T + 4.0f, card.L + 4.0f, card.B - 4.0f), 2.0f);

  // A small right-pointing triangle in the source tint, drawn beside the lane number.
  g.PathClear();
  g.PathMoveTo(card.L + 12.0f, top + 13.0f);
  g.PathLineTo(card.L + 22.0f, top + 18.0f);
  g.PathLineTo(card.L + 12.0f, top + 23.0f);
  g.PathClose();
  g.PathFill(frame::gfx::Pattern(tint));

  char number[16];
  std::snprintf(number, sizeof number, "%d", lane + 1);
  g.DrawText(Mono(18.0f, Theme::kTextPrimary, frame::gfx::EAlign::Near), number,
             Rect(card.L + 26.0f, top + 8.0f, card.L + 50.0f, top + 30.0f));

  // Four equal columns lie between c0 and c4, and the last one ends exactly at c4. For a card from
  // 14 to 586, c0 = 70, c4 = 578 and w = 127.
  const float c0 = card.L + 56.0f, c4 = card.R - 8.0f, w = (c4 - c0) / 4.0f;
  const Text header = Mono(11.0f, Theme::kTextMuted);
  for (int j = 0; j < 4; ++j) {
    const float right = j == 3 ? c4 : c0 + static_cast<float>(j + 1) * w;
    g.DrawText(header, kColumnTitles[j], Rect(c0 + static_cast<float>(j) * w, top + 8.0f, right, top + 20.0f));
  }
  // Centred on the boundary between the SOURCE and DEST columns, 58 to 78 px below the lane top.
  g.DrawText(Text(16.0f, kArrowColor, frame::gfx::kSansFont), "\xE2\x86\x92",
             Rect(c0 + w - 12.0f, top + 58.0f, c0 + w + 12.0f, top + 78.0f));

  // Both tests are needed: a lane of 130 px or less has no room below kDetailTop = 120, even when
  // its source has settings.
  if (mLaneHeights[lane] > kShortestDetailLane && ModSourceHasDetail(source)) {
    const Rect detail(card.L + 6.0f, top + kDetailTop, card.R - 6.0f, bottom - 6.0f);
    g.FillRoundRect(Theme::kModDetailBg, detail, 4.0f);
    g.FillRect(kDetailRule, Rect(card.L + 12.0f, detail.T - 0.5f, card.R - 12.0f, detail.T + 0.5f));
    g.FillCircle(tint, card.L + 20.0f, detail.T + 12.0f, 4.0f);
    g.DrawText(Mono(11.0f, Theme::kTextMuted, frame::gfx::EAlign::Near), kModDetailTitles[source],
               Rect(card.L + 30.0f, detail.T + 4.0f, card.R - 20.0f, detail.T + 20.0f));
  }
  // The last lane gets no rule beneath it.
  if (lane < kNumLanes - 1) g.FillRect(kLaneRule, Rect(r.L + 18.0f, bottom - 0.5f, r.R - 18.0f, bottom + 0.5f));
}
