#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace frame {

// One parameter of the plug-in: kind, range, step, default, the current value and the rules that
// turn a value into display text and back. Values are plain values in the parameter's own unit;
// the editor's controls work with normalised values 0..1, which the shape converts.
//
// The value may be read from any thread at any time and is written only by atomic exchange.
// Everything else is set up once during the plug-in's construction and only read afterwards.
class Param {
 public:
  enum EParamType {
    kTypeNone = 0,  // not initialised yet
    kTypeBool = 1,
    kTypeInt = 2,
    kTypeEnum = 3,
    kTypeDouble = 4
  };

  // Units of the frame's unit list. Every parameter of this program uses the custom unit; the
  // physical units below it are not used.
  enum EParamUnit { kUnitCustom = 21 };

  enum EFlags {
    kFlagsNone = 0,
    kFlagStepped = 2,        // values snap to whole multiples of the step
    kFlagNegateDisplay = 4,  // the number shown is the negated value; text entry is negated back
    kFlagSignDisplay = 8     // a "+" before positive numbers
  };

  static constexpr int kTextLength = 32;  // name, label, group and display texts: 31 characters + 0

  using DisplayFunc = std::function<void(double value, std::string& text)>;

  // Conversion between plain and normalised values.
  class Shape {
   public:
    virtual ~Shape() = default;
    virtual std::unique_ptr<Shape> Clone() const = 0;
    virtual void Init(const Param& param) = 0;
    virtual int GetDisplayType() const = 0;
    virtual double NormalizedToValue(double normalized, const Param& param) const = 0;
    virtual double ValueToNormalized(double value, const Param& param) const = 0;
  };

  // value = min + normalised x (max - min).
  class ShapeLinear : public Shape {
   public:
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeLinear>(); }
    void Init(const Param&) override {}
    int GetDisplayType() const override { return 0; }
    double NormalizedToValue(double normalized, const Param& param) const override;
    double ValueToNormalized(double value, const Param& param) const override;
  };

  struct DisplayText {
    double mValue = 0.0;
    char mText[kTextLength] = {};
  };

  Param();
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  // Initialisation. InitDouble is the base of the others; the stepped kinds (bool, int, enum)
  // always carry kFlagStepped.
  void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0, const char* group = "",
                const char* offText = "off", const char* onText = "on");
  // listItems and the arguments after it: nEnums C strings, the display texts of 0..nEnums - 1.
  void InitEnum(const char* name, int defaultValue, int nEnums, const char* label = "", int flags = 0,
                const char* group = "", const char* listItems = nullptr, ...);
  void InitEnum(const char* name, int defaultValue, const std::initializer_list<const char*>& items, int flags = 0,
                const char* group = "");
  void InitInt(const char* name, int defaultValue, int minValue, int maxValue, const char* label = "", int flags = 0,
               const char* group = "");
  void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
                  const char* label = "", int flags = 0, const char* group = "", const Shape& shape = ShapeLinear(),
                  EParamUnit unit = kUnitCustom, DisplayFunc displayFunc = nullptr);

  // Appends a display text for a value (enum item names, bool off/on texts).
  void SetDisplayText(double value, const char* text);

  // The current plain value (atomic load).
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }

  // Stores a plain value, constrained, with an atomic exchange. A value that is not finite
  // leaves the parameter unchanged.
  void Set(double value);
  // Stores the value for a normalised position: shape conversion, constrained, then constrained
  // once more when stored. A position that is not finite leaves the parameter unchanged.
  void SetNormalized(double normalized);
  void SetToDefault() { Set(mDefault); }

  // Snap (stepped parameters only: to the nearest whole multiple of the step, halves away from
  // zero), then clamp to min..max.
  double Constrain(double value) const;
  double Snap(double value) const;

  // The current value, constrained, through the shape, clamped to 0..1.
  double GetNormalized() const { return ToNormalized(Value()); }
  double ToNormalized(double value) const;
  // The plain value for a normalised position, constrained.
  double FromNormalized(double normalized) const;

  // Display text of a value (plain, or normalised when normalized is true). See the .cpp file
  // for the rules.
  void GetDisplay(double value, bool normalized, std::string& text, bool withDisplayText = true) const;
  void GetDisplay(std::string& text, bool withDisplayText = true) const {
    GetDisplay(Value(), false, text, withDisplayText);
  }

  // The plain value a text stands for: a display text's value, else the text's leading number
  // (negated back for kFlagNegateDisplay), constrained. 0 for a bool or enum text that matches no
  // display text.
  double StringToValue(const char* text) const;

  const char* GetName() const { return mName; }
  const char* GetGroup() const { return mGroup; }
  // The unit label, or "" when the current value has a non-empty display text.
  const char* GetLabel() const;

  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // The text of display text idx ("" for an index outside 0..NDisplayTexts() - 1); its value is
  // written to *value when value is not null and idx is valid.
  const char* GetDisplayTextAtIdx(int idx, double* value = nullptr) const;
  // The text of the first display text whose value equals value exactly, else "".
  const char* GetDisplayText(double value) const;

  EParamType Type() const { return mType; }
  EParamUnit Unit() const { return mUnit; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault() const { return mDefault; }
  double GetDefaultNormalized() const { return ToNormalized(mDefault); }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  int GetFlags() const { return mFlags; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetNegateDisplay() const { return (mFlags & kFlagNegateDisplay) != 0; }
  bool GetSignDisplay() const { return (mFlags & kFlagSignDisplay) != 0; }
  bool HasDisplayFunction() const { return static_cast<bool>(mDisplayFunction); }
  const Shape& GetShape() const { return *mShape; }

 private:
  void InitDoubleAs(EParamType type, const char* name, double defaultValue, double minValue, double maxValue,
                    double step, const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                    DisplayFunc displayFunc);

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = 0;
  char mName[kTextLength] = {};
  char mLabel[kTextLength] = {};
  char mGroup[kTextLength] = {};
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunction;
  std::vector<DisplayText> mDisplayTexts;

  // The audio thread reads the value: it must never take a lock.
  static_assert(std::atomic<double>::is_always_lock_free);
};

}  // namespace frame
