/*
 * Sits between the plug-in base and a format class. Construction copies the plug-in's identity
 * from the configuration. SetHost matches the host's name against a substring table to get an id.
 * The idle timer runs OnTimer, which empties the queues filled by the audio side and then calls
 * OnIdle. Editor calls either go to the host notifications (the Begin, Inform and End methods a
 * format class supplies) or are deferred into queues for the audio thread.
 */
#include "frame/plugin_api_base.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace frame {

namespace {

constexpr size_t kMaxNameLength = 128;  // plug-in, product and maker names

// A null text gives an empty string. strnlen stops at maxLength, so a longer or unterminated name
// is cut to maxLength characters and never read past them.
std::string CopyName(const char* text, size_t maxLength) {
  if (!text) return {};
  return std::string(text, strnlen(text, maxLength));
}

// Substrings of known host names with their ids, tested in this order; the first one that the
// lower-case host name contains decides.
struct HostEntry {
  const char* mSubstring;
  int mId;
};

// Order matters because the first contained substring wins. "wavelab elements" comes before
// "wavelab", so a name containing the longer entry gets its id and not the shorter one's. The
// short "live" and "www" entries match any name that contains them, unless an earlier entry has
// already matched.
constexpr HostEntry kHosts[] = {
    {"reaper", 1},         {"protools", 2},
    {"cubase", 3},         {"nuendo", 4},
    {"cakewalk", 5},       {"vegas", 6},
    {"fruity", 7},         {"samplitude", 8},
    {"live", 9},           {"tracktion", 10},
    {"ntracks", 11},       {"melodyne", 12},
    {"vstmanlib", 13},     {"aulab", 14},
    {"forte", 15},         {"chainer", 16},
    {"audition", 17},      {"orion", 18},
    {"bias", 19},          {"sawstudio", 20},
    {"logic", 21},         {"garageband", 22},
    {"digital", 23},       {"audiomulch", 25},
    {"presonus", 26},      {"vst3plugintesthost", 27},
    {"ardour", 28},        {"renoise", 29},
    {"openmpt", 30},       {"wavelab elements", 32},
    {"wavelab", 31},       {"twistedwave", 33},
    {"bitwig studio", 34}, {"reason", 36},
    {"gwvst", 37},         {"waveform", 38},
    {"audacity", 39},      {"acoustica", 40},
    {"plugindoctor", 41},  {"izotope rx", 42},
    {"savihost", 43},      {"blue cat's vst host", 44},
    {"mixbus", 45},        {"standalone", 24},
    {"www", 35},
};

constexpr size_t kHostNameExamined = 255;  // characters of the host name looked at

// A null name becomes an empty string, which contains none of the entries, so the result is 0.
// Lower-casing works byte by byte through unsigned char, so bytes above 127 are passed to tolower
// without undefined behaviour.
int LookUpHostId(const char* name) {
  std::string lower = CopyName(name, kHostNameExamined);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const HostEntry& host : kHosts) {
    if (lower.find(host.mSubstring) != std::string::npos) return host.mId;
  }
  return 0;
}

}  // namespace

// SetEditorSize runs before SetEditorSizeLimits, so the starting size is recorded before any
// limits are set. Null bundle and app-group ids become empty strings rather than being passed to
// std::string.
PluginAPIBase::PluginAPIBase(const Config& config, EAPI api) : PluginBase(config.paramCount, config.presetCount) {
  mUniqueId = config.uniqueId;
  mMakerId = config.makerId;
  mVersion = config.version;
  mPluginName = CopyName(config.pluginName, kMaxNameLength);
  mProductName = CopyName(config.productName, kMaxNameLength);
  mMakerName = CopyName(config.makerName, kMaxNameLength);
  mHasUI = config.hasEditor;
  mHostResize = config.hostResize;
  SetEditorSize(config.editorWidth, config.editorHeight);
  SetEditorSizeLimits(config.minWidth, config.maxWidth, config.minHeight, config.maxHeight);
  mStateChunks = config.stateChunks;
  mAPI = api;
  mBundleId = config.bundleId ? config.bundleId : "";
  mAppGroupId = config.appGroupId ? config.appGroupId : "";
}

PluginAPIBase::~PluginAPIBase() {
  // The timer stops first, so no tick runs while the queues and the timer are released (the
  // members are destroyed after this body: the queues, then the timer).
  if (mIdleTimer) mIdleTimer->Stop();
}

void PluginAPIBase::CreateTimer() {
  // The callback captures this, which is why the destructor stops the timer. A second call swaps
  // in a new timer, and the unique_ptr deletes the old one.
  mIdleTimer.reset(Timer::Create([this](Timer& timer) { OnTimer(timer); }, kIdleIntervalMs));
}

void PluginAPIBase::OnTimer(Timer&) {
  // Values from the audio side are plain, not normalised, hence the false.
  ParamTuple param;
  while (mProcessorParamQueue.Pop(param)) SendParameterValueFromDelegate(param.mIndex, param.mValue, false);

  MidiMsg msg;
  while (mProcessorMidiQueue.Pop(msg)) SendMidiMsgFromDelegate(msg);

  SysExData sysex;
  while (mProcessorSysExQueue.Pop(sysex)) {
    // A record whose size is outside 0..kMaxBytes is skipped instead of being handed on, so View
    // never covers more bytes than the record holds.
    if (sysex.mSize < 0 || sysex.mSize > SysExData::kMaxBytes) continue;
    SendSysexMsgFromDelegate(sysex.View());
  }

  OnIdle();
}

void PluginAPIBase::SetHost(const char* name, int version) {
  // A null name is stored as "" and gets host id 0. mHost and mHostVersion are set before
  // HostSpecificInit and OnHostIdentified, so both can read them.
  mHostName = name ? name : "";
  mHost = LookUpHostId(name);
  mHostVersion = version;
  HostSpecificInit();
  OnHostIdentified();
}

void PluginAPIBase::SetParameterValue(int paramIdx, double normalizedValue) {
  Param* param = GetParam(paramIdx);
  if (!param || !std::isfinite(normalizedValue)) return;
  param->SetNormalized(normalizedValue);
  // The host is told the position the caller passed, not the position of the stored value. For a
  // stepped parameter the stored value may have been snapped, so the two can differ.
  InformHostOfParamChange(paramIdx, normalizedValue);
  OnParamChange(paramIdx, kUI, -1);
}

void PluginAPIBase::DirtyParametersFromUI() {
  // Every index from 0 to NParams() - 1 is assumed to have a parameter. Each one is reported with
  // its current normalised value.
  for (int i = 0; i < NParams(); ++i) InformHostOfParamChange(i, GetParam(i)->GetNormalized());
}

void PluginAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx) { BeginInformHostOfParamChange(paramIdx); }

void PluginAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  Param* param = GetParam(paramIdx);
  if (!param || !std::isfinite(normalizedValue)) return;
  // SetParameterValue already stores the value and informs the host. The second SetNormalized
  // writes the same converted value again. OnParamChangeUI runs last, after the store and both
  // notifications.
  SetParameterValue(paramIdx, normalizedValue);
  param->SetNormalized(normalizedValue);
  OnParamChangeUI(paramIdx, kUI);
}

void PluginAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx) { EndInformHostOfParamChange(paramIdx); }

bool PluginAPIBase::EditorResizeFromUI(int width, int height, bool needsPlatformResize) {
  if (needsPlatformResize) return EditorResize(width, height);
  return true;
}

void PluginAPIBase::SendMidiMsgFromUI(const MidiMsg& msg) { DeferMidiMsg(msg); }

bool PluginAPIBase::SendSysexMsgFromUI(const SysEx& msg) { return DeferSysexMsg(msg); }

void PluginAPIBase::SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) {
  OnMessage(msgTag, ctrlTag, dataSize, data);
}

bool PluginAPIBase::DeferMidiMsg(const MidiMsg& msg) { return mEditorMidiQueue.Push(msg); }

bool PluginAPIBase::DeferSysexMsg(const SysEx& msg) {
  SysExData record;
  // The message bytes are copied into the record, so the caller's buffer does not have to outlive
  // the deferral. A failed copy is not queued.
  if (!record.Set(msg.mOffset, msg.mSize, msg.mData)) return false;
  return mEditorSysExQueue.Push(record);
}

bool PluginAPIBase::CompareState(const ByteChunk& chunk, int startPos) const {
  int pos = startPos;
  for (int i = 0; i < NParams(); ++i) {
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    // Doubles are compared with !=, so any difference, however small, makes the states unequal. A
    // stored NaN never compares equal. A chunk that ends before the last parameter gives false.
    if (pos < 0 || value != GetParam(i)->Value()) return false;
  }
  return true;
}

void PluginAPIBase::OnHostRequestingImportantParameters(int count, std::vector<int>& results) {
  // Indices are appended, and results is not cleared first. A count of zero or less adds nothing,
  // and the count is capped at NParams().
  for (int i = 0; i < count && i < NParams(); ++i) results.push_back(i);
}

bool PluginAPIBase::OnHostRequestingSupportedViewConfiguration(int, int) { return false; }

void PluginAPIBase::OnHostSelectedViewConfiguration(int, int) {}

bool PluginAPIBase::GetMidiNoteText(int, char* text) const {
  // A null buffer is allowed, and then nothing is written.
  if (text) text[0] = '\0';
  return false;
}

void* PluginAPIBase::GetAAXViewInterface() { return GetUIBase(); }

// Black is reported when the format has no track colour.
void PluginAPIBase::GetTrackColor(int& r, int& g, int& b) { r = g = b = 0; }

void PluginAPIBase::GetTrackName(std::string&) {}

void PluginAPIBase::GetTrackNamespace(std::string&) {}

void PluginAPIBase::SendParameterValueFromAPI(int paramIdx, double value, bool normalized) {
  Param* param = GetParam(paramIdx);
  if (!param || !std::isfinite(value)) return;
  if (normalized)
    param->SetNormalized(value);
  else
    param->Set(value);
  // Unlike SetParameterValue, this does not call InformHostOfParamChange. The change is reported
  // with source kHost.
  OnParamChange(paramIdx, kHost, -1);
}

}  // namespace frame
