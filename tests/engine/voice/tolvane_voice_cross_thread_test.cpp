/*
 * A second thread calls every setter of the voice in a loop, with values cycling from 0 to 0.99.
 * Meanwhile this thread renders 600 blocks of 64 frames, striking a note every 20 blocks and
 * releasing it 15 blocks later. An atomic flag, stored with release and loaded with acquire, stops
 * the setter loop once rendering ends. The test passes only if every rendered sample is finite.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/voice/tolvane_voice.h"
#include "tests/engine/voice/voice_test_rig.h"
#include "tests/support/audio_analysis.h"

namespace Tolvane {
namespace {

using test::Stereo;
using test::VoiceRig;
using tolvane::test::AllFinite;

// The plug-in writes settings from the main thread while the audio thread renders: every setter
// runs here on a second thread against Render, NoteOn and NoteOff on this one.
TEST(TolvaneVoiceCrossThreadTest, SettersRunWhileTheAudioThreadRenders) {
  VoiceRig rig(0, 2);
  TolvaneVoice& voice = rig.voice();
  std::atomic<bool> done{false};
  std::thread main_thread([&voice, &done] {
    for (int i = 0; !done.load(std::memory_order_acquire); ++i) {
      const float x = static_cast<float>(i % 100) * 0.01f;
      voice.SetStructure(x);
      voice.SetBrightness(1.0f - x);
      voice.SetDamping(x);
      voice.SetPosition(x);
      voice.SetNote(40.0f + x * 40.0f);
      voice.SetLevel(0.5f);
      voice.SetChord(i % 11);
      voice.SetFM(x);
      voice.SetFriction(i % 3 == 0 ? 0.0f : x);
      voice.SetImpactHardness(i % 5 == 0 ? 0.0f : x);
      voice.SetStructureEnvelope(i % 7 == 0 ? 0.0f : x);
      voice.SetInternalExciter(i % 2 == 0);
      voice.SetFrequencyOffset(x * 12.0f - 6.0f);
      voice.SetExciterMode(i % 6);
      voice.SetExciterTimbre(x);
      voice.SetExciterParameter(1.0f - x);
      // The model changes every 50 passes, and the polyphony every 70 passes, cycling through 1, 2
      // and 4.
      if (i % 50 == 0) voice.SetModel((i / 50) % TolvaneVoice::kNumModels);
      if (i % 70 == 0) voice.SetPolyphony(1 << ((i / 70) % 3));
      (void)voice.target_patch();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  bool finite = true;
  for (int block = 0; block < 600; ++block) {
    if (block % 20 == 0) voice.NoteOn(48 + block % 24, 100);
    // Here block - 15 is a multiple of 20, so this releases the same pitch that was struck 15
    // blocks earlier.
    if (block % 20 == 15) voice.NoteOff(48 + (block - 15) % 24);
    const Stereo s = rig.Render(64);
    // Once a block fails, the && skips the remaining checks, but rendering goes on so the setter
    // thread keeps racing.
    finite = finite && AllFinite(s.left) && AllFinite(s.right);
  }
  done.store(true, std::memory_order_release);
  main_thread.join();
  // The result is read only after the join, so the setter thread has stopped before the test ends.
  EXPECT_TRUE(finite);
}

}  // namespace
}  // namespace Tolvane
