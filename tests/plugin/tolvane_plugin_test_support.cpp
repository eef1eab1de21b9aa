/*
 * Builds plug-ins for tests as a host would, and drives them. HOME points at one temporary folder,
 * made on first use and removed at exit, and it must be set before a plug-in is constructed.
 * PrepareLikeTheHost then runs the parameter pass, sets the sample rate and optionally resets.
 * Render feeds ProcessBlock in blocks with no inputs and copies the output into float vectors. The
 * MIDI and preset helpers build note messages and preset files in that same folder.
 */
#include "tests/plugin/tolvane_plugin_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/reso/random.h"
#include "frame/byte_chunk.h"
#include "frame/param.h"
#include "plugin/presets/chunk_file.h"
#include "plugin/tolvane_param_ids.h"

namespace tolvane::test {

namespace {

// A temporary folder for this test run, removed when the program ends.
class TemporaryHome {
 public:
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder; if it fails, mPath stays
  // empty and the destructor removes nothing.
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-plugin-XXXXXX").string();
    if (::mkdtemp(pattern.data())) mPath = pattern;
  }
  ~TemporaryHome() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};

}  // namespace

const std::string& TestHome() {
  // A function-local static is made on the first call, shared by every later call in the process,
  // and destroyed at exit.
  static const TemporaryHome home;
  return home.Path();
}

// The last argument, 1, overwrites any HOME already set.
void UseTestHome() { ::setenv("HOME", TestHome().c_str(), 1); }

void PrepareLikeTheHost(TolvanePlugin& plugin, double sampleRate, bool reset) {
  plugin.OnParamReset(frame::kReset);
  plugin.SetSampleRate(sampleRate);
  if (reset) plugin.OnReset();
  // The engine's shared random source restarts, so that every plug-in set up here renders the
  // same sound for the same notes.
  dsp::Random::Seed(dsp::Random::kInitialState);
}

std::unique_ptr<TolvanePlugin> MakeTolvane(double sampleRate, bool reset) {
  return MakeTolvaneAs<TolvanePlugin>(sampleRate, reset);
}

double StereoPeak(const std::vector<float>& left, const std::vector<float>& right) {
  double peak = 0.0;
  for (const float x : left) peak = std::max(peak, std::fabs(static_cast<double>(x)));
  for (const float x : right) peak = std::max(peak, std::fabs(static_cast<double>(x)));
  return peak;
}

std::unique_ptr<TolvanePlugin> MakeDryTolvane(double sampleRate, double model, double polyphonyChoice) {
  auto plugin = MakeTolvane(sampleRate);
  SetParam(*plugin, kParamModel, model);
  SetParam(*plugin, kParamPolyphony, polyphonyChoice);
  SetParam(*plugin, kParamReverbMix, 0.0);
  SetParam(*plugin, kParamDelayMix, 0.0);
  // At 48000 Hz this is 2400 frames: 37 blocks of 64 and a last one of 32.
  Render(*plugin, static_cast<int>(std::lround(0.05 * sampleRate)));
  return plugin;
}

// Any choice other than 0 or 1 gives 4.
int VoicesOfPolyphonyChoice(double choice) { return choice == 0 ? 1 : choice == 1 ? 2 : 4; }

void Render(TolvanePlugin& plugin, int frames, std::vector<float>* left, std::vector<float>* right, int blockFrames) {
  StereoOut out(blockFrames);
  for (int done = 0; done < frames;) {
    // StereoOut holds blockFrames, so n never exceeds it; for example, 100 frames render as 64
    // then 36.
    const int n = std::min(blockFrames, frames - done);
    plugin.ProcessBlock(nullptr, out.Pointers(), n);
    for (int i = 0; i < n; ++i) {
      if (left) left->push_back(static_cast<float>(out.left[static_cast<size_t>(i)]));
      if (right) right->push_back(static_cast<float>(out.right[static_cast<size_t>(i)]));
    }
    done += n;
  }
}

void SetParam(TolvanePlugin& plugin, int index, double value) {
  // Set stores the value, and OnParamChange then passes it on.
  plugin.GetParam(index)->Set(value);
  plugin.OnParamChange(index);
}

frame::MidiMsg NoteOn(int note, int velocity, int channel) {
  frame::MidiMsg msg;
  // The channel is masked to its low four bits, so channel 17 sends on channel 1.
  msg.mStatus = static_cast<uint8_t>(0x90 | (channel & 0x0F));
  msg.mData1 = static_cast<uint8_t>(note);
  msg.mData2 = static_cast<uint8_t>(velocity);
  return msg;
}

frame::MidiMsg NoteOff(int note, int velocity, int channel) {
  frame::MidiMsg msg;
  msg.mStatus = static_cast<uint8_t>(0x80 | (channel & 0x0F));
  msg.mData1 = static_cast<uint8_t>(note);
  msg.mData2 = static_cast<uint8_t>(velocity);
  return msg;
}

std::string WritePresetFile(const std::string& name, const std::vector<double>& values) {
  frame::ByteChunk chunk;
  // Each double goes in as its raw bytes, in order, to form the state chunk.
  for (const double v : values) chunk.Put(&v);
  const std::string path = TestHome() + "/" + name;
  brackwell::presets::WriteChunkFile(path.c_str(), chunk, brackwell::presets::kPresetFileMagic);
  return path;
}

}  // namespace tolvane::test
