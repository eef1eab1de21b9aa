// The MOD page: the modulation panel and its five lanes, and the plug-in's operations that place
// the lane controls by their lanes' sources and the scroll position.

#include <algorithm>
#include <array>
#include <utility>

#include "editor/controls/envelope_display.h"
#include "editor/controls/lfo_shape_selector.h"
#include "editor/controls/lfo_waveform_display.h"
#include "editor/controls/mini_knob.h"
#include "editor/controls/mod_curve_selector.h"
#include "editor/controls/mod_dest_selector.h"
#include "editor/controls/mod_lane_control.h"
#include "editor/controls/mod_lane_tables.h"
#include "editor/controls/mod_panel.h"
#include "editor/controls/mod_source_selector.h"
#include "editor/controls/pill_toggle.h"
#include "editor/controls/retrigger_button.h"
#include "editor/editor_tags.h"
#include "editor/page_layouts.h"
#include "editor/theme.h"
#include "frame/gfx/button_control.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/text_control.h"
#include "frame/param.h"
#include "plugin/tolvane_plugin.h"

namespace {

using BK::BKModMatrix;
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
// Visible bottom of the lanes: the page ends above the keyboard strip in the stand-alone build.
constexpr float kStandaloneVisibleBottom = 560.0f;
constexpr float kPluginVisibleBottom = 640.0f;

// A lane's detail lists, by the source that shows them: LFO, envelope, macro.
constexpr size_t DetailList(int source) { return static_cast<size_t>(source - BKModMatrix::kLFO); }

// Where a control sits in its lane: from left to right, its top below the lane's top, its height.
struct LanePlace {
  float left, right, offsetY, height;
};

// Creates the controls of one lane, enters them in the MOD view list under consecutive tags and
// records their places.
class LaneBuilder {
 public:
  LaneBuilder(PageLayout& layout, int lane) : mLayout(layout), mPlugin(layout.plugin), mLane(lane) {}

  // A control of type T over its place at the provisional lane top (every lane tall), made with
  // the rest of its constructor's arguments. shownBy: the source whose detail area holds it, or
  // kOff for the lane's header row.
  template <typename T, typename... Args>
  T* Add(const LanePlace& place, ModSource shownBy, Args&&... args) {
    const float top = mProvisionalTop + place.offsetY;
    auto* control = new T(Rect(place.left, top, place.right, top + place.height), std::forward<Args>(args)...);
    const int tag = kTagFirstModLaneControl + static_cast<int>(mPlugin.mModControls.size());
    mLayout.Attach(kViewMod, control, tag);
    const bool isDetail = shownBy != BKModMatrix::kOff;
    mPlugin.mModControls.push_back({tag, mLane, isDetail, place.offsetY, place.height, 0.0f});
    if (isDetail) mPlugin.mModLaneDetailControls[static_cast<size_t>(mLane)][DetailList(shownBy)].push_back(tag);
    return control;
  }

  // A knob of a detail row, with caption and value box.
  void AddDetailKnob(float left, float right, int param, const char* label, ModSource shownBy) {
    Add<MiniKnob>({left, right, 142.0f, 70.0f}, shownBy, param, Theme::kAccentPrimary, label, true, true);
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
  TolvanePlugin& plugin = layout.plugin;
  const LaneScrollFunc scroll = [&plugin](float delta) { plugin.HandleModScroll(delta); };
  LaneBuilder b(layout, lane);
  constexpr ModSource kHeader = BKModMatrix::kOff, kLFO = BKModMatrix::kLFO, kEnvelope = BKModMatrix::kEnvelope,
                      kMacro = BKModMatrix::kMacro;

  b.Add<ModSourceSelector>({centre(0) - 80.0f, centre(0) + 80.0f, 49.0f, 38.0f}, kHeader, param(kModSource), scroll);
  auto* dest =
      b.Add<ModDestSelector>({centre(1) - 80.0f, centre(1) + 80.0f, 49.0f, 38.0f}, kHeader, param(kModDest), scroll);
  dest->mCategories = kTolvaneDestCategories;
  dest->mNumCategories = kNumModDestCategories;
  b.Add<MiniKnob>({centre(2) - 40.0f, centre(2) + 40.0f, 20.0f, 80.0f}, kHeader, param(kModAmount),
                  Theme::kAccentSecondary, "AMOUNT", true, false);
  b.Add<ModCurveSelector>({centre(3) - 70.0f, centre(3) + 70.0f, 49.0f, 38.0f}, kHeader, param(kModCurve), scroll);

  // LFO row, from the content's left edge + 12.
  b.Add<PillToggle>({90.0f, 170.0f, 152.0f, 28.0f}, kLFO, ModLFOSyncParam(lane), "Free", "Sync");
  b.AddDetailKnob(200.0f, 270.0f, param(kModLFORate), "Rate", kLFO);
  b.Add<LFOShapeSelector>({290.0f, 400.0f, 156.0f, 34.0f}, kLFO, param(kModLFOShape), scroll);
  b.AddDetailKnob(420.0f, 490.0f, param(kModLFODepth), "Depth", kLFO);
  b.Add<RetriggerButton>({510.0f, 610.0f, 156.0f, 34.0f}, kLFO, param(kModLFORetrigger), scroll);
  b.Add<LFOWaveformDisplay>({724.0f, 854.0f, 144.0f, 65.0f}, kLFO, param(kModLFOShape), param(kModLFODepth),
                            param(kModAmount), param(kModCurve), lane,
                            &plugin.mLFOPhaseForUI[static_cast<size_t>(lane)]);

  // Envelope row, from the content's left edge + 20.
  b.AddDetailKnob(98.0f, 168.0f, param(kModEnvA), "A", kEnvelope);
  b.AddDetailKnob(183.0f, 253.0f, param(kModEnvD), "D", kEnvelope);
  b.AddDetailKnob(268.0f, 338.0f, param(kModEnvS), "S", kEnvelope);
  b.AddDetailKnob(353.0f, 423.0f, param(kModEnvR), "R", kEnvelope);
  b.Add<EnvelopeDisplay>({724.0f, 854.0f, 144.0f, 65.0f}, kEnvelope, param(kModEnvA), param(kModEnvD), param(kModEnvS),
                         param(kModEnvR));

  // Macro row: a "MIDI Learn" button that only flashes, and its controller caption.
  b.Add<frame::gfx::ButtonControl>({98.0f, 208.0f, 152.0f, 34.0f}, kMacro, frame::gfx::SplashClickActionFunc,
                                   "MIDI Learn", frame::gfx::DEFAULT_STYLE, true, true, frame::gfx::EVShape::Rectangle);
  b.Add<frame::gfx::TextControl>({228.0f, 308.0f, 152.0f, 34.0f}, kMacro, "CC 1",
                                 frame::gfx::Text(12.0f, Theme::kTextMuted, frame::gfx::kMonoFont),
                                 frame::gfx::DEFAULT_BGCOLOR);
}

bool InList(const std::vector<int>& list, int tag) { return std::find(list.begin(), list.end(), tag) != list.end(); }

ModPanel* FindModPanel(const frame::gfx::Graphics& g) {
  return dynamic_cast<ModPanel*>(g.GetControlWithTag(kTagModPanel));
}

}  // namespace

void LayoutModPage(PageLayout& layout) {
  TolvanePlugin& plugin = layout.plugin;
  const float w = static_cast<float>(layout.graphics.Width()), h = static_cast<float>(layout.graphics.Height());
  plugin.mModControls.clear();
  for (auto& lists : plugin.mModLaneDetailControls)
    for (auto& list : lists) list.clear();

  auto* panel = new ModPanel({kPanelInset, kPanelTop, w - kPanelInset, h - layout.keyboardHeight});
  layout.Attach(kViewMod, panel, kTagModPanel);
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
  return ModSourceHasDetail(ModLaneSource(lane)) ? kTallLane : kShortLane;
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
  if (ModPanel* panel = FindModPanel(*g)) {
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
    frame::gfx::Control* control = g->GetControlWithTag(info.ctrlTag);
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
      const bool shown =
          ModSourceHasDetail(source) &&
          InList(mModLaneDetailControls[static_cast<size_t>(info.lane)][DetailList(source)], info.ctrlTag);
      hidden = hidden || !shown;
    }
    control->Hide(hidden);
  }
  if (ModPanel* panel = FindModPanel(*g)) {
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
  for (const int shownBy : {BKModMatrix::kLFO, BKModMatrix::kEnvelope, BKModMatrix::kMacro}) {
    for (const int tag : mModLaneDetailControls[static_cast<size_t>(lane)][DetailList(shownBy)]) {
      frame::gfx::Control* control = g->GetControlWithTag(tag);
      if (!control) continue;
      const Rect& r = control->GetRECT();
      control->Hide(mViewTab != kViewMod || source != shownBy || r.B < mModPanelTop || r.T > visibleBottom);
    }
  }
}
