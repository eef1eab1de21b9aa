#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/effects/bk_effects_chain.h"
#include "engine/modulation/bk_mod_matrix.h"
#include "engine/reso/gain_glide.h"
#include "engine/voice/tolvane_voice.h"
#include "frame/app_plugin.h"
#include "frame/byte_chunk.h"
#include "frame/config.h"
#include "frame/instance_info.h"
#include "frame/midi_msg.h"
#include "plugin/presets/pending_chunk.h"
#include "plugin/presets/preset_manager.h"
#include "plugin/sample_rate_range.h"
#include "plugin/tolvane_param_ids.h"
#include "plugin/view_tab.h"

namespace frame::gfx {
class Graphics;
}

class TolvaneAboutDialog;  // the editor's about and credits overlay

// The instrument as a plug-in object: the audio processor that the host feeds with MIDI messages
// and blocks of frames, and the delegate of the editor. It owns the whole sound engine by value
// (voice, effects chain, modulation matrix), the preset folder manager, and the state that the
// audio thread and the main thread hand each other.
//
// Threads.
// - Main thread: construction, destruction, OnReset (always with the stream stopped),
//   OnParamChange for gestures and the host's start-up pass, preset and file requests, OnIdle.
// - Audio thread: ProcessMidiMsg and ProcessBlock. It takes no lock, allocates nothing and touches
//   no file. It applies preset and chunk requests at the quiet point of its output fade and then
//   raises mParamsChangedForUI; it never calls into the editor.
// - Engine settings written by OnParamChange on the main thread are single values stored whole;
//   settings the audio thread owns (delay targets, filters, loop, crossfades, reverb engines) are
//   published by the engine's setters and applied by the audio thread at its next frame or block.
//
// Preset and chunk requests. A request is published into mPendingFactoryPreset or mPendingChunk;
// a newer request replaces an older one that has not been taken. The audio thread takes requests
// with an atomic exchange (the chunk through the two-buffer hand-off of PendingChunk) and derives
// its fade target from whether a request is pending, so no request is lost and the output is
// never left silent. Nothing waits for the audio thread. While no audio is processed (no stream,
// a stopped or stalled stream, before the first block after OnReset) a request is applied on the
// main thread at once; see IsAudioActive.
class TolvanePlugin : public frame::AppPlugin {
 public:
  // One control of the modulation page and its place in its lane; filled by the editor's layout.
  struct ModControlInfo {
    int ctrlTag = -1;       // tag of the control in the graphics context
    int lane = 0;           // modulation slot 0..4
    bool isDetail = false;  // part of the lane's detail area
    float offsetY = 0.0f;   // top relative to the lane's top, pixels
    float height = 0.0f;    // pixels
    float panelY = 0.0f;    // lane top + offsetY before scrolling
  };

  // The modulation destinations that reach the sound, in the order of the live sums.
  static constexpr int kNumModTargets = 8;
  static constexpr int kModTargetParams[kNumModTargets] = {
      kParamStructure, kParamBrightness, kParamDamping,  kParamPosition,
      kParamFrequency, kParamFM,         kParamFriction, kParamStereoWidth,
  };

  // Longest stretch of frames rendered in one go; the scratch buffers hold this many.
  static constexpr int kMaxSubBlockFrames = 2048;
  // Output fade of a preset change: time constant and the gain below which the change is applied.
  static constexpr double kPresetFadeSeconds = 0.005;
  static constexpr float kPresetQuietGain = 0.001f;
  // Idle ticks (20 ms each) without a processed block, while a request waits, after which the
  // stream counts as stopped. Longer than any device buffer's period (8192 frames at 22.05 kHz
  // take 372 ms).
  static constexpr int kAudioStallIdleTicks = 25;

  explicit TolvanePlugin(const frame::InstanceInfo& info);
  ~TolvanePlugin() override;

  // The configuration record the constructor hands to the frame.
  static frame::Config MakeConfig();

  // Frame operations (main thread unless noted).
  using frame::AppPlugin::OnParamChange;
  void OnParentWindowResize(int width, int height) override;
  // Writes one parameter into the engine; on the main thread also refreshes the display texts
  // that depend on it. An index outside 0..103, and 9, change nothing.
  void OnParamChange(int paramIdx) override;
  void OnParamChangeUI(int paramIdx, frame::EParamSource source = frame::kUnknown) override;
  bool OnHostRequestingSupportedViewConfiguration(int width, int height) override;
  void OnHostSelectedViewConfiguration(int width, int height) override;
  // Every 20 ms: applies a request stranded by a stalled stream, then, after the audio thread
  // applied a preset, sends every parameter value to the editor.
  void OnIdle() override;
  // Audio thread.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  // Audio thread: note-on and note-off for the voice and the matrix; every well-formed message is
  // then handed on to the MIDI output path.
  void ProcessMidiMsg(const frame::MidiMsg& msg) override;
  // Prepares the engine for the processor's sample rate and writes the parameters into it. Only
  // while the stream is stopped. A rate outside kMinSampleRate..kMaxSampleRate is refused with a
  // line on standard error: the last working rate (48 kHz before the first) is kept and becomes
  // the processor's rate again.
  void OnReset() override;
  // The host calls this with false once the stream has stopped: requests are then applied on the
  // main thread at once, and one still waiting is applied now.
  void OnActivate(bool active) override;

  // Copies one modulation slot's parameters into the matrix; slot 0..4, anything else is ignored.
  void SyncModLane(int slot);

  // Requests, main thread. A factory preset index outside 0..15 is ignored.
  void ApplyFactoryPreset(int index);
  // Reads a preset file and requests its state. False (nothing changes) for a file that cannot be
  // read or fails the state checks (bad magic or length, short, a value that is not finite); why,
  // when given, then says what is wrong with it.
  bool LoadProjectFromFile(const char* path, std::string* why = nullptr);
  // Writes the current state as a preset file (replaced whole, or left as it was); false when the
  // file could not be written. Main thread.
  bool SaveProjectToFile(const char* path) const;

  // A preset or chunk request waits to be applied.
  bool IsRequestPending() const;
  // Whether requests are handed to the audio thread: set by every processed block, cleared by
  // OnReset, OnActivate(false) and the stall check of OnIdle.
  bool IsAudioActive() const { return mAudioActive.load(std::memory_order_acquire); }

  // Query helpers.
  const char* GetCurrentModelName() const;
  std::vector<std::string> GetAvailableInputSources() const;
  std::string GetCurrentInputSourceName() const;
  void SetInputSourceByName(const std::string& name);

  // Editor functions installed into the toolkit's delegate by the constructor.
  frame::gfx::Graphics* MakeEditorGraphics();
  void LayoutEditor(frame::gfx::Graphics* graphics);
  // The editor's controls are about to go: forgets the about overlay.
  void OnUIClose() override;
  // The header gear's functions: shows the about overlay; whether it is shown.
  void OpenAboutOverlay();
  bool IsAboutOverlayOpen() const;
  // The MOD page's lane layout after a lane's source or the scroll position changed.
  void RecalculateModLayout();
  // Moves the MOD page's lane controls to a scroll offset and shows those inside the page whose
  // lanes' sources use them.
  void ApplyModScroll(float offset);
  // Scrolls the MOD page's lanes by a wheel delta (notches, positive upwards).
  void HandleModScroll(float delta);
  // Shows or hides one lane's detail controls by its source, without moving them.
  void UpdateModDetailVisibility(int lane);
  // Main thread: the knobs' modulation rings follow the live modulation sums.
  void UpdateModulationRings();
  // Labels and enables the reverb controls for a reverb mode; negative: the current one.
  void UpdateReverbModeUI(int mode);

  // The engine, read-only, for read-outs and measurements.
  const Tolvane::TolvaneVoice& Voice() const { return mVoice; }
  const BK::BKEffectsChain& Effects() const { return mEffects; }
  const BK::BKModMatrix& ModMatrix() const { return mModMatrix; }
  // Gain of the preset-change fade (audio thread, or audio stopped).
  double PresetFadeGain() const { return mPresetFadeGain; }
  // OnReset has prepared the engine.
  bool IsEngineReady() const { return mEngineReady.load(std::memory_order_acquire); }
  // The factory preset waiting to be applied, -1 none.
  int PendingFactoryPreset() const { return mPendingFactoryPreset.load(std::memory_order_acquire); }

  // Copies of parameter values for the editor; written by OnParamChange.
  std::atomic<int> mCurrentModel{0};
  std::atomic<bool> mDelaySyncOn{false};
  // Live values for the editor, written by the audio thread after each sub-block's matrix ticks.
  std::array<std::atomic<float>, kNumModTargets> mModDisplayValues{};
  std::array<std::atomic<float>, BK::BKModMatrix::kNumSlots> mLFOPhaseForUI{};
  std::atomic<int> mCurrentFactoryPreset{-1};

  // Editor state of the pages (main thread only).
  int mViewTab = kViewMain;
  // Per lane: tags of the controls of the LFO, envelope and macro detail areas.
  std::array<std::array<std::vector<int>, 3>, kNumModSlots> mModLaneDetailControls;
  std::vector<ModControlInfo> mModControls;
  float mModScroll = 0.0f;
  float mModPanelTop = 0.0f;

  // Raised after a preset or chunk was applied; OnIdle takes it with an exchange.
  std::atomic<bool> mParamsChangedForUI{false};

  brackwell::presets::PresetManager mPresetManager;
  TolvaneAboutDialog* mAboutDialog = nullptr;  // owned by the editor

 private:
  // Engine, owned by value.
  Tolvane::TolvaneVoice mVoice;
  BK::BKEffectsChain mEffects;
  BK::BKModMatrix mModMatrix;

  // Copies of parameter values that the block processing reads; written by OnParamChange.
  std::atomic<float> mFrequency{0.0f};
  std::atomic<float> mInputMix{0.5f};
  std::atomic<float> mStereoWidth{1.0f};
  std::atomic<bool> mEngineReady{false};

  // Output fade of preset changes. The target is the audio thread's (1 normally, 0 while a
  // request is pending); gain and coefficient belong to the audio thread and to OnReset.
  std::atomic<double> mPresetFadeTarget{0.0};
  double mPresetFadeGain = 0.0;
  double mPresetFadeCoeff = 0.0;
  // The rate of the last OnReset that could run at its rate: where a refused rate falls back to.
  double mWorkingSampleRate = kDefaultSampleRate;
  // Requests: a factory preset index (-1 none) and a state chunk.
  std::atomic<int> mPendingFactoryPreset{-1};
  brackwell::presets::PendingChunk mPendingChunk;

  // One parameter into the engine, without any editor call (any thread).
  void WriteParamToEngine(int paramIdx);
  // Every parameter into the engine in index order, without editor calls: a preset was applied.
  void WriteAllParamsToEngine();
  // The parameters of OnReset, in its own order.
  void WriteParamsForReset();
  double ParamValue(int paramIdx) const;
  // The MOD page's lanes: a lane's source (truncated), its height by that source, the largest
  // scroll offset, and where the page ends above the keyboard strip.
  int ModLaneSource(int lane) const;
  float ModLaneHeight(int lane) const;
  float ModScrollLimit() const;
  float ModVisibleBottom() const;

  // Stores the 104 values of a factory preset into the parameters (snapped and clamped).
  void StoreFactoryPresetValues(int index);
  // Audio thread, at the quiet point of the fade: takes and applies a pending request.
  bool ApplyPendingRequest();
  // Main thread, while no audio is processed: takes and applies a pending request.
  bool ApplyPendingRequestWithoutAudio();
  // Main thread: a request stays pending while the block counter stands still.
  void CheckAudioStalled();

  // One sub-block of at most kMaxSubBlockFrames frames, written at outputs[c] + offset.
  void ProcessSubBlock(double** inputs, double** outputs, int offset, int nFrames);
  // The stereo-width stage on mLeftBuffer and mRightBuffer, in place; `positiveZero`: the caller
  // knows every frame of both is +0 (they then stay so at any width that is not negative).
  void ApplyStereoWidth(float width, int nFrames, bool positiveZero);
  // Applies this sub-block's modulation to the voice and returns the stereo-width factor.
  float ApplyModulation();
  // The voice settings that the modulation matrix reaches (structure, brightness, damping,
  // position, frequency, FM, friction), each its parameter value plus its sum in `modulation`
  // (ordered as kModTargetParams; null: no modulation), and the impact hardness and structure
  // envelope, whose setters also clear voice state. Written by the audio thread before every
  // sub-block, and by the main thread only while no audio runs, so one thread writes them.
  void WriteVoiceSettings(const float* modulation);
  // The exciter's mode, timbre, parameter and the internal-exciter flag, from "Exciter Mode",
  // "Friction" and "Impact Hardness".
  void WriteVoiceExciter();

  // Scratch of the block processing (voice input, left, right).
  float mInputBuffer[kMaxSubBlockFrames] = {};
  float mLeftBuffer[kMaxSubBlockFrames] = {};
  float mRightBuffer[kMaxSubBlockFrames] = {};
  // Audio thread: the stereo-width factor in use, glided to the one of each sub-block.
  reso::GainGlide mWidthGlide;

  // Audio activity: set by every block, counted for the stall check.
  std::atomic<bool> mAudioActive{false};
  std::atomic<uint32_t> mBlocksProcessed{0};
  uint32_t mStallLastBlocks = 0;  // main thread
  int mStallIdleTicks = 0;        // main thread
  // Main thread: the chunk requested last, for applying it without audio.
  frame::ByteChunk mRequestedChunk;
};
