#pragma once

#include <string>

#include "frame/gfx/color.h"
#include "frame/gfx/knob_control_base.h"

namespace frame::gfx {
class Graphics;
}

// What the two rotary knobs of the editor share: vertical dragging (the whole range in 180
// pixels, 1,800 with the fine-adjust modifier), a 120 x 120 drag area on the control's centre, the
// caption, the value-box switch, the modulation ring's offset and the drawing of the dial body
// (outer ring, well, dotted track, lit track, cap and pointer), whose proportions each knob class
// gives as a DialStyle. Typed values that are not numbers are ignored. Main thread only.
class DialKnob : public frame::gfx::KnobControlBase {
 public:
  // Proportions of a dial body; distances are fractions of the knob radius r, of the well radius
  // r1 or of the cap radius r3 as named.
  struct DialStyle {
    int trackDots;
    float trackDistance;  // x r, also the distance of the modulation ring
    float trackDotRadius;
    float glowRadius;
    float glowWeight;
    float wellShadowWeight;
    float wellShadowLift;    // x r1, upwards
    float wellShadowRadius;  // x r1
    float wellFloorRadius;   // x r1
    float capRadius;         // x r
    float capShadowWeight;
    float capShadowDx;
    float capShadowDy;
    float capShadowGrow;
    float highlightWeight;
    float highlightLift;    // x r3, upwards
    float highlightRadius;  // x r3
    float shadeWeight;
    float shadeDrop;    // x r3, downwards
    float shadeRadius;  // x r3
    int rimAlpha;
    float rimWidth;
    float pointerDistance;  // x r3
    float pointerRadius;
    float pointerGlowRadius;
    float pointerGlowWeight;
  };

  static constexpr double kGearing = 1.5;
  static constexpr float kDragAreaSide = 120.0f;

  DialKnob(const frame::gfx::Rect& bounds, int paramIdx, const frame::gfx::Color& color, const char* label,
           bool showLabel, bool showValue);

  frame::gfx::Rect GetKnobDragBounds() override;
  // A display text of the parameter, or a finite number (in the parameter's displayed unit,
  // clamped to its range); anything else changes nothing.
  void OnTextEntryCompletion(const char* str, int valIdx) override;

  // The caption; other editor code renames knobs when a mode changes. Redraws when it changes.
  void SetLabel(const char* label);
  const std::string& GetLabel() const { return mLabel; }
  // The modulation offset drawn as a ring, added to the normalised value. Redraws when it changes.
  void SetModValue(float modValue);
  float GetModValue() const { return mModValue; }
  const frame::gfx::Color& GetColor() const { return mColor; }
  bool ShowsLabel() const { return mShowLabel; }
  bool ShowsValue() const { return mShowValue; }

 protected:
  void DrawDial(frame::gfx::Graphics& g, float cx, float cy, float r, const DialStyle& style) const;
  // The ring of the modulation offset, drawn over the dial at a distance from its centre.
  void DrawModulationRing(frame::gfx::Graphics& g, float cx, float cy, float distance) const;
  // The value box under the knob: a dark rounded box of the given half width and height whose
  // bottom is the control's bottom, with the parameter's display text.
  void DrawValueBox(frame::gfx::Graphics& g, float cx, float halfWidth, float height) const;

 private:
  frame::gfx::Color mColor;  // kept for callers; the dial draws in the theme's accent
  std::string mLabel;
  bool mShowLabel;
  bool mShowValue;
  float mModValue = 0.0f;
};
