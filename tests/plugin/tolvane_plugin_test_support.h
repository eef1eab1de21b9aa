#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/midi_msg.h"
#include "plugin/tolvane_plugin.h"

namespace tolvane::test {

// The temporary folder that stands in for HOME while plug-ins are constructed, and pointing HOME
// at it.
const std::string& TestHome();
void UseTestHome();

// The host's set-up of a constructed plug-in: the start-up pass over every parameter, the sample
// rate and, with reset, OnReset.
void PrepareLikeTheHost(TolvanePlugin& plugin, double sampleRate, bool reset);

// A plug-in as the stand-alone host sets it up: constructed (with HOME pointing at a temporary
// folder of this test run, so the preset folders land there), every parameter passed to the
// engine by the start-up pass, and, with reset, OnReset at sampleRate.
std::unique_ptr<TolvanePlugin> MakeTolvane(double sampleRate = 48000.0, bool reset = true);

// The same for a class derived from the plug-in (constructed from an InstanceInfo).
template <typename Plugin>
std::unique_ptr<Plugin> MakeTolvaneAs(double sampleRate = 48000.0, bool reset = true) {
  UseTestHome();
  auto plugin = std::make_unique<Plugin>(frame::InstanceInfo{});
  PrepareLikeTheHost(*plugin, sampleRate, reset);
  return plugin;
}

// A stereo output of some frames: both channels, and the pointer array ProcessBlock takes.
struct StereoOut {
  explicit StereoOut(int frames) : left(static_cast<size_t>(frames), 0.0), right(static_cast<size_t>(frames), 0.0) {}

  double** Pointers() {
    mPointers[0] = left.data();
    mPointers[1] = right.data();
    return mPointers;
  }

  std::vector<double> left;
  std::vector<double> right;

 private:
  double* mPointers[2] = {};
};

// Renders frames in blocks of blockFrames (the last one shorter), without inputs, and appends the
// output to left and right (either may be null).
void Render(TolvanePlugin& plugin, int frames, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr,
            int blockFrames = 64);

// Sets a parameter's value and passes it to the engine, as a gesture does.
void SetParam(TolvanePlugin& plugin, int index, double value);

// The largest magnitude of either channel.
double StereoPeak(const std::vector<float>& left, const std::vector<float>& right);

// A plug-in on one model and polyphony choice with the reverb and the delay mixed out, rendered
// for 50 ms so that every setting has reached the engine.
std::unique_ptr<TolvanePlugin> MakeDryTolvane(double sampleRate, double model, double polyphonyChoice);
// The voices of a polyphony choice ("1", "2", "4").
int VoicesOfPolyphonyChoice(double choice);

frame::MidiMsg NoteOn(int note, int velocity, int channel = 0);
frame::MidiMsg NoteOff(int note, int velocity = 0, int channel = 0);

// Writes a "TLVP" preset file holding the given values as its state chunk; returns its path.
std::string WritePresetFile(const std::string& name, const std::vector<double>& values);

}  // namespace tolvane::test
