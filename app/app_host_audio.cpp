#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "app/app_host.h"
#include "frame/app_plugin.h"

namespace frame {

namespace {

std::atomic<AudioBackendFactory> gBackendFactory{&MakeAudioBackend};

}  // namespace

void AppHost::SetAudioBackendFactory(AudioBackendFactory factory) {
  gBackendFactory.store(factory ? factory : &MakeAudioBackend);
}

// The back end keeps the text of a failed call (LastError) and the host reports the failure in a
// line of its own; a stream that stops on its own is noticed by CheckAudioStream.
void AppHost::ErrorCallback(int, const std::string&) {}

bool AppHost::TryToChangeAudioDriverType() {
  if (mAudio && mAudio->IsStreamOpen()) CloseAudio();
  mAudio.reset();
  if (GetNoIO()) return true;
  mAudio = gBackendFactory.load()(mState.mDriverType, &ErrorCallback);
  return mAudio != nullptr;
}

void AppHost::ProbeAudioIO() {
  mAudioInputDevices.clear();
  mAudioOutputDevices.clear();
  // A device that vanished must not stay the default.
  mDefaultInputDevice.reset();
  mDefaultOutputDevice.reset();
  if (!mAudio) return;
  for (uint32_t id : mAudio->GetDeviceIds()) {
    AudioDeviceInfo info;
    // The stream's own JACK client is no device to play into.
    if (!mAudio->GetDeviceInfo(id, info) || IsClientNamed(info.name, kStreamName)) continue;
    if (info.inputChannels > 0) mAudioInputDevices.push_back(id);
    if (info.outputChannels > 0) mAudioOutputDevices.push_back(id);
    if (info.isDefaultInput) mDefaultInputDevice = id;
    if (info.isDefaultOutput) mDefaultOutputDevice = id;
  }
}

std::string AppHost::GetAudioDeviceName(uint32_t id) const {
  AudioDeviceInfo info;
  if (!GetAudioDeviceInfo(id, info)) return {};
  const size_t colon = info.name.find(':');
  return colon == std::string::npos ? info.name : info.name.substr(colon + 1);
}

std::optional<uint32_t> AppHost::GetAudioDeviceID(const char* name) const {
  if (!mAudio || !name) return std::nullopt;
  for (uint32_t id : mAudio->GetDeviceIds())
    if (GetAudioDeviceName(id) == name) return id;
  return std::nullopt;
}

std::optional<uint32_t> AppHost::OfferedDeviceID(const std::string& name, const std::vector<uint32_t>& ids) const {
  // Only devices of the right direction count.
  const std::optional<uint32_t> id = GetAudioDeviceID(name.c_str());
  return id && std::find(ids.begin(), ids.end(), *id) != ids.end() ? id : std::nullopt;
}

bool AppHost::GetAudioDeviceInfo(uint32_t id, AudioDeviceInfo& info) const {
  return mAudio && mAudio->GetDeviceInfo(id, info);
}

bool AppHost::TryToChangeAudio() {
  if (GetNoIO()) return true;
  if (!mAudio) return false;

  std::optional<uint32_t> inputId = OfferedDeviceID(mState.mAudioInDevice, mAudioInputDevices);
  std::optional<uint32_t> outputId = OfferedDeviceID(mState.mAudioOutDevice, mAudioOutputDevices);

  bool replaced = false;
  if (!inputId && mDefaultInputDevice) {
    inputId = mDefaultInputDevice;
    mState.mAudioInDevice = GetAudioDeviceName(*inputId);
    replaced = true;
  }
  if (!outputId && mDefaultOutputDevice) {
    outputId = mDefaultOutputDevice;
    mState.mAudioOutDevice = GetAudioDeviceName(*outputId);
    replaced = true;
  }
  if (replaced) UpdateINI();
  // The instrument never uses its input: without one the stream opens output-only.
  std::string why;
  if (!outputId) {
    why = mAudio->LastError();
    if (why.empty()) why = "no output device of that name";
    ReportFailedStart(why);
  } else if (InitAudio(inputId.value_or(kNoInput), *outputId, mState.mAudioSampleRate, mState.mBufferSize)) {
    return true;
  } else {
    why = mAudio->LastError();
  }
  // The stream is down: the host tries again by itself, and the player is told once.
  StreamIsDown("Please check the audio settings.\n\n" + DescribeFailure(mState, why));
  return false;
}

std::string AppHost::DescribeFailure(const AppState& state, const std::string& why) {
  const std::vector<std::string>& drivers = AudioDriverNames();
  const std::string driver =
      state.mDriverType < drivers.size() ? drivers[state.mDriverType] : "driver " + std::to_string(state.mDriverType);
  const std::string where = state.mAudioOutDevice.empty() ? driver + ", no output device"
                                                          : driver + " on \"" + state.mAudioOutDevice + "\"";
  return where + ": " + (why.empty() ? "no reason was given" : why) +
         "\n\nThe sound starts by itself as soon as the device answers.";
}

void AppHost::StreamIsDown(const std::string& message) {
  // Told once per failure: the tries that follow are quiet.
  mRetryTicks = 0;
  mStreamDown = true;
  ShowMessage(message, "Error");
}

void AppHost::ReportFailedStart(const std::string& why) const {
  const std::vector<std::string>& drivers = AudioDriverNames();
  const std::string driver =
      mState.mDriverType < drivers.size() ? drivers[mState.mDriverType] : "driver " + std::to_string(mState.mDriverType);
  std::cerr << "tolvane: cannot start " << driver << " audio on \"" << mState.mAudioOutDevice << "\": " << why << "\n";
}

uint32_t AppHost::ResolveSampleRate(uint32_t outputId, uint32_t sampleRate) {
  AudioDeviceInfo info;
  if (!mAudio->GetDeviceInfo(outputId, info) || info.sampleRates.empty()) return sampleRate;
  if (std::find(info.sampleRates.begin(), info.sampleRates.end(), sampleRate) != info.sampleRates.end())
    return sampleRate;
  const uint32_t preferred = info.preferredSampleRate ? info.preferredSampleRate : info.sampleRates.back();
  mState.mAudioSampleRate = preferred;
  UpdateINI();
  return preferred;
}

bool AppHost::InitAudio(uint32_t /*inputId: no capture stream is opened*/, uint32_t outputId, uint32_t sampleRate, uint32_t bufferSize) {
  CloseAudio();
  if (!mAudio) return false;
  sampleRate = ResolveSampleRate(outputId, sampleRate);

  mStreamBufferSize = bufferSize;
  mCallbackCount = 0;
  mInputChansOpen = 0;
  mOutputChansOpen = 0;
  mStreamSampleRate = sampleRate;
  mAudioEnding.store(false, std::memory_order_release);
  mAudioDone.store(false, std::memory_order_release);
  mXruns.store(0, std::memory_order_relaxed);
  mPlug->SetBlockSize(BlockGrid::kBlockFrames);
  mPlug->SetSampleRate(mStreamSampleRate);
  mPlug->OnReset();

  if (!OpenStream(outputId, sampleRate)) {
    ReportFailedStart(mAudio->LastError());
    return false;
  }

  // The device may run at another rate than the one asked for: the plug-in follows it.
  if (const uint32_t actual = mAudio->GetStreamSampleRate(); actual != 0 && actual != sampleRate) {
    mStreamSampleRate = actual;
    mPlug->SetSampleRate(mStreamSampleRate);
    mPlug->OnReset();
  }
  mBlockGrid.Prepare(mPlug->MaxNChannels(kInput), static_cast<int>(mOutputChansOpen),
                     static_cast<int>(std::max<uint32_t>(mStreamBufferSize, BlockGrid::kBlockFrames)));
  if (mAudio->StartStream() != 0) {
    ReportFailedStart(mAudio->LastError());
    mAudio->CloseStream();
    return false;
  }
  // The connections that the user made from the instrument's ports come back with it.
  mAudio->RestoreConnections(mStreamConnections);
  mStreamDown = false;
  // The settings take the rate and buffer size the stream really runs at (a JACK server sets its
  // own period), so that the dialog shows them and a size the device refused is not kept.
  if (IsOfferedBufferSize(mStreamBufferSize)) mState.mBufferSize = mStreamBufferSize;
  mState.mAudioSampleRate = static_cast<uint32_t>(mStreamSampleRate);
  mRunningState = mState;
  return true;
}

bool AppHost::OpenStream(uint32_t outputId, uint32_t sampleRate) {
  AudioStreamParameters output{outputId, static_cast<uint32_t>(mPlug->MaxNChannels(kOutput)), 0};
  uint32_t frames = mStreamBufferSize;
  if (mAudio->OpenStream(output, sampleRate, frames, &AudioCallback, this, kStreamName) != 0) {
    if (mAudio->IsStreamOpen()) mAudio->CloseStream();
    return false;
  }
  mStreamBufferSize = frames;
  mInputChansOpen = 0;
  mOutputChansOpen = output.nChannels;
  return true;
}

void AppHost::CloseAudio() {
  if (!mAudio || !mAudio->IsStreamOpen()) return;
  const bool lost = mAudio->IsStreamLost();
  if (!lost && mAudio->IsStreamRunning()) {
    mAudioEnding.store(true, std::memory_order_release);
    // One buffer fades out. The wait lasts while callbacks keep coming, late as they may be on a
    // busy machine, up to two seconds; a stream that is lost meanwhile never answers.
    const auto start = std::chrono::steady_clock::now();
    while (!mAudioDone.load(std::memory_order_acquire) && !mAudio->IsStreamLost() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!mAudio->IsStreamLost()) mAudio->AbortStream();
  }
  mStreamConnections = mAudio->StreamConnections();
  // A lost stream is closed too: its threads end with it.
  mAudio->CloseStream();
}

bool AppHost::CheckAudioStream() {
  if (GetNoIO()) return false;
  bool lost = false;
  if (mAudio && mAudio->IsStreamOpen() && mAudio->IsStreamLost()) {
    lost = true;
    const std::string why = mAudio->LastError();
    std::cerr << "tolvane: the audio stream stopped: " << why << "\n";
    CloseAudio();
    StreamIsDown("The audio stream stopped.\n\n" + DescribeFailure(mRunningState, why));
    mRetryTicks = kRetryTicks;  // the first try comes at once: a server may be back already
  }
  if (!mStreamDown || mRetriesHeld) return lost;
  if (++mRetryTicks < kRetryTicks) return lost;
  mRetryTicks = 0;
  RetryStream();
  return lost;
}

void AppHost::RetryStream() {
  // A new back end for each try: a server that came back is a new server, and a device list
  // read from the old one would be stale.
  if (mAudio && mAudio->IsStreamOpen()) CloseAudio();
  mAudio.reset();
  mAudio = gBackendFactory.load()(mState.mDriverType, &ErrorCallback);
  if (!mAudio) return;
  ProbeAudioIO();
  const std::optional<uint32_t> outputId = OfferedDeviceID(mState.mAudioOutDevice, mAudioOutputDevices);
  if (!outputId) return;  // not back yet: quietly, until the next try
  // MIDI clients let go of with a JACK server that went away are made again before the stream.
  if (mMidiStarted) RemakeMissingMidiClients(false);
  const std::optional<uint32_t> inputId = OfferedDeviceID(mState.mAudioInDevice, mAudioInputDevices);
  if (!InitAudio(inputId.value_or(kNoInput), *outputId, mState.mAudioSampleRate, mState.mBufferSize)) return;
  std::cerr << "tolvane: the audio stream started again, " << mStreamBufferSize << " frames at " << mStreamSampleRate
            << " Hz\n";
}

void AppHost::ApplyFades(double* buffer, int channels, int nFrames, bool down) {
  if (!buffer || channels <= 0 || nFrames <= 0) return;
  for (int c = 0; c < channels; ++c) {
    double* channel = buffer + static_cast<size_t>(c) * nFrames;
    for (int j = 0; j < nFrames; ++j) {
      const double gain = down ? static_cast<double>(nFrames - 1 - j) / nFrames : static_cast<double>(j) / nFrames;
      channel[j] *= gain;
    }
  }
}

int AppHost::AudioCallback(void* output, void* input, uint32_t nFrames, double, uint32_t status, void* user) {
  static_cast<AppHost*>(user)->RunCallback(static_cast<double*>(output), static_cast<double*>(input), nFrames, status);
  return 0;
}

void AppHost::RunCallback(double* output, double* input, uint32_t nFrames, uint32_t status) {
  const int frames = static_cast<int>(nFrames);
  const int nIn = input ? static_cast<int>(mInputChansOpen) : 0;
  const int nOut = output ? static_cast<int>(mOutputChansOpen) : 0;
  if (status != 0) mXruns.fetch_add(1, std::memory_order_relaxed);

  if (mAudioDone.load(std::memory_order_acquire)) {
    if (nOut > 0) std::fill(output, output + static_cast<size_t>(nOut) * nFrames, 0.0);
  } else {
    const bool ending = mAudioEnding.load(std::memory_order_acquire);
    const bool fade = mCallbackCount == 0 || ending;
    if (fade && nIn > 0) ApplyFades(input, nIn, frames, ending);
    AppPlugin* plug = mPlug.get();
    mBlockGrid.Process(input, nIn, output, nOut, frames, [plug](double** inputs, double** outputs) {
      plug->AppProcess(inputs, outputs, BlockGrid::kBlockFrames);
    });
    if (fade && nOut > 0) ApplyFades(output, nOut, frames, ending);
    if (ending) mAudioDone.store(true, std::memory_order_release);
  }
  mCallbackCount = 1;
}

}  // namespace frame
