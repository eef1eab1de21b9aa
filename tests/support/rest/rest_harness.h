#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/vector_width.h"

class TolvanePlugin;

namespace tolvane::test {

// What a scene does to the plug-in, the same for the plug-in whose stages may rest and for the one
// whose stages never rest: both hear every step, block for block, side by side.
class RestScenePlayer {
 public:
  virtual ~RestScenePlayer() = default;
  virtual void Set(int param, double value) = 0;
  virtual void Preset(int index) = 0;  // a factory preset, as the host applies it
  virtual void NoteOn(int note, int velocity = 100) = 0;
  virtual void NoteOff(int note) = 0;
  virtual void Play(double seconds) = 0;
  // Plays until every stage of the resting plug-in that can rest rests (or for `longest` seconds,
  // after which the scene goes on as if it had).
  virtual void PlayUntilEveryStageRests(double longest) = 0;
  // The same for the voice alone, and for the effects (the delay and the "Misty" network).
  virtual void PlayUntilTheVoiceRests(double longest) = 0;
  virtual void PlayUntilTheEffectsRest(double longest) = 0;

  // A note held for some seconds, then released.
  void Pluck(int note, double seconds) {
    NoteOn(note);
    Play(seconds);
    NoteOff(note);
  }
  void Chord(const std::vector<int>& notes, int velocity = 100) {
    for (const int note : notes) NoteOn(note, velocity);
  }
  void Release(const std::vector<int>& notes) {
    for (const int note : notes) NoteOff(note);
  }
};

// A row of the table: a scene played through the plug-in at a rate and in blocks of a size.
struct RestScene {
  std::string name;
  double sampleRate = 48000.0;
  int blockFrames = 64;
  std::function<void(RestScenePlayer&)> play;
  // Why this row may differ from the never-resting render by less than -140 dBFS; empty: it must
  // give the same bits.
  std::string allowance;
  // Every PlayUntil... of the scene finds its stages resting before its longest wait, so that the
  // row holds a wake from a rest; false for a scene whose stages may keep sounding.
  bool rests = true;
};

// The outcome of a scene at one vector width.
struct RestComparison {
  bool sameBits = true;
  double largestDifference = 0.0;  // over both channels
  double firstDifferenceSeconds = -1.0;
  double referencePeak = 0.0;       // the never-resting render's largest magnitude
  double referenceFinalPeak = 0.0;  // the same from the end of the last PlayUntil... on
  int rests = 0;                    // PlayUntil... calls that found the stages resting
  int untilRestCalls = 0;
};

// Renders the scene twice side by side, once with every stage allowed to rest and once with the
// switch that turns every rest off, at the given vector width.
RestComparison CompareWithNeverResting(const RestScene& scene, BK::VectorWidth width);

// The table every resting stage is held to.
const std::vector<RestScene>& RestScenes();

// A difference as dBFS (-inf for none).
double ToDbfs(double difference);

}  // namespace tolvane::test
