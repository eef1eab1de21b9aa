#pragma once

#include "frame/gfx/color.h"

namespace frame::gfx {

// How strongly a drawing operation covers what lies below: its colour's alpha is multiplied by
// the weight (0..1). A null Blend pointer means weight 1.
struct Blend {
  float mWeight = 1.0f;
};

inline float BlendWeight(const Blend* blend) { return blend ? blend->mWeight : 1.0f; }

// What a path is filled or stroked with. Only solid colours are used by the editor.
struct Pattern {
  Color mColor;
  constexpr Pattern(const Color& color) : mColor(color) {}  // NOLINT: a colour is a solid pattern
};

enum class EFillRule { Winding, EvenOdd };
enum class ELineCap { Butt, Round, Square };
enum class ELineJoin { Miter, Round, Bevel };

struct FillOptions {
  EFillRule mFillRule = EFillRule::Winding;
  bool mPreserve = false;  // keep the path after filling
};

struct StrokeOptions {
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
  float mMiterLimit = 10.0f;
  float mDashLength = 0.0f;  // 0: solid line; else dashes and gaps of this length
  bool mPreserve = false;
};

}  // namespace frame::gfx
