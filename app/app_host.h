#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio_backend.h"
#include "app/block_grid.h"
#include "app/held_notes.h"
#include "frame/buffer_size_options.h"
#include "frame/frame_types.h"

namespace frame {

class AppPlugin;
class MidiClient;

// Whether the preferences dialog offers this buffer size.
bool IsOfferedBufferSize(uint32_t frames);

// The one object of the stand-alone application that owns the plug-in, the audio back end and
// the two MIDI clients. It keeps the audio and MIDI settings in AppState records, stores them in
// the settings file, opens the devices and runs the audio and MIDI callbacks.
//
// Threads: everything runs on the main thread except AudioCallback (the device's thread) and
// MIDICallback (the MIDI library's input thread). They share only the atomic stop flags and the
// plug-in's lock-free queues; fields the audio callback reads change only while no stream runs.
class AppHost {
 public:
  // One complete set of audio and MIDI settings.
  struct AppState {
    std::string mAudioInDevice = "Built-in Input";
    std::string mAudioOutDevice = "Built-in Output";
    std::string mMidiInDevice = "off";
    std::string mMidiOutDevice = "off";
    uint32_t mDriverType = 0;
    uint32_t mAudioSampleRate = 44100;
    uint32_t mBufferSize = 512;
    uint32_t mMidiInChannel = 0;
    uint32_t mMidiOutChannel = 0;
    uint32_t mInChanL = 1;
    uint32_t mInChanR = 2;
    uint32_t mOutChanL = 1;
    uint32_t mOutChanR = 2;

    bool operator==(const AppState&) const = default;
  };

  // Shows a message to the user (text, title). The application installs one that opens a
  // message box on the main thread; without one the text goes to standard error.
  using MessageBoxFunc = void (*)(const std::string& text, const std::string& title);

  static constexpr const char* kProductFolder = "tolvane";
  static constexpr const char* kStreamName = "tolvane";

  // The one host; reset by the main window when it is destroyed.
  static std::unique_ptr<AppHost> sInstance;

  // Builds a new host and stores it in sInstance (the earlier host, if any, is destroyed after
  // the new one is built) and returns it.
  static AppHost* Create();

  AppHost();
  ~AppHost();
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  // Start-up: announces the host, reads the settings file, creates the audio back end and the
  // MIDI clients, opens the chosen MIDI ports and passes every parameter to the plug-in. The
  // caller then calls TryToChangeAudio.
  bool Init();
  // Finds or creates the settings folder, reads the file and writes it back. False only when
  // there is no folder to keep it in; the settings then stay in memory.
  bool InitState();
  // Writes all thirteen keys of mState to the settings file.
  void UpdateINI();
  // The stop handshake: fades the running stream out, waits for it (bounded), stops and closes.
  void CloseAudio();

  // Opens and closes the plug-in's editor in the main window.
  bool OpenWindow(void* window);
  void CloseWindow();

  static bool AudioSettingsInStateAreEqual(const AppState& a, const AppState& b);
  static bool MIDISettingsInStateAreEqual(const AppState& a, const AppState& b);

  // Audio.
  bool TryToChangeAudioDriverType();
  void ProbeAudioIO();
  std::string GetAudioDeviceName(uint32_t id) const;
  std::optional<uint32_t> GetAudioDeviceID(const char* name) const;
  // False when the id names no device or there is no back end.
  bool GetAudioDeviceInfo(uint32_t id, AudioDeviceInfo& info) const;
  bool TryToChangeAudio();
  bool InitAudio(uint32_t inputId, uint32_t outputId, uint32_t sampleRate, uint32_t bufferSize);
  static int AudioCallback(void* output, void* input, uint32_t nFrames, double streamTime, uint32_t status, void* user);
  static void ApplyFades(double* buffer, int channels, int nFrames, bool down);
  // The audio back end's error texts: kept by the back end, printed by nobody.
  static void ErrorCallback(int type, const std::string& text);
  // Main thread, on every tick of the 200 ms timer: the one recovery path of every driver. A
  // stream that its back end calls lost is closed, and the player is told once why (driver,
  // device and the library's words). While the stream is down (lost, or a start that failed) a
  // new back end tries again about once a second, quietly, until the device answers; the
  // stream then starts with the same settings and the connections its ports had. True when a
  // lost stream was found at this tick.
  bool CheckAudioStream();
  // Main thread, from a timer: lets go of MIDI clients whose JACK server went away, makes the
  // MIDI input again when its server has stopped waking it, ends the notes of a MIDI source that
  // went away (WatchMidiInput), then CheckAudioStream.
  void CheckDevices();
  // Whether the stream should run but does not (it was lost, or the last start failed).
  bool IsStreamDown() const { return mStreamDown; }
  // While held (the preferences dialog is open, and its OK or Apply starts the stream) the
  // stream is not tried again by itself.
  void HoldRetries(bool held) { mRetriesHeld = held; }
  // A fresh look at the devices (the preferences dialog, when it opens and before it starts a
  // stream): MIDI clients that are missing, because their server was away, are made again and
  // their stored ports reopened; the MIDI ports and the audio devices are listed again, and a
  // chosen MIDI source that went away and is back is connected again.
  void RefreshDevices();

  // MIDI.
  bool InitMidi();
  void ProbeMidiIO();
  int GetMIDIPortNumber(ERoute direction, const char* name) const;
  bool SelectMIDIDevice(ERoute direction, const char* name);
  static void MIDICallback(double timeStamp, std::vector<unsigned char>* message, void* user);

  // Queues one incoming MIDI message on the plug-in's device queues: 1-3 bytes as a channel
  // message, 4-512 as system exclusive; anything else, or a full queue, drops it whole.
  // False when dropped.
  static bool QueueMidiInput(AppPlugin& plug, const unsigned char* bytes, size_t size);
  // Queues what the MIDI library delivered as one message. A system-exclusive message that a
  // status byte other than F7 or a real-time one interrupts is unfinished: it is dropped, and the
  // messages after it are queued one by one (the library may append them to the open message).
  // The notes queued are recorded in held, when given.
  static void DeliverMidiInput(AppPlugin& plug, const unsigned char* bytes, size_t size, HeldNotes* held = nullptr);
  // Main thread: when fewer sources than before are connected to the MIDI input (a port that
  // went away, a sender that quit), every note that came through it is ended.
  void WatchMidiInput();
  // Main thread: a note-off for every note held through the MIDI input, through the editor's
  // queue. True when all went; the rest go at the next WatchMidiInput.
  bool ReleaseMidiInputNotes();

  // True for a port name ("client:port", with the sequencer's numbers or without) that one of
  // the host's own MIDI clients opens; such ports are never offered.
  static bool IsOwnMidiPort(const std::string& name);

  // Hooks for the application and for tests. Install them before Create.
  static void SetMessageBoxHandler(MessageBoxFunc func);
  static void SetAudioBackendFactory(AudioBackendFactory factory);
  // The device whose presence means the machine has an ALSA sequencer (null: the system's).
  static void SetSequencerDevice(const char* path);

  AppPlugin* GetPlug() const { return mPlug.get(); }
  AudioBackend* GetAudio() const { return mAudio.get(); }
  bool HasMidiClients() const { return mMidiIn && mMidiOut; }
  const std::string& GetINIPath() const { return mINIPath; }
  const std::vector<uint32_t>& GetAudioInputDevices() const { return mAudioInputDevices; }
  const std::vector<uint32_t>& GetAudioOutputDevices() const { return mAudioOutputDevices; }
  const std::vector<std::string>& GetMidiInputNames() const { return mMidiInputNames; }
  const std::vector<std::string>& GetMidiOutputNames() const { return mMidiOutputNames; }
  double GetStreamSampleRate() const { return mStreamSampleRate; }
  uint32_t GetStreamBufferSize() const { return mStreamBufferSize; }
  uint32_t GetInputChansOpen() const { return mInputChansOpen; }
  uint32_t GetOutputChansOpen() const { return mOutputChansOpen; }
  // Callbacks whose status reported an under- or overflow since the stream opened.
  uint32_t GetXrunCount() const { return mXruns.load(std::memory_order_relaxed); }

  void SetNoIO(bool noIO) { mNoIO = noIO; }
  bool GetNoIO() const { return mNoIO || !mScreenshotPath.empty(); }
  void SetScreenshotPath(const std::string& path) { mScreenshotPath = path; }
  const std::string& GetScreenshotPath() const { return mScreenshotPath; }

  // The settings: edited by the preferences dialog, copied when it opens and when a stream starts.
  AppState mState;
  AppState mSavedState;
  AppState mRunningState;

 private:
  static constexpr uint32_t kNoInput = UINT32_MAX;

  // True for a JACK client name that is base itself or the numbered name the server gives a
  // second client of that name ("tolvane-01").
  static bool IsClientNamed(const std::string& client, const std::string& base);
  // A chosen port name that the list holds only under other sequencer numbers takes the listed
  // name.
  static void KeepChosenPortName(std::string& chosen, const std::vector<std::string>& names);

  void ShowMessage(const std::string& text, const std::string& title) const;
  // One line on standard error: the driver, the output device and why the stream did not start.
  void ReportFailedStart(const std::string& why) const;
  // What the player reads when a stream cannot run: driver, device and why.
  static std::string DescribeFailure(const AppState& state, const std::string& why);
  // The stream should run but does not (a start that failed, or a stream lost): the message is
  // shown, and the quiet tries begin.
  void StreamIsDown(const std::string& message);
  // One try to start the stream again, on a new back end.
  void RetryStream();
  // The id of the device of that name when it is one of ids (the devices of one direction).
  std::optional<uint32_t> OfferedDeviceID(const std::string& name, const std::vector<uint32_t>& ids) const;
  // MIDI clients whose JACK server let them go are closed; they are made again when a server
  // answers. True when it let go of them.
  bool LetGoOfDeadMidiClients();
  void LetGoOfMidiClients();
  // MIDI clients that are missing (their server was away) are made again, and their stored ports
  // reopened; a message tells when they cannot be, if asked to.
  void RemakeMissingMidiClients(bool sayWhenNot);
  void ReadSettingsFile();
  // GetMIDIPortNumber, also telling whether the port list could be read.
  int FindMidiPort(ERoute direction, const char* name, bool& reachable) const;
  // The input client's receiver: MIDICallback without the vector.
  static void ReceiveMidi(const unsigned char* bytes, size_t size, void* user);
  // Opens the output-only stream on the device; 0 input channels.
  bool OpenStream(uint32_t outputId, uint32_t sampleRate);
  uint32_t ResolveSampleRate(uint32_t outputId, uint32_t sampleRate);
  void RunCallback(double* output, double* input, uint32_t nFrames, uint32_t status);

  std::unique_ptr<AppPlugin> mPlug;
  std::unique_ptr<AudioBackend> mAudio;
  std::unique_ptr<MidiClient> mMidiIn;
  std::unique_ptr<MidiClient> mMidiOut;
  double mStreamSampleRate = 44100.0;
  uint32_t mCallbackCount = 0;
  uint32_t mStreamBufferSize = 512;
  uint32_t mInputChansOpen = 0;
  uint32_t mOutputChansOpen = 0;
  BlockGrid mBlockGrid;  // the running position in the 64-frame grid, the zero and staging buffers
  std::atomic<bool> mExiting{false};
  std::atomic<bool> mAudioEnding{false};
  std::atomic<bool> mAudioDone{false};
  std::atomic<uint32_t> mXruns{0};
  // Recovery: the stream should run but does not; the ticks since the last try.
  static constexpr int kRetryTicks = 5;
  bool mStreamDown = false;
  bool mRetriesHeld = false;
  int mRetryTicks = 0;
  int mMidiRetryTicks = 0;
  bool mMidiStarted = false;  // start-up made (or tried to make) the MIDI clients
  // The connections of the stream's ports to other programs' ports, put back on every new stream.
  std::vector<std::pair<std::string, std::string>> mStreamConnections;
  bool mNoIO = false;
  bool mMidiUnreachable = false;  // the MIDI back end failed while listing or opening ports
  bool mToldNoMidi = false;       // that the sequencer failed and no server stands in was said
  HeldNotes mHeldNotes;           // notes held through the MIDI input
  int mMidiInConnections = -1;    // sources connected at the last look; -1 unknown
  uint64_t mMidiInDisconnections = 0;  // the input's count of sources gone, at the last look
  bool mReleasePending = false;   // held notes wait for room in the editor's queue
  std::optional<uint32_t> mDefaultInputDevice;
  std::optional<uint32_t> mDefaultOutputDevice;
  std::string mINIPath;
  std::string mScreenshotPath;
  std::vector<uint32_t> mAudioInputDevices;
  std::vector<uint32_t> mAudioOutputDevices;
  std::vector<std::string> mMidiInputNames;
  std::vector<std::string> mMidiOutputNames;
};

}  // namespace frame
