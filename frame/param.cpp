#include "frame/param.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace frame {

namespace {

// Copies at most kTextLength - 1 characters and the terminating zero; null reads as "".
void CopyText(char (&dst)[Param::kTextLength], const char* src) {
  if (!src) src = "";
  std::snprintf(dst, sizeof(dst), "%s", src);
}

// Decimal places shown for a step: 0 for a whole step; otherwise the number of multiplications
// by 10 (1 to 5) after which the step first is whole; 6 when five are not enough (1/12, say).
int PrecisionForStep(double step) {
  if (step == std::floor(step)) return 0;
  double scaled = step;
  for (int places = 1; places <= 5; ++places) {
    scaled *= 10.0;
    if (scaled == std::floor(scaled)) return places;
  }
  return 6;
}

// Longest number text GetDisplay produces, in characters.
constexpr int kMaxNumberText = 32;

}  // namespace

double Param::ShapeLinear::NormalizedToValue(double normalized, const Param& param) const {
  return param.GetMin() + normalized * (param.GetMax() - param.GetMin());
}

double Param::ShapeLinear::ValueToNormalized(double value, const Param& param) const {
  return (value - param.GetMin()) / (param.GetMax() - param.GetMin());
}

Param::Param() : mShape(std::make_unique<ShapeLinear>()) {}

void Param::InitDoubleAs(EParamType type, const char* name, double defaultValue, double minValue, double maxValue,
                         double step, const char* label, int flags, const char* group, const Shape& shape,
                         EParamUnit unit, DisplayFunc displayFunc) {
  mType = type;
  CopyText(mName, name);
  CopyText(mLabel, label);
  CopyText(mGroup, group);
  mMin = minValue;
  mMax = std::max(maxValue, minValue + step);
  mStep = step;
  mDefault = defaultValue;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunction = std::move(displayFunc);
  Set(mDefault);
  mDisplayPrecision = PrecisionForStep(step);
  mShape = shape.Clone();
  mShape->Init(*this);
}

void Param::InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                       const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                       DisplayFunc displayFunc) {
  InitDoubleAs(kTypeDouble, name, defaultValue, minValue, maxValue, step, label, flags, group, shape, unit,
               std::move(displayFunc));
}

void Param::InitBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                     const char* offText, const char* onText) {
  InitDoubleAs(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group,
               ShapeLinear(), kUnitCustom, nullptr);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void Param::InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags, const char* group,
                     const char* listItems, ...) {
  InitDoubleAs(kTypeEnum, name, defaultValue, 0.0, nEnums - 1, 1.0, label, flags | kFlagStepped, group, ShapeLinear(),
               kUnitCustom, nullptr);
  if (!listItems || nEnums <= 0) return;
  SetDisplayText(0.0, listItems);
  va_list args;
  va_start(args, listItems);
  for (int i = 1; i < nEnums; ++i) SetDisplayText(i, va_arg(args, const char*));
  va_end(args);
}

void Param::InitEnum(const char* name, int defaultValue, const std::initializer_list<const char*>& items, int flags,
                     const char* group) {
  const int count = static_cast<int>(items.size());
  InitDoubleAs(kTypeEnum, name, defaultValue, 0.0, count - 1, 1.0, "", flags | kFlagStepped, group, ShapeLinear(),
               kUnitCustom, nullptr);
  int i = 0;
  for (const char* item : items) SetDisplayText(i++, item);
}

void Param::InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label, int flags,
                    const char* group) {
  InitDoubleAs(kTypeInt, name, defaultValue, minValue, maxValue, 1.0, label, flags | kFlagStepped, group, ShapeLinear(),
               kUnitCustom, nullptr);
}

void Param::SetDisplayText(double value, const char* text) {
  DisplayText entry;
  entry.mValue = value;
  CopyText(entry.mText, text);
  mDisplayTexts.push_back(entry);
}

double Param::Snap(double value) const {
  if (GetStepped() && mStep > 0.0) return std::round(value / mStep) * mStep;
  return value;
}

double Param::Constrain(double value) const { return std::clamp(Snap(value), mMin, mMax); }

void Param::Set(double value) {
  if (!std::isfinite(value)) return;
  mValue.exchange(Constrain(value));
}

void Param::SetNormalized(double normalized) {
  if (!std::isfinite(normalized)) return;
  Set(FromNormalized(normalized));
}

double Param::ToNormalized(double value) const {
  const double normalized = mShape->ValueToNormalized(Constrain(value), *this);
  if (std::isnan(normalized)) return 0.0;
  return std::clamp(normalized, 0.0, 1.0);
}

double Param::FromNormalized(double normalized) const {
  return Constrain(mShape->NormalizedToValue(normalized, *this));
}

// Display text, in this order of precedence:
// 1. a display function, when set, alone produces the text;
// 2. with withDisplayText, the first display text whose value equals the value exactly, unless
//    that text is empty;
// 3. the number: negated for kFlagNegateDisplay (zero always shows without a minus sign),
//    rounded to a whole number when the precision is 0, else with the precision's decimals and,
//    for kFlagSignDisplay, a sign before every non-zero number.
void Param::GetDisplay(double value, bool normalized, std::string& text, bool withDisplayText) const {
  if (normalized) value = FromNormalized(value);

  if (mDisplayFunction) {
    mDisplayFunction(value, text);
    return;
  }

  if (withDisplayText) {
    for (const DisplayText& entry : mDisplayTexts) {
      if (entry.mValue == value) {
        if (entry.mText[0]) {
          text = entry.mText;
          return;
        }
        break;
      }
    }
  }

  double shown = GetNegateDisplay() ? -value : value;
  if (value == 0.0) shown = 0.0;  // +0: no minus sign for zero

  char buffer[kMaxNumberText + 1];
  if (mDisplayPrecision == 0) {
    const double rounded = std::round(shown);
    // Only values that fit an int are formatted as one; others (huge, infinite or NaN) keep
    // the floating-point formatter, which handles every double.
    if (rounded >= static_cast<double>(INT_MIN) && rounded <= static_cast<double>(INT_MAX))
      std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(rounded));
    else
      std::snprintf(buffer, sizeof(buffer), "%.0f", rounded);
  } else if (!GetSignDisplay() || value == 0.0) {
    std::snprintf(buffer, sizeof(buffer), "%.*f", mDisplayPrecision, shown);
  } else {
    std::snprintf(buffer, sizeof(buffer), "%+.*f", mDisplayPrecision, shown);
  }
  text = buffer;
}

double Param::StringToValue(const char* text) const {
  if (!text) text = "";
  for (const DisplayText& entry : mDisplayTexts) {
    if (std::strcmp(entry.mText, text) == 0) return entry.mValue;
  }
  if (mType == kTypeBool || mType == kTypeEnum) return 0.0;

  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || std::isnan(value)) value = 0.0;  // no leading number
  if (GetNegateDisplay()) value = -value;
  return Constrain(value);
}

const char* Param::GetLabel() const {
  const double whole = std::trunc(Value());
  for (const DisplayText& entry : mDisplayTexts) {
    if (entry.mValue == whole && entry.mText[0]) return "";
  }
  return mLabel;
}

const char* Param::GetDisplayTextAtIdx(int idx, double* value) const {
  if (idx < 0 || idx >= NDisplayTexts()) return "";
  const DisplayText& entry = mDisplayTexts[static_cast<size_t>(idx)];
  if (value) *value = entry.mValue;
  return entry.mText;
}

const char* Param::GetDisplayText(double value) const {
  for (const DisplayText& entry : mDisplayTexts) {
    if (entry.mValue == value) return entry.mText;
  }
  return "";
}

}  // namespace frame
