// What a player hears from the voice: block chords, DC at the output, level changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/voice/tolvane_voice.h"
#include "tests/engine/voice/voice_test_rig.h"
#include "tests/support/audio_analysis.h"

namespace Tolvane {
namespace {

using test::Slice;
using test::Stereo;
using test::VoiceRig;
using tolvane::test::PeakFrequency;
using tolvane::test::Rms;
using tolvane::test::ToneMagnitude;

constexpr double kRate = 48000.0;

double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
double Cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

constexpr int kModal = 0, kString = 2, kFM = 3, kStringAndReverb = 5;
constexpr int kStringSynthReverb = 8, kStringSynthEnsemble = 10, kStringSynthReverb2 = 11;

// A block chord (all notes in one block, so they strum in successive chunks) after a note that
// was played and released, or on a fresh voice: every pressed note sounds, at its pitch, and
// neither the note before nor the fresh voice's MIDI 0 (8.2 Hz) does.
TEST(TolvaneVoiceSoundTest, BlockChordSoundsEveryPressedNoteAndNothingFromBefore) {
  struct Case {
    int model;
    int polyphony;
    int previous;     // -1: a fresh voice
    float structure;  // for strings: no dispersion, in tune
  };
  const Case cases[] = {
      {kModal, 2, 50, 0.5f},
      {kModal, 4, 50, 0.5f},
      {kModal, 4, -1, 0.5f},
      {kString, 2, 50, 0.25f},
      {kString, 4, 50, 0.25f},
      {kString, 4, -1, 0.25f},
      {kFM, 2, 50, 0.5f},
      {kFM, 4, 50, 0.5f},
      {kFM, 4, -1, 0.5f},
      {kStringSynthEnsemble, 2, 50, 0.5f},
      {kStringSynthEnsemble, 4, 50, 0.5f},
      {kStringSynthEnsemble, 4, -1, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << ", polyphony " << c.polyphony << ", previous "
                                      << c.previous);
    VoiceRig rig(c.model, c.polyphony);
    rig.voice().SetStructure(c.structure);
    if (c.previous >= 0) {
      rig.voice().NoteOn(c.previous, 100);
      rig.RenderSeconds(0.5);
      rig.voice().NoteOff(c.previous);
    }
    const std::vector<int> chord = c.polyphony == 2 ? std::vector<int>{60, 67} : std::vector<int>{60, 64, 67, 72};
    for (const int note : chord) rig.voice().NoteOn(note, 100);
    const Stereo s = rig.RenderSeconds(0.6);
    const size_t begin = rig.Frames(0.1), end = rig.Frames(0.6);
    // Voices alternate between the channels: a pitch is measured where it is loudest.
    const auto channel = [&](double hz) -> const std::vector<float>& {
      return ToneMagnitude(s.left, hz, kRate, begin, end) > ToneMagnitude(s.right, hz, kRate, begin, end) ? s.left
                                                                                                          : s.right;
    };
    const auto magnitude = [&](double hz) { return ToneMagnitude(channel(hz), hz, kRate, begin, end); };

    double loudest = 0.0;
    for (const int note : chord) loudest = std::max(loudest, magnitude(NoteHz(note)));
    for (const int note : chord) {
      SCOPED_TRACE(note);
      const double hz = NoteHz(note);
      EXPECT_GT(magnitude(hz), 0.01 * loudest);
      const double found = PeakFrequency(channel(hz), kRate, hz * 0.985, hz * 1.015, begin, end);
      EXPECT_NEAR(Cents(found, hz), 0.0, 10.0);
    }
    if (c.previous >= 0) {
      EXPECT_LT(magnitude(NoteHz(c.previous)), 0.02 * loudest);
    } else {
      EXPECT_LT(std::max(magnitude(NoteHz(0)), magnitude(NoteHz(12))), 0.02 * loudest);
    }
  }
}

// Once a note has died away, no model leaves DC at the output: the mean of every 100 ms window
// stays below 1e-4.
TEST(TolvaneVoiceSoundTest, NoDCRemainsOnceTheNoteHasDecayed) {
  struct Case {
    int model;
    int note;
    float structure;  // below 0.24 the strings of models 2 and 5 have a curved bridge
  };
  const Case cases[] = {
      {kModal, 36, 0.5f},
      {kString, 84, 0.1f},
      {kString, 36, 0.5f},
      {kFM, 60, 0.5f},
      {kStringAndReverb, 84, 0.1f},
      {kStringAndReverb, 84, 0.5f},
      {kStringAndReverb, 36, 0.2f},
      {kStringSynthReverb, 60, 0.5f},
      {kStringSynthReverb2, 84, 0.5f},
  };
  constexpr double kWindowSeconds = 0.1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << ", note " << c.note << ", structure " << c.structure);
    VoiceRig rig(c.model, 1);
    rig.voice().SetStructure(c.structure);
    rig.voice().SetDamping(0.5f);
    rig.voice().NoteOn(c.note, 127);
    rig.RenderSeconds(0.3);
    rig.voice().NoteOff(c.note);
    const Stereo s = rig.RenderSeconds(12.0);
    const size_t window = rig.Frames(kWindowSeconds);

    // Decayed: from the first window whose level, DC removed, is 80 dB below full scale.
    size_t decayed = s.left.size();
    for (size_t begin = 0; begin + window <= s.left.size(); begin += window) {
      double level = 0.0;
      for (const std::vector<float>* channel : {&s.left, &s.right}) {
        const std::vector<float> w = Slice(*channel, begin, begin + window);
        double mean = 0.0;
        for (float v : w) mean += v;
        mean /= static_cast<double>(w.size());
        double square = 0.0;
        for (float v : w) square += (v - mean) * (v - mean);
        level = std::max(level, std::sqrt(square / static_cast<double>(w.size())));
      }
      if (level < 1e-4) {
        decayed = begin;
        break;
      }
    }
    ASSERT_LT(decayed + 10 * window, s.left.size()) << "the note must die away within the render";

    for (size_t begin = decayed; begin + window <= s.left.size(); begin += window / 2) {
      for (const std::vector<float>* channel : {&s.left, &s.right}) {
        double mean = 0.0;
        for (size_t i = begin; i < begin + window; ++i) mean += (*channel)[i];
        mean /= static_cast<double>(window);
        ASSERT_LT(std::fabs(mean), 1e-4) << "at " << static_cast<double>(begin) / kRate << " s";
      }
    }
  }
}

// Largest sample-to-sample step of both channels between begin and end.
float LargestStep(const Stereo& s, size_t begin, size_t end) {
  float largest = 0.0f;
  for (const std::vector<float>* channel : {&s.left, &s.right}) {
    for (size_t i = std::max<size_t>(begin, 1); i < end; ++i)
      largest = std::max(largest, std::fabs((*channel)[i] - (*channel)[i - 1]));
  }
  return largest;
}

// A change of level glides: on a sounding note the output never steps further from one sample
// to the next than the note itself does at the louder of the two levels.
TEST(TolvaneVoiceSoundTest, LevelChangesGlideWithoutAStep) {
  struct Case {
    int model;
    int note;
    float from, to;
  };
  const Case cases[] = {
      {kModal, 60, 0.2f, 1.0f},
      {kModal, 60, 1.0f, 0.2f},
      {kFM, 48, 0.2f, 1.0f},
      {kStringSynthEnsemble, 60, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << ", level " << c.from << " to " << c.to);
    // The same note at the louder level throughout, as the measure of the note's own steps.
    const auto play = [&](float first, float second) {
      VoiceRig rig(c.model, 1);
      rig.voice().SetDamping(0.8f);
      rig.voice().SetLevel(first);
      rig.voice().NoteOn(c.note, 127);
      Stereo s = rig.RenderSeconds(0.25);
      rig.voice().SetLevel(second);
      const Stereo rest = rig.RenderSeconds(0.05);
      s.left.insert(s.left.end(), rest.left.begin(), rest.left.end());
      s.right.insert(s.right.end(), rest.right.begin(), rest.right.end());
      return s;
    };
    const float louder = std::max(c.from, c.to);
    const Stereo stepped = play(c.from, c.to);
    const Stereo reference = play(louder, louder);
    const size_t change = static_cast<size_t>(0.25 * kRate);
    const size_t end = stepped.left.size();
    ASSERT_GT(Rms(Slice(reference.left, change, end)), 1e-3);
    EXPECT_LE(LargestStep(stepped, change, end), 1.05f * LargestStep(reference, change, end));
    // And the change is complete within a few milliseconds.
    const size_t settled = change + static_cast<size_t>(0.03 * kRate);
    const double ratio = Rms(Slice(stepped.left, settled, end)) / Rms(Slice(reference.left, settled, end));
    EXPECT_NEAR(ratio, c.to / louder, 0.01);
  }
}

}  // namespace
}  // namespace Tolvane
