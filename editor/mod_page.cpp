// The MOD page: the modulation panel and its five lanes, and the plug-in's operations that place
// the lane controls by their lanes' sources and the scroll position.

#include <algorithm>
#include <array>

#include "editor/controls/envelope_display.h"
#include "editor/controls/lfo_shape_selector.h"
#include "editor/controls/lfo_waveform_display.h"
#include "editor/controls/mini_knob.h"
#include "editor/controls/mod_curve_selector.h"
#include "editor/controls/mod_dest_selector.h"
#include "editor/controls/mod_lane_tables.h"
#include "editor/controls/mod_panel.h"
#include "editor/controls/mod_source_selector.h"
#include "editor/controls/pill_toggle.h"
#include "editor/controls/retrigger_button.h"
#include "editor/page_layouts.h"
#include "editor/theme.h"
#include "frame/gfx/button_control.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/text_control.h"
#include "frame/param.h"
#include "plugin/tolvane_plugin.h"

namespace {

using frame::gfx::Rect;

constexpr float kPanelInset = 14.0f;
constexpr float kPanelTop = 40.0f;
// Heights of a lane with a detail area (LFO, envelope, macro) and without one.
constexpr float kTallLane = 250.0f;
constexpr float kShortLane = 120.0f;
// The lanes' content spans the panel less 64 pixels on the left and 22 on the right, in four
// columns: source, destination, amount, curve.
constexpr float kContentLeftInset = 64.0f;
constexpr float kContentRightInset = 22.0f;
constexpr int kNumColumns = 4;
// The lists of a lane's detail controls, by the source that shows them.
enum EDetailList { kNoDetail = -1, kLFODetail = 0, kEnvelopeDetail = 1, kMacroDetail = 2 };
// Visible bottom of the lanes: the page ends above the keyboard strip in the stand-alone build.
constexpr float kStandaloneVisibleBottom = 560.0f;
constexpr float kPluginVisibleBottom = 640.0f;

// Creates the controls of one lane, enters them in the MOD view list and records their places.
class LaneBuilder {
 public:
  LaneBuilder(PageLayout& layout, int lane) : mLayout(layout), mPlugin(layout.plugin), mLane(lane) {}

  // The rectangle of a control of this lane at its provisional lane top (every lane tall).
  Rect At(float left, float right, float offsetY, float height) const {
    const float top = mProvisionalTop + offsetY;
    return {left, top, right, top + height};
  }

  void Add(frame::gfx::Control* control, float offsetY, float height, EDetailList detail = kNoDetail) {
    mLayout.Attach(kViewMod, control);
    const int index = mLayout.graphics.NControls() - 1;
    mPlugin.mModControls.push_back({index, mLane, detail != kNoDetail, offsetY, height, 0.0f});
    if (detail != kNoDetail) mPlugin.mModLaneDetailControls[mLane][detail].push_back(index);
  }

  // A knob with caption and value box, at a detail row's offset.
  void AddDetailKnob(float left, float right, int param, const char* label, EDetailList detail) {
    Add(new MiniKnob(At(left, right, 142.0f, 70.0f), param, Theme::kAccentPrimary, label, true, true), 142.0f, 70.0f,
        detail);
  }

 private:
  PageLayout& mLayout;
  TolvanePlugin& mPlugin;
  int mLane;
  float mProvisionalTop = kPanelTop + ModPanel::kTitleBand + kTallLane * static_cast<float>(mLane);
};

void LayoutLane(PageLayout& layout, int lane, float contentLeft, float columnWidth) {
  const auto param = [lane](int offset) { return ModSlotParam(lane, offset); };
  const auto centre = [&](int column) { return contentLeft + (static_cast<float>(column) + 0.5f) * columnWidth; };
  LaneBuilder b(layout, lane);

  b.Add(new ModSourceSelector(b.At(centre(0) - 80.0f, centre(0) + 80.0f, 49.0f, 38.0f), param(kModSource)), 49.0f,
        38.0f);
  auto* dest = new ModDestSelector(b.At(centre(1) - 80.0f, centre(1) + 80.0f, 49.0f, 38.0f), param(kModDest));
  dest->mCategories = kTolvaneDestCategories;
  dest->mNumCategories = kNumModDestCategories;
  b.Add(dest, 49.0f, 38.0f);
  b.Add(new MiniKnob(b.At(centre(2) - 40.0f, centre(2) + 40.0f, 20.0f, 80.0f), param(kModAmount),
                     Theme::kAccentSecondary, "AMOUNT", true, false),
        20.0f, 80.0f);
  b.Add(new ModCurveSelector(b.At(centre(3) - 70.0f, centre(3) + 70.0f, 49.0f, 38.0f), param(kModCurve)), 49.0f, 38.0f);

  // LFO row, from the content's left edge + 12.
  b.Add(new PillToggle(b.At(90.0f, 170.0f, 152.0f, 28.0f), ModLFOSyncParam(lane), "Free", "Sync"), 152.0f, 28.0f,
        kLFODetail);
  b.AddDetailKnob(200.0f, 270.0f, param(kModLFORate), "Rate", kLFODetail);
  b.Add(new LFOShapeSelector(b.At(290.0f, 400.0f, 156.0f, 34.0f), param(kModLFOShape)), 156.0f, 34.0f, kLFODetail);
  b.AddDetailKnob(420.0f, 490.0f, param(kModLFODepth), "Depth", kLFODetail);
  b.Add(new RetriggerButton(b.At(510.0f, 610.0f, 156.0f, 34.0f), param(kModLFORetrigger)), 156.0f, 34.0f, kLFODetail);
  b.Add(new LFOWaveformDisplay(b.At(724.0f, 854.0f, 144.0f, 65.0f), param(kModLFOShape), param(kModLFODepth),
                               param(kModAmount), param(kModCurve), lane,
                               &layout.plugin.mLFOPhaseForUI[static_cast<size_t>(lane)]),
        144.0f, 65.0f, kLFODetail);

  // Envelope row, from the content's left edge + 20.
  b.AddDetailKnob(98.0f, 168.0f, param(kModEnvA), "A", kEnvelopeDetail);
  b.AddDetailKnob(183.0f, 253.0f, param(kModEnvD), "D", kEnvelopeDetail);
  b.AddDetailKnob(268.0f, 338.0f, param(kModEnvS), "S", kEnvelopeDetail);
  b.AddDetailKnob(353.0f, 423.0f, param(kModEnvR), "R", kEnvelopeDetail);
  b.Add(new EnvelopeDisplay(b.At(724.0f, 854.0f, 144.0f, 65.0f), param(kModEnvA), param(kModEnvD), param(kModEnvS),
                            param(kModEnvR)),
        144.0f, 65.0f, kEnvelopeDetail);

  // Macro row: a "MIDI Learn" button that only flashes, and its controller caption.
  b.Add(
      new frame::gfx::ButtonControl(b.At(98.0f, 208.0f, 152.0f, 34.0f), frame::gfx::SplashClickActionFunc, "MIDI Learn",
                                    frame::gfx::DEFAULT_STYLE, true, true, frame::gfx::EVShape::Rectangle),
      152.0f, 34.0f, kMacroDetail);
  b.Add(new frame::gfx::TextControl(b.At(228.0f, 308.0f, 152.0f, 34.0f), "CC 1",
                                    frame::gfx::Text(12.0f, Theme::kTextMuted, "JetBrainsMono-Regular"),
                                    frame::gfx::DEFAULT_BGCOLOR),
        152.0f, 34.0f, kMacroDetail);
}

bool InList(const std::vector<int>& list, int index) {
  return std::find(list.begin(), list.end(), index) != list.end();
}

}  // namespace

void LayoutModPage(PageLayout& layout) {
  TolvanePlugin& plugin = layout.plugin;
  const float w = static_cast<float>(layout.graphics.Width()), h = static_cast<float>(layout.graphics.Height());
  plugin.mModControls.clear();
  for (auto& lists : plugin.mModLaneDetailControls)
    for (auto& list : lists) list.clear();

  auto* panel = new ModPanel({kPanelInset, kPanelTop, w - kPanelInset, h - layout.keyboardHeight});
  layout.Attach(kViewMod, panel);
  plugin.mModPanelIndex = layout.graphics.NControls() - 1;
  plugin.mModPanelTop = kPanelTop;

  const Rect& r = panel->GetRECT();
  const float contentLeft = r.L + kContentLeftInset;
  const float columnWidth = (r.R - kContentRightInset - contentLeft) / kNumColumns;
  for (int lane = 0; lane < kNumModSlots; ++lane) LayoutLane(layout, lane, contentLeft, columnWidth);

  panel->mScrollFunc = [&plugin](float offset) { plugin.ApplyModScroll(offset); };
  plugin.RecalculateModLayout();
}

int TolvanePlugin::ModLaneSource(int lane) const {
  return static_cast<int>(GetParam(ModSlotParam(lane, kModSource))->Value());
}

float TolvanePlugin::ModLaneHeight(int lane) const {
  const int source = ModLaneSource(lane);
  return source >= 1 && source <= 3 ? kTallLane : kShortLane;
}

float TolvanePlugin::ModVisibleBottom() const {
  return GetAPI() == frame::kAPIApp ? kStandaloneVisibleBottom : kPluginVisibleBottom;
}

float TolvanePlugin::ModScrollLimit() const {
  float content = ModPanel::kTitleBand;
  for (int lane = 0; lane < kNumModSlots; ++lane) content += ModLaneHeight(lane);
  const float visibleBottom = ModVisibleBottom();
  return std::max(content - (visibleBottom - mModPanelTop), 0.0f);
}

void TolvanePlugin::RecalculateModLayout() {
  frame::gfx::Graphics* g = GetUI();
  if (!g) return;
  std::array<float, kNumModSlots> laneTops{};
  float top = mModPanelTop + ModPanel::kTitleBand;
  float content = ModPanel::kTitleBand;
  std::array<float, kNumModSlots> heights{};
  for (int lane = 0; lane < kNumModSlots; ++lane) {
    laneTops[static_cast<size_t>(lane)] = top;
    heights[static_cast<size_t>(lane)] = ModLaneHeight(lane);
    top += heights[static_cast<size_t>(lane)];
    content += heights[static_cast<size_t>(lane)];
  }
  if (auto* panel = dynamic_cast<ModPanel*>(g->GetControl(mModPanelIndex))) {
    panel->mContentHeight = content;
    std::copy(heights.begin(), heights.end(), panel->mLaneHeights);
    panel->SetDirty(false);
  }
  for (ModControlInfo& info : mModControls) {
    if (info.lane >= 0 && info.lane < kNumModSlots)
      info.panelY = laneTops[static_cast<size_t>(info.lane)] + info.offsetY;
  }
  // The wheel's limit, so that returning to the page never moves the lanes and the last lane's
  // detail row stays reachable.
  ApplyModScroll(std::clamp(mModScroll, 0.0f, ModScrollLimit()));
}

void TolvanePlugin::ApplyModScroll(float offset) {
  frame::gfx::Graphics* g = GetUI();
  if (!g) return;
  mModScroll = offset;
  const float visibleBottom = ModVisibleBottom();
  for (const ModControlInfo& info : mModControls) {
    frame::gfx::Control* control = g->GetControl(info.ctrlIdx);
    if (!control) continue;
    const float y = info.panelY - offset;
    const float bottom = y + info.height;
    const Rect& r = control->GetRECT();
    control->SetTargetAndDrawRECTs(Rect(r.L, y, r.R, bottom));
    control->SetMouseIsOver(false);
    control->OnResize();
    const bool outside = y < mModPanelTop || bottom > visibleBottom;
    bool hidden = mViewTab != kViewMod || outside;
    if (info.isDetail && info.lane >= 0 && info.lane < kNumModSlots) {
      const int source = ModLaneSource(info.lane);
      const auto& lists = mModLaneDetailControls[static_cast<size_t>(info.lane)];
      const bool shown = (source == 1 && InList(lists[kLFODetail], info.ctrlIdx)) ||
                         (source == 2 && InList(lists[kEnvelopeDetail], info.ctrlIdx)) ||
                         (source == 3 && InList(lists[kMacroDetail], info.ctrlIdx));
      hidden = hidden || !shown;
    }
    control->Hide(hidden);
  }
  if (auto* panel = dynamic_cast<ModPanel*>(g->GetControl(mModPanelIndex))) {
    panel->mScrollOffset = offset;
    panel->SetDirty(false);
  }
  g->SetAllControlsDirty();
}

void TolvanePlugin::HandleModScroll(float delta) {
  const float offset = mModScroll - ModPanel::kWheelStep * delta;
  ApplyModScroll(offset < 0.0f ? 0.0f : std::min(ModScrollLimit(), offset));
}

void TolvanePlugin::UpdateModDetailVisibility(int lane) {
  frame::gfx::Graphics* g = GetUI();
  if (!g || lane < 0 || lane >= kNumModSlots) return;
  const int source = ModLaneSource(lane);
  const float visibleBottom = ModVisibleBottom();
  for (int list = kLFODetail; list <= kMacroDetail; ++list) {
    for (const int index : mModLaneDetailControls[static_cast<size_t>(lane)][static_cast<size_t>(list)]) {
      frame::gfx::Control* control = g->GetControl(index);
      if (!control) continue;
      const Rect& r = control->GetRECT();
      control->Hide(mViewTab != kViewMod || source != list + 1 || r.B < mModPanelTop || r.T > visibleBottom);
    }
  }
}
