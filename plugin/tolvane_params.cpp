/*
 * Turns the compile-time parameter table into the plug-in's live parameters. InitTolvaneParams
 * walks every index, builds the finished name through TolvaneParamName, picks a display function
 * from the spec's display kind and initialises the parameter by its kind. The display functions
 * capture either the shared delay-sync flag or another parameter's address, so both must outlive
 * the parameters.
 */
#include "plugin/tolvane_params.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "frame/editor_delegate.h"
#include "frame/param.h"
#include "plugin/model_tables.h"
#include "plugin/param_display.h"
#include "plugin/tolvane_param_table.h"

namespace {

// Slot parameter names are formatted into a buffer of this size; the parameter keeps at most
// frame::Param::kTextLength - 1 characters of it.
constexpr size_t kNameBufferSize = 64;

frame::Param::DisplayFunc MakeDisplayFunc(const TolvaneParamSpec& spec, frame::EditorDelegate& delegate,
                                          const std::atomic<bool>& delaySyncOn) {
  switch (spec.display) {
    case TolvaneParamDisplay::kNone:
      return nullptr;
    case TolvaneParamDisplay::kPitchAsNote:
      return FormatPitchAsNote;
    case TolvaneParamDisplay::kPercent:
      return FormatPercent;
    case TolvaneParamDisplay::kDelayTime:
      // Captures the flag by reference and reads it at display time, so the text follows Delay
      // Sync without the parameter being initialised again.
      return [&delaySyncOn](double value, std::string& text) {
        FormatDelayTime(value, delaySyncOn.load(std::memory_order_relaxed), text);
      };
    case TolvaneParamDisplay::kLFORate: {
      // The parameter objects live as long as the delegate, at fixed addresses.
      const frame::Param* sync = delegate.GetParam(ModLFOSyncParam(spec.modSlot));
      // Reads the switch's value on each call, so the text changes as soon as LFO Sync does; for
      // slot 2 the switch is parameter 98.
      return [sync](double value, std::string& text) { FormatLFORate(value, sync->Value(), text); };
    }
  }
  return nullptr;
}

void InitParam(frame::Param& param, const TolvaneParamSpec& spec, const char* name,
               frame::Param::DisplayFunc displayFunc) {
  switch (spec.kind) {
    case TolvaneParamKind::kBool:
      // Any default of 0.5 or more counts as on.
      param.InitBool(name, spec.defaultValue >= 0.5, spec.label, 0, "", "off", "on");
      break;
    case TolvaneParamKind::kEnum:
      param.InitEnum(name, static_cast<int>(spec.defaultValue), spec.numTexts, spec.label, 0, "", nullptr);
      // The display texts replace the enum's numbers, one for each value 0..numTexts - 1.
      for (int i = 0; i < spec.numTexts; ++i) param.SetDisplayText(i, spec.texts[i]);
      break;
    case TolvaneParamKind::kInt:
      // The spec keeps whole numbers as doubles, and these casts give Dest its range of -1..103
      // unchanged.
      param.InitInt(name, static_cast<int>(spec.defaultValue), static_cast<int>(spec.minValue),
                    static_cast<int>(spec.maxValue), spec.label, 0, "");
      break;
    case TolvaneParamKind::kDouble:
      param.InitDouble(name, spec.defaultValue, spec.minValue, spec.maxValue, spec.step, spec.label, 0, "",
                       frame::Param::ShapeLinear(), frame::Param::kUnitCustom, std::move(displayFunc));
      break;
  }
}

}  // namespace

std::string TolvaneParamName(int index) {
  if (index < 0 || index >= kNumTolvaneParams) return {};
  const TolvaneParamSpec& spec = kTolvaneParamSpecs[static_cast<size_t>(index)];
  if (spec.modSlot < 0) return spec.name;
  char buffer[kNameBufferSize];
  // Each slot format holds one %s, which is filled with the slot's name; snprintf cuts the result
  // at 63 characters and always terminates it.
  std::snprintf(buffer, sizeof(buffer), spec.name, kModSlotNames[spec.modSlot]);
  return buffer;
}

void InitTolvaneParams(frame::EditorDelegate& delegate, const std::atomic<bool>& delaySyncOn) {
  // The check runs before any parameter is touched, so a delegate of the wrong size leaves every
  // parameter as it was.
  if (delegate.NParams() != kNumTolvaneParams)
    throw std::invalid_argument("InitTolvaneParams: the plug-in must hold 104 parameters");
  for (int index = 0; index < kNumTolvaneParams; ++index) {
    const TolvaneParamSpec& spec = kTolvaneParamSpecs[static_cast<size_t>(index)];
    const std::string name = TolvaneParamName(index);
    InitParam(*delegate.GetParam(index), spec, name.c_str(), MakeDisplayFunc(spec, delegate, delaySyncOn));
  }
}
