/*
 * Draws a four-segment ADSR outline from four parameters read with DelegateParamValue, each given
 * a fallback value. Each stage's width is scaled by its share of the summed time, with sustain
 * taking a fixed share. It is redrawn every frame.
 */
#include "editor/controls/envelope_display.h"

#include <algorithm>

#include "editor/controls/lane_param_reader.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

using frame::gfx::Color;
using frame::gfx::Rect;

constexpr float kSustainShare = 0.3f;  // the sustain stage's width, in seconds of the time axis
constexpr float kShortestTotal = 0.01f;
const Color kBorder(80, 180, 174, 166);
const Color kBaseline(40, 200, 150, 80);

}  // namespace

EnvelopeDisplay::EnvelopeDisplay(const Rect& bounds, int attackParamIdx, int decayParamIdx, int sustainParamIdx,
                                 int releaseParamIdx)
    : Control(bounds),
      mAttackParamIdx(attackParamIdx),
      mDecayParamIdx(decayParamIdx),
      mSustainParamIdx(sustainParamIdx),
      mReleaseParamIdx(releaseParamIdx) {}

void EnvelopeDisplay::Draw(frame::gfx::Graphics& g) {
  const Rect& r = GetRECT();
  g.FillRoundRect(Theme::kModPillBg, r, 8.0f);
  g.DrawRoundRect(kBorder, r, 8.0f, nullptr, 0.8f);

  const float a = static_cast<float>(DelegateParamValue(*this, mAttackParamIdx, 0.01));
  const float d = static_cast<float>(DelegateParamValue(*this, mDecayParamIdx, 0.3));
  const float s = static_cast<float>(DelegateParamValue(*this, mSustainParamIdx, 0.6));
  const float rel = static_cast<float>(DelegateParamValue(*this, mReleaseParamIdx, 0.25));

  const float x0 = r.L + 8.0f, x1 = r.R - 8.0f, yTop = r.T + 8.0f, yBottom = r.B - 8.0f;
  const float w = x1 - x0;
  // With the fixed 0.3 sustain share, the sum stays positive even when every time is zero; for
  // example, a 0.1, d 0.3 and rel 0.3 give a total of 1.0, so attack takes a tenth of the width.
  const float total = std::max(a + d + kSustainShare + rel, kShortestTotal);
  const float xA = x0 + w * a / total;
  const float xD = xA + w * d / total;
  const float xS = xD + w * kSustainShare / total;
  // Clamped so that the release segment never runs past the right margin.
  const float xR = std::min(x1, xS + w * rel / total);
  // A sustain level of 0 lies on the baseline and 1 on the top line; s is used without clamping.
  const float yS = yBottom - (yBottom - yTop) * s;

  g.DrawLine(Theme::kEnvelopeTint, x0, yBottom, xA, yTop, nullptr, 1.8f);
  g.DrawLine(Theme::kEnvelopeTint, xA, yTop, xD, yS, nullptr, 1.8f);
  g.DrawLine(Theme::kEnvelopeTint, xD, yS, xS, yS, nullptr, 1.8f);
  g.DrawLine(Theme::kEnvelopeTint, xS, yS, xR, yBottom, nullptr, 1.8f);
  g.DrawLine(kBaseline, x0, yBottom, x1, yBottom, nullptr, 0.5f);
}
