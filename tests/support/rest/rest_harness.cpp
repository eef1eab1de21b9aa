/*
 * Plays one scene through two plug-ins in lockstep, one allowed to rest and one with resting
 * switched off, and compares their output bit for bit after every block. Each side keeps its own
 * copy of the engine's shared random state, swapped in around every step, so both draw the same
 * numbers. The comparison records when the first difference came, the largest difference, the
 * reference peaks, and how many PlayUntil calls found the stages resting. CompareWithNeverResting
 * sets the vector width around one whole run.
 */
#include "tests/support/rest/rest_harness.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/reso/random.h"
#include "engine/base/rest_gate.h"
#include "plugin/tolvane_param_ids.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace tolvane::test {

namespace {

// The effects that can rest rest: the delay and, while it is the active reverb, the "Misty" network.
bool TheEffectsRest(const TolvanePlugin& plugin) {
  const bool misty = plugin.GetParam(kParamReverbMode)->Int() == 0;
  // With any mode other than 0, the Misty network is not checked.
  return plugin.Effects().Delay().Resting() && (!misty || plugin.Effects().Reverb().Misty().Resting());
}

bool TheVoiceRests(const TolvanePlugin& plugin) { return plugin.Voice().resting(); }

bool EveryStageRests(const TolvanePlugin& plugin) { return TheVoiceRests(plugin) && TheEffectsRest(plugin); }

// One plug-in of the pair, with its own draws from the engine's shared random source: the pair
// runs block for block, each side with the source as it left it.
struct Side {
  // plugin is declared before random, so the random state is read after MakeTolvane has reseeded
  // it, and both sides start from the same state.
  Side(double sampleRate, int blockFrames, bool rests)
      : plugin(MakeTolvane(sampleRate)), random(dsp::Random::state()), mayRest(rests), out(blockFrames) {}

  template <typename Step>
  void Run(const Step& step) {
    // The resting switch is global, so it is set for this side only while its step runs, then
    // turned back on.
    BK::gRestingAllowed.store(mayRest);
    // Without this swap, the second side would continue the first side's draws and differ for a
    // reason other than resting.
    dsp::Random::Seed(random);
    step(*plugin);
    random = dsp::Random::state();
    BK::gRestingAllowed.store(true);
  }

  std::unique_ptr<TolvanePlugin> plugin;
  uint32_t random;
  bool mayRest;
  StereoOut out;
};

class SideBySide final : public RestScenePlayer {
 public:
  SideBySide(const RestScene& scene, RestComparison& result)
      : mRate(scene.sampleRate),
        mBlock(scene.blockFrames),
        mResting(scene.sampleRate, scene.blockFrames, true),
        mNeverResting(scene.sampleRate, scene.blockFrames, false),
        mResult(result) {}

  void Set(int param, double value) override {
    Both([&](TolvanePlugin& p) { SetParam(p, param, value); });
  }
  void Preset(int index) override {
    Both([&](TolvanePlugin& p) { p.ApplyFactoryPreset(index); });
  }
  void NoteOn(int note, int velocity) override {
    Both([&](TolvanePlugin& p) { p.ProcessMidiMsg(tolvane::test::NoteOn(note, velocity)); });
  }
  void NoteOff(int note) override {
    Both([&](TolvanePlugin& p) { p.ProcessMidiMsg(tolvane::test::NoteOff(note)); });
  }
  void Play(double seconds) override {
    // For example, 0.01 s at 48000 Hz in blocks of 64 is 480 frames: seven blocks of 64 and one of
    // 32.
    for (int64_t left = Frames(seconds); left > 0;) left -= Block(static_cast<int>(std::min<int64_t>(left, mBlock)));
  }
  void PlayUntilEveryStageRests(double longest) override { PlayUntil(longest, EveryStageRests); }
  void PlayUntilTheVoiceRests(double longest) override { PlayUntil(longest, TheVoiceRests); }
  void PlayUntilTheEffectsRest(double longest) override { PlayUntil(longest, TheEffectsRest); }

 private:
  void PlayUntil(double longest, bool (*rests)(const TolvanePlugin&)) {
    ++mResult.untilRestCalls;
    // The final peak restarts here, so it covers the time from the start of the last PlayUntil
    // call.
    mResult.referenceFinalPeak = 0.0;
    for (int64_t left = Frames(longest); left > 0;) {
      left -= Block(static_cast<int>(std::min<int64_t>(left, mBlock)));
      // Only the resting side is checked, and only after whole blocks; running out of time returns
      // without counting a rest.
      if (rests(*mResting.plugin)) {
        ++mResult.rests;
        return;
      }
    }
  }

  template <typename Step>
  void Both(const Step& step) {
    mResting.Run(step);
    mNeverResting.Run(step);
  }

  int64_t Frames(double seconds) const { return static_cast<int64_t>(std::llround(seconds * mRate)); }

  // One block through both sides, compared; returns its frames.
  int Block(int n) {
    Both([&](TolvanePlugin& p) {
      // Both passes only the plug-in, so its address picks the side whose buffers to use.
      Side& side = &p == mResting.plugin.get() ? mResting : mNeverResting;
      p.ProcessBlock(nullptr, side.out.Pointers(), n);
    });
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<double>& a = channel == 0 ? mResting.out.left : mResting.out.right;
      const std::vector<double>& b = channel == 0 ? mNeverResting.out.left : mNeverResting.out.right;
      for (int i = 0; i < n; ++i) {
        const double x = a[static_cast<size_t>(i)], y = b[static_cast<size_t>(i)];
        const double magnitude = std::fabs(y);
        mResult.referencePeak = std::max(mResult.referencePeak, magnitude);
        mResult.referenceFinalPeak = std::max(mResult.referenceFinalPeak, magnitude);
        // This compares bit patterns, not values: 0 and -0 differ, and the same NaN matches.
        if (std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y)) continue;
        // Only the first difference sets the time, while sameBits is still true.
        if (mResult.sameBits) mResult.firstDifferenceSeconds = static_cast<double>(mFrame + i) / mRate;
        mResult.sameBits = false;
        const double difference =
            std::isfinite(x) && std::isfinite(y) ? std::fabs(x - y) : std::numeric_limits<double>::infinity();
        mResult.largestDifference = std::max(mResult.largestDifference, difference);
      }
    }
    mFrame += n;
    return n;
  }

  double mRate;
  int mBlock;
  Side mResting;
  Side mNeverResting;
  RestComparison& mResult;
  int64_t mFrame = 0;
};

}  // namespace

RestComparison CompareWithNeverResting(const RestScene& scene, BK::VectorWidth width) {
  BK::SetActiveVectorWidth(width);
  RestComparison result;
  {
    SideBySide player(scene, result);
    // The player, with its two plug-ins, is destroyed at the end of this scope, before the width
    // changes back.
    scene.play(player);
  }
  // This restores the widest width, whatever was active before the call.
  BK::SetActiveVectorWidth(BK::WidestVectorWidth());
  return result;
}

double ToDbfs(double difference) {
  // For example, 1e-7 gives -140 dBFS.
  return difference > 0.0 ? 20.0 * std::log10(difference) : -std::numeric_limits<double>::infinity();
}

}  // namespace tolvane::test
