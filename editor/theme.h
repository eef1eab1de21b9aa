/*
 * Defines named colour constants as inline globals, so every translation unit that includes the
 * header shares one definition of each. The first value is alpha: 255 is opaque, 0 is invisible,
 * and values in between let what lies beneath show through.
 */
#pragma once

#include "frame/gfx/color.h"

// The editor's palette: every colour the layout and the controls draw with, other than a few fixed
// shadow and outline colours written where they are drawn. Constants in (alpha, red, green, blue),
// fixed before main runs; controls read them by name when they draw and keep no copies. Several
// names share a value (the accent family) and stay separate so that each can change on its own.
namespace Theme {

// Fills the panel background, which is control 0, and the window around the scaled design.
inline const frame::gfx::Color kBackground{255, 30, 30, 42};
inline const frame::gfx::Color kPanel{255, 36, 36, 52};
// Alpha 0: panel borders are drawn fully transparent.
inline const frame::gfx::Color kPanelBorder{0, 0, 0, 0};
inline const frame::gfx::Color kInset{255, 22, 22, 34};
// kTabInactiveBg and kModDetailBg carry the same value.
inline const frame::gfx::Color kHeaderBg{255, 26, 26, 38};
// Alpha 120 lets what lies behind the fieldset edge show through.
inline const frame::gfx::Color kFieldsetBorder{120, 140, 134, 118};
inline const frame::gfx::Color kFieldsetFill{255, 28, 28, 42};
inline const frame::gfx::Color kValueReadoutBg{255, 16, 16, 24};
inline const frame::gfx::Color kValueReadoutText{255, 212, 200, 168};
// kValueReadoutText, kButtonGlow, kToggleActiveBorder, kTabActiveText, kTabUnderline, kOLEDTitle
// and kLEDBright carry this same value; each must be changed on its own.
inline const frame::gfx::Color kAccentPrimary{255, 212, 200, 168};
inline const frame::gfx::Color kAccentSecondary{255, 192, 182, 152};
inline const frame::gfx::Color kButtonGlow{255, 212, 200, 168};
// kArrowHoverIcon carries the same value.
inline const frame::gfx::Color kTextPrimary{255, 232, 230, 224};
// kSectionText and kChipText carry the same value.
inline const frame::gfx::Color kTextDim{255, 160, 158, 152};
// kTabInactiveText, kArrowIcon and kDarkBtnIcon carry the same value.
inline const frame::gfx::Color kTextMuted{255, 112, 110, 106};
inline const frame::gfx::Color kTextLight{255, 100, 98, 94};
// Alpha 102 of 255 makes the modulation ring partly transparent.
inline const frame::gfx::Color kModRingColor{102, 149, 73, 15};
inline const frame::gfx::Color kMeterAmber{255, 220, 140, 50};
inline const frame::gfx::Color kMeterRed{255, 224, 80, 64};
inline const frame::gfx::Color kKnobCap{255, 42, 42, 54};
inline const frame::gfx::Color kKnobCapBorder{255, 55, 55, 65};
inline const frame::gfx::Color kKnobRing{255, 58, 58, 68};
// Alpha 33: only a faint tint of the accent appears behind an active toggle.
inline const frame::gfx::Color kToggleActiveBg{33, 212, 200, 168};
inline const frame::gfx::Color kToggleActiveBorder{255, 212, 200, 168};
// Alpha 204, slightly translucent.
inline const frame::gfx::Color kSubLabelRuleColor{204, 212, 200, 168};
// Sits between kInset and kPanel in each colour channel.
inline const frame::gfx::Color kRecessedPanel{255, 28, 28, 40};
inline const frame::gfx::Color kAxisColor{255, 80, 78, 74};
inline const frame::gfx::Color kSectionText{255, 160, 158, 152};
inline const frame::gfx::Color kTabActiveBg{255, 40, 40, 56};
inline const frame::gfx::Color kTabInactiveBg{255, 26, 26, 38};
inline const frame::gfx::Color kTabHoverBg{255, 34, 34, 48};
inline const frame::gfx::Color kTabActiveText{255, 212, 200, 168};
inline const frame::gfx::Color kTabInactiveText{255, 112, 110, 106};
inline const frame::gfx::Color kTabUnderline{255, 212, 200, 168};
inline const frame::gfx::Color kChipBg{255, 36, 36, 50};
// Alpha 120, a translucent chip edge.
inline const frame::gfx::Color kChipBorder{120, 90, 88, 84};
inline const frame::gfx::Color kChipText{255, 160, 158, 152};
inline const frame::gfx::Color kArrowBg{255, 32, 32, 44};
inline const frame::gfx::Color kArrowHoverBg{255, 44, 44, 58};
inline const frame::gfx::Color kArrowIcon{255, 112, 110, 106};
inline const frame::gfx::Color kArrowHoverIcon{255, 232, 230, 224};
// kLEDScreenBg carries the same value.
inline const frame::gfx::Color kOLEDBg{255, 12, 12, 18};
// Alpha 100, a translucent OLED frame.
inline const frame::gfx::Color kOLEDBorder{100, 60, 58, 54};
inline const frame::gfx::Color kOLEDTitle{255, 212, 200, 168};
inline const frame::gfx::Color kOLEDText{255, 232, 226, 210};
// kLEDInfo carries the same value.
inline const frame::gfx::Color kOLEDSubText{255, 170, 162, 140};
inline const frame::gfx::Color kLEDScreenBg{255, 12, 12, 18};
inline const frame::gfx::Color kLEDScreenBorder{255, 45, 44, 40};
inline const frame::gfx::Color kLEDBright{255, 212, 200, 168};
inline const frame::gfx::Color kLEDInfo{255, 170, 162, 140};
inline const frame::gfx::Color kDarkBtnBg{255, 32, 32, 42};
inline const frame::gfx::Color kDarkBtnHoverBg{255, 48, 48, 58};
inline const frame::gfx::Color kDarkBtnBorder{255, 58, 58, 66};
inline const frame::gfx::Color kDarkBtnIcon{255, 112, 110, 106};
inline const frame::gfx::Color kDarkBtnHoverIcon{255, 220, 218, 214};
inline const frame::gfx::Color kBtnTrayBg{255, 16, 16, 22};
// Alpha 220, like kSwitchPlateBorder's 200, lets a little of what lies beneath show through.
inline const frame::gfx::Color kBtnTrayBorder{220, 8, 8, 12};
inline const frame::gfx::Color kBtnRecessBg{255, 28, 28, 36};
inline const frame::gfx::Color kBtnCapActive{255, 232, 180, 80};
inline const frame::gfx::Color kBtnCapInactive{255, 70, 68, 64};
// A separate value from kButtonGlow; the two names are not interchangeable.
inline const frame::gfx::Color kBtnGlow{255, 255, 180, 50};
inline const frame::gfx::Color kBtnCapHighlight{255, 255, 240, 200};
inline const frame::gfx::Color kVoiceTrayBg{255, 24, 24, 34};
inline const frame::gfx::Color kVoiceTrayBorder{120, 50, 48, 44};
inline const frame::gfx::Color kSwitchPlateBg{255, 26, 26, 34};
inline const frame::gfx::Color kSwitchPlateBorder{200, 14, 14, 18};
inline const frame::gfx::Color kSwitchCollar{255, 120, 118, 114};
inline const frame::gfx::Color kSwitchBat{255, 110, 108, 104};
// kLEDOn and kLEDOff pair a lit and an unlit LED; both are opaque.
inline const frame::gfx::Color kLEDOn{255, 240, 70, 35};
inline const frame::gfx::Color kLEDOff{255, 55, 18, 14};
// kVizBg carries the same value.
inline const frame::gfx::Color kStatusBg{255, 18, 18, 24};
inline const frame::gfx::Color kStatusText{255, 120, 118, 114};
inline const frame::gfx::Color kVizBg{255, 18, 18, 24};
inline const frame::gfx::Color kScopeBaseline{255, 208, 186, 86};
// The glow's alpha of 70 against the wire's 210, and 40 against 170 for the mesh, keeps each glow
// fainter than its wire.
inline const frame::gfx::Color kScopeWire{210, 235, 235, 235};
inline const frame::gfx::Color kScopeWireGlow{70, 255, 255, 255};
inline const frame::gfx::Color kMeshWire{170, 220, 220, 225};
inline const frame::gfx::Color kMeshWireGlow{40, 255, 255, 255};
inline const frame::gfx::Color kMeshCorner{255, 220, 220, 230};
inline const frame::gfx::Color kVUFaceBg{255, 28, 26, 22};
inline const frame::gfx::Color kVUPaperBg{255, 232, 222, 195};
inline const frame::gfx::Color kVUNeedle{255, 220, 218, 214};
// Distinct from kMeterRed and kTrafficRed; each red is its own constant.
inline const frame::gfx::Color kVURedTip{255, 186, 34, 28};
inline const frame::gfx::Color kVUPivot{255, 40, 38, 34};
inline const frame::gfx::Color kTrafficRed{255, 220, 60, 50};
inline const frame::gfx::Color kTrafficYellow{255, 220, 190, 50};
inline const frame::gfx::Color kTrafficGreen{255, 60, 200, 80};
// Five distinct tints, one for each name from LFO to pressure; no two share a value.
inline const frame::gfx::Color kLFOTint{255, 120, 170, 200};
inline const frame::gfx::Color kEnvelopeTint{255, 200, 150, 80};
inline const frame::gfx::Color kMacroTint{255, 160, 120, 180};
inline const frame::gfx::Color kVelocityTint{255, 180, 200, 120};
inline const frame::gfx::Color kPressureTint{255, 200, 120, 130};
// Differs from kMeterAmber only in blue, 60 against 50.
inline const frame::gfx::Color kModAccent{255, 220, 140, 60};
inline const frame::gfx::Color kModDivider{255, 50, 48, 58};
inline const frame::gfx::Color kModLaneHover{255, 38, 38, 52};
inline const frame::gfx::Color kModLaneBg{255, 32, 32, 46};
inline const frame::gfx::Color kModPillBg{255, 40, 40, 54};
inline const frame::gfx::Color kModPillBorder{255, 60, 58, 66};
inline const frame::gfx::Color kModPillActiveBg{255, 52, 52, 68};
inline const frame::gfx::Color kModDetailBg{255, 26, 26, 38};

}  // namespace Theme
