/*
 * Computes a lane's LFO curve on the UI side and draws it. Each frame, Draw reads shape, depth,
 * amount and curve from the delegate and samples EvalShape at 129 phases. It bends each sample
 * with ApplyCurve and stores the pixel points in fixed member arrays before stroking them.
 * RandomStep feeds the two random shapes from a hash of step and lane, so a lane's pattern is the
 * same on every redraw.
 */
#include "editor/controls/lfo_waveform_display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editor/controls/lane_param_reader.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

using frame::gfx::Color;
using frame::gfx::Rect;

constexpr float kPi = 3.1415927f;
constexpr int kRandomSteps = 8;  // steps of the random shapes per cycle
constexpr uint32_t kGolden = 0x9E3779B1u;
const Color kBorder(80, 180, 174, 166);
const Color kCentreLine(48, 255, 255, 255);
const Color kGuide(96, 170, 204, 255);
const Color kArea(48, 85, 136, 204);
const Color kPhaseDot(255, 170, 204, 255);

}  // namespace

LFOWaveformDisplay::LFOWaveformDisplay(const Rect& bounds, int shapeParamIdx, int depthParamIdx, int amountParamIdx,
                                       int curveParamIdx, int laneIndex, const std::atomic<float>* phase)
    : Control(bounds),
      mShapeParamIdx(shapeParamIdx),
      mDepthParamIdx(depthParamIdx),
      mAmountParamIdx(amountParamIdx),
      mCurveParamIdx(curveParamIdx),
      mLaneIndex(laneIndex),
      mPhase(phase) {}

float LFOWaveformDisplay::RandomStep(int n) const {
  // A hash of the step and the lane: MurmurHash3's 32-bit finaliser without its last shift.
  uint32_t x = (static_cast<uint32_t>(n) * kGolden) ^ (static_cast<uint32_t>(mLaneIndex) * kGolden);
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  // The low and high 16 bits are folded into 0..65535 and mapped onto -1..1: 0 gives -1 and 65535
  // gives +1.
  return static_cast<float>((x & 0xFFFFu) ^ (x >> 16)) / 32767.5f - 1.0f;
}

float LFOWaveformDisplay::EvalShape(int shape, float p) const {
  switch (shape) {
    case 0:
      return std::sin(2.0f * kPi * p);
    case 1:
      return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case 2:
      return 2.0f * p - 1.0f;
    case 3:
      return p < 0.5f ? 1.0f : -1.0f;
    case 4: {
      // Linear interpolation between neighbouring steps: at p = 0.3, 8 x 0.3 = 2.4 gives step 2
      // plus 0.4 of the way to step 3.
      const int n = static_cast<int>(kRandomSteps * p);
      const float f = kRandomSteps * p - static_cast<float>(n);
      return RandomStep(n) + (RandomStep(n + 1) - RandomStep(n)) * f;
    }
    case 5:
      // Holds one step per eighth of the cycle; the step is capped at 7 so that p = 1 still holds
      // the last step.
      return RandomStep(std::min(static_cast<int>(kRandomSteps * p), kRandomSteps - 1));
    default:
      return 0.0f;
  }
}

float LFOWaveformDisplay::ApplyCurve(int curve, float v) const {
  switch (curve) {
    case 1:
      // Curves 1 and 2 square or root the magnitude but keep the sign, so both map -1..1 onto
      // itself.
      return v * std::fabs(v);
    case 2:
      return v >= 0.0f ? std::sqrt(v) : -std::sqrt(-v);
    case 3: {
      const float u = 0.5f * (v + 1.0f);
      return 2.0f * u * u * (3.0f - 2.0f * u) - 1.0f;
    }
    case 4: {
      const float u = 0.5f * (v + 1.0f);
      // Gives eight levels. For u in 0..1, k = floor(8u) runs from 0 to 8 and maps through 2k/7 -
      // 1: k = 0 gives -1 and k = 7 gives 1. k = 8 (v of 1 or more) would give 1.29 and is clamped
      // to 1.
      return std::clamp(2.0f * std::floor(8.0f * u) / 7.0f - 1.0f, -1.0f, 1.0f);
    }
    case 5:
      return std::clamp(v + 0.3f * std::sin(127.0f * v + 31.0f * static_cast<float>(mLaneIndex)), -1.0f, 1.0f);
    case 6:
      return v > 0.0f ? 1.0f : 0.0f;
    case 7:
      return -v;
    case 8:
      return std::clamp(2.0f * v, -1.0f, 1.0f);
    default:
      return v;
  }
}

void LFOWaveformDisplay::Draw(frame::gfx::Graphics& g) {
  // The fallbacks are shape 0, depth 1, amount 0 and curve 0. A display whose values cannot be
  // read therefore draws a flat line with no guides.
  const int shape = static_cast<int>(std::round(DelegateParamValue(*this, mShapeParamIdx, 0.0)));
  const float depth = static_cast<float>(DelegateParamValue(*this, mDepthParamIdx, 1.0));
  const float amount = static_cast<float>(DelegateParamValue(*this, mAmountParamIdx, 0.0));
  const int curve = static_cast<int>(std::round(DelegateParamValue(*this, mCurveParamIdx, 0.0)));
  const float phase = mPhase ? mPhase->load(std::memory_order_relaxed) : 0.0f;

  const Rect& r = GetRECT();
  g.FillRoundRect(Theme::kModPillBg, r, 8.0f);
  g.DrawRoundRect(kBorder, r, 8.0f, nullptr, 0.8f);

  const float x0 = r.L + 6.0f, x1 = r.R - 6.0f, yTop = r.T + 6.0f, yBottom = r.B - 6.0f;
  const float w = x1 - x0, cy = 0.5f * (yTop + yBottom), hh = 0.5f * (yBottom - yTop);
  g.DrawLine(kCentreLine, x0, cy, x1, cy, nullptr, 0.5f);

  // The guides mark the largest swing, amount times depth in half-heights. They are left out when
  // that swing is 1 pixel or less.
  const float band = std::fabs(amount) * depth * hh;
  if (band > 1.0f) {
    g.DrawDottedLine(kGuide, x0, cy - band, x1, cy - band, nullptr, 0.75f, 3.0f);
    g.DrawDottedLine(kGuide, x0, cy + band, x1, cy + band, nullptr, 0.75f, 3.0f);
  }

  for (int i = 0; i < kNumPoints; ++i) {
    const float p = static_cast<float>(i) / static_cast<float>(kNumPoints - 1);
    // Depth scales the raw shape before the curve, and amount scales the result after it; the
    // phase dot below uses the same order.
    const float v = ApplyCurve(curve, EvalShape(shape, p) * depth);
    mPointX[i] = x0 + p * w;
    mPointY[i] = cy - v * amount * hh;
  }

  // The area and the waveform each go out as one path: the same strokes as single lines.
  g.PathClear();
  // Each point adds a vertical stroke from the centre line, which fills the area without building
  // a closed shape.
  for (int i = 0; i < kNumPoints; ++i) {
    g.PathMoveTo(mPointX[i], cy);
    g.PathLineTo(mPointX[i], mPointY[i]);
  }
  g.PathStroke(frame::gfx::Pattern(kArea), 1.0f);
  g.PathClear();
  g.PathMoveTo(mPointX[0], mPointY[0]);
  for (int i = 1; i < kNumPoints; ++i) g.PathLineTo(mPointX[i], mPointY[i]);
  g.PathStroke(frame::gfx::Pattern(Theme::kLFOTint), 1.5f);

  const float xp = x0 + w * phase;
  g.DrawDottedLine(kGuide, xp, yTop, xp, yBottom, nullptr, 0.75f, 2.0f);
  // The dot uses the same formula as the sampled points, so it sits on the drawn curve at the live
  // phase.
  g.FillCircle(kPhaseDot, xp, cy - amount * ApplyCurve(curve, EvalShape(shape, phase) * depth) * hh, 3.0f);
}
