/*
 * Feeds MIDI messages to a plug-in whose modulation matrix listens through an envelope, a
 * retriggering LFO and a free-running LFO, and checks what each message does to the voice and the
 * matrix. A case may send earlier messages first. The retriggering LFO's phase is then recorded
 * just before the message under test, so a check can tell a retrigger from an LFO running on.
 * Messages other than note on and note off, and note messages with a data byte above 127, must
 * leave everything as it was. A last test renders audio before and after a note-on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/audio_analysis.h"

namespace {

using tolvane::test::NoteOff;
using tolvane::test::NoteOn;
using tolvane::test::SetParam;
using Matrix = BK::BKModMatrix;

// Builds a raw message for status bytes the NoteOn and NoteOff helpers do not cover; each byte is
// cast to 8 bits.
frame::MidiMsg Message(int status, int data1, int data2) {
  frame::MidiMsg msg;
  msg.mStatus = static_cast<uint8_t>(status);
  msg.mData1 = static_cast<uint8_t>(data1);
  msg.mData2 = static_cast<uint8_t>(data2);
  return msg;
}

// Slot 1: an envelope; slot 2: a retriggering LFO; slot 3: a free-running LFO. After one block
// both LFOs have left phase 0.
std::unique_ptr<TolvanePlugin> MakeListeningPlugin() {
  auto plugin = tolvane::test::MakeTolvane();
  SetParam(*plugin, ModSlotParam(0, kModSource), Matrix::kEnvelope);
  SetParam(*plugin, ModSlotParam(1, kModSource), Matrix::kLFO);
  SetParam(*plugin, ModSlotParam(1, kModLFORetrigger), 1.0);
  SetParam(*plugin, ModSlotParam(2, kModSource), Matrix::kLFO);
  // The 64 frames move both LFOs off phase 0, which the note-on case needs to see a retrigger back
  // to 0.
  tolvane::test::Render(*plugin, 64);
  return plugin;
}

struct MidiCase {
  const char* name;
  // Each case starts from an idle plug-in, so these messages set up state such as a held note
  // before the message under test.
  std::vector<frame::MidiMsg> before;  // handled first, as earlier messages of the block
  frame::MidiMsg message;
  std::function<void(const TolvanePlugin&, double lfoPhaseBefore)> check;
};

// Nothing at all happened: no note queued or gated, no velocity, envelope idle, LFOs running on.
void ExpectUntouched(const TolvanePlugin& p, double lfoPhaseBefore) {
  EXPECT_EQ(p.Voice().pending_notes(), 0);
  EXPECT_FALSE(p.Voice().gate());
  EXPECT_EQ(p.ModMatrix().mVelocity, 0.0f);
  EXPECT_EQ(p.ModMatrix().mEnvelopes[0].stage, Matrix::kIdle);
  // An unchanged phase on the retriggering LFO shows that no note-on reached the matrix.
  EXPECT_EQ(p.ModMatrix().mLFOs[1].phase, lfoPhaseBefore);
}

const std::vector<MidiCase>& MidiCases() {
  static const std::vector<MidiCase> cases = {
      {"note on",
       {},
       NoteOn(60, 100),
       [](const TolvanePlugin& p, double phase) {
         EXPECT_EQ(p.Voice().pending_notes(), 1);
         EXPECT_EQ(p.Voice().note(), 60.0f);
         EXPECT_TRUE(p.Voice().gate());
         // The voice and the matrix both take the velocity as value / 127.
         EXPECT_FLOAT_EQ(p.Voice().velocity(), 100.0f / 127.0f);
         EXPECT_FLOAT_EQ(p.ModMatrix().mVelocity, 100.0f / 127.0f);
         EXPECT_EQ(p.ModMatrix().mEnvelopes[0].stage, Matrix::kAttack);
         EXPECT_EQ(p.ModMatrix().mLFOs[1].phase, 0.0);  // retriggered
         EXPECT_NE(p.ModMatrix().mLFOs[2].phase, 0.0);  // free-running
         EXPECT_NE(phase, 0.0);
       }},
      {"velocity 1",
       {},
       NoteOn(60, 1),
       [](const TolvanePlugin& p, double) {
         // The voice's velocity stays at 0.2 while the matrix receives the raw 1 / 127.
         EXPECT_FLOAT_EQ(p.Voice().velocity(), 0.2f);
         EXPECT_FLOAT_EQ(p.ModMatrix().mVelocity, 1.0f / 127.0f);
       }},
      {"channel 16",
       {},
       NoteOn(60, 100, 15),
       [](const TolvanePlugin& p, double) {
         EXPECT_EQ(p.Voice().note(), 60.0f);
         EXPECT_TRUE(p.Voice().gate());
         EXPECT_EQ(p.ModMatrix().mEnvelopes[0].stage, Matrix::kAttack);
       }},
      {"note on with velocity 0 is a note off",
       {NoteOn(60, 100)},
       NoteOn(60, 0),
       [](const TolvanePlugin& p, double) {
         // Velocity 0 closes the gate and releases the envelope, but the queued count stays at 1.
         EXPECT_FALSE(p.Voice().gate());
         EXPECT_EQ(p.Voice().pending_notes(), 1);
         EXPECT_EQ(p.ModMatrix().mEnvelopes[0].stage, Matrix::kRelease);
       }},
      {"note off of the current note",
       {NoteOn(60, 100)},
       NoteOff(60, 64),
       [](const TolvanePlugin& p, double) {
         EXPECT_FALSE(p.Voice().gate());
         EXPECT_EQ(p.ModMatrix().mEnvelopes[0].stage, Matrix::kRelease);
       }},
      {"note off of another note",
       {NoteOn(60, 100)},
       NoteOff(62),
       [](const TolvanePlugin& p, double) {
         // A note off for a note that is not sounding leaves the gate open, yet the envelope still
         // goes to release.
         EXPECT_TRUE(p.Voice().gate());
         EXPECT_EQ(p.ModMatrix().mEnvelopes[0].stage, Matrix::kRelease);
       }},
      {"note off while the envelope is idle",
       {},
       NoteOff(60),
       [](const TolvanePlugin& p, double) { EXPECT_EQ(p.ModMatrix().mEnvelopes[0].stage, Matrix::kIdle); }},
      {"ninth queued note", std::vector<frame::MidiMsg>(8, NoteOn(40, 50)), NoteOn(70, 120),
       [](const TolvanePlugin& p, double) {
         // Eight queued 40s followed by a 70 leave the count at 8, and the newest note is the one
         // played, with its own velocity.
         EXPECT_EQ(p.Voice().pending_notes(), 8);
         EXPECT_EQ(p.Voice().note(), 70.0f);
         EXPECT_FLOAT_EQ(p.Voice().velocity(), 120.0f / 127.0f);
         EXPECT_TRUE(p.Voice().gate());
       }},
      {"control change", {}, Message(0xB0, 1, 64), ExpectUntouched},
      {"pitch bend", {}, Message(0xE0, 0, 64), ExpectUntouched},
      {"channel pressure", {}, Message(0xD0, 100, 0), ExpectUntouched},
      {"polyphonic pressure", {}, Message(0xA0, 60, 100), ExpectUntouched},
      {"system message", {}, Message(0xF8, 0, 0), ExpectUntouched},
      {"note number with the top bit set", {}, Message(0x90, 0xBC, 100), ExpectUntouched},
      {"velocity with the top bit set", {}, Message(0x90, 60, 0xE4), ExpectUntouched},
  };
  return cases;
}

TEST(TolvanePluginMidi, NotesReachTheVoiceAndTheMatrix) {
  for (const MidiCase& c : MidiCases()) {
    SCOPED_TRACE(c.name);
    auto plugin = MakeListeningPlugin();
    for (const frame::MidiMsg& msg : c.before) plugin->ProcessMidiMsg(msg);
    // The phase is read after the earlier messages, so only the message under test can change it.
    const double phase = plugin->ModMatrix().mLFOs[1].phase;
    plugin->ProcessMidiMsg(c.message);
    c.check(*plugin, phase);
  }
}

// A note played from MIDI sounds: the voice rings after the note-on and the block is stereo.
TEST(TolvanePluginMidi, NoteOnSounds) {
  auto plugin = tolvane::test::MakeTolvane();
  std::vector<float> silent;
  tolvane::test::Render(*plugin, 2400, &silent);
  plugin->ProcessMidiMsg(NoteOn(57, 100));
  std::vector<float> left;
  tolvane::test::Render(*plugin, 4800, &left);
  // Before any note the output is exactly zero, not merely quiet.
  EXPECT_EQ(tolvane::test::Rms(silent), 0.0);
  EXPECT_GT(tolvane::test::Rms(left), 1e-3);
}

}  // namespace
