#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame/param.h"
#include "plugin/factory_presets.h"
#include "plugin/scoped_flush_denormals.h"
#include "plugin/tolvane_plugin.h"
#include "tests/engine/effects/reverb/bk_reverb_test_access.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/audio_analysis.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::NoteOn;
using tolvane::test::Render;
using tolvane::test::SetParam;

// A sound with a stereo image: a chord on the sympathetic strings, both effects dry.
void PlayChord(TolvanePlugin& plugin) {
  SetParam(plugin, kParamModel, 1);
  SetParam(plugin, kParamPolyphony, 2);
  for (const int note : {48, 55, 60, 64}) plugin.ProcessMidiMsg(NoteOn(note, 110));
}

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
};

Stereo RenderStereo(TolvanePlugin& plugin, int frames, int blockFrames = 64) {
  Stereo out;
  Render(plugin, frames, &out.left, &out.right, blockFrames);
  return out;
}

// One 5000-frame block is rendered as sub-blocks of 2048, 2048 and 904 frames: with a fast LFO
// on the structure the modulation is applied once per sub-block, so the output equals that of
// exactly these three blocks and differs from other splits.
TEST(TolvanePluginProcess, LongBlocksSplitIntoSubBlocksOf2048Frames) {
  const auto render = [](const std::vector<int>& blocks) {
    auto plugin = MakeTolvane();
    SetParam(*plugin, ModSlotParam(0, kModSource), BK::BKModMatrix::kLFO);
    SetParam(*plugin, ModSlotParam(0, kModDest), kParamStructure);
    SetParam(*plugin, ModSlotParam(0, kModAmount), 0.5);
    SetParam(*plugin, ModSlotParam(0, kModLFORate), 3.0);
    PlayChord(*plugin);
    Stereo out;
    for (const int frames : blocks) Render(*plugin, frames, &out.left, &out.right, frames);
    return out;
  };
  const Stereo whole = render({5000});
  const Stereo split = render({2048, 2048, 904});
  const Stereo other = render({1000, 1000, 1000, 1000, 1000});
  EXPECT_EQ(whole.left, split.left);
  EXPECT_EQ(whole.right, split.right);
  EXPECT_NE(whole.left, other.left);
  EXPECT_GT(tolvane::test::Rms(whole.left), 1e-4);
}

#ifdef TOLVANE_HAS_MXCSR
// The block runs with denormals flushed; the caller's floating-point mode is restored on every
// return path, and left alone when it already is the audio mode.
TEST(TolvanePluginProcess, FloatingPointModeIsRestored) {
  const unsigned saved = _mm_getcsr();
  auto unready = MakeTolvane(48000.0, false);
  auto ready = MakeTolvane();
  for (const unsigned mode : {0x1F80u, 0x1F80u | ScopedFlushDenormals::kAudioModeBits}) {
    for (TolvanePlugin* plugin : {unready.get(), ready.get()}) {
      _mm_setcsr(mode);
      Render(*plugin, 64);
      EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mode);  // the status flags aside
    }
  }
  _mm_setcsr(saved);
}
#endif

TEST(TolvanePluginProcess, BlocksOfNoFramesWriteNothing) {
  auto plugin = MakeTolvane();
  tolvane::test::StereoOut out(4);
  out.left.assign(4, 3.0);
  out.right.assign(4, 3.0);
  for (const int frames : {0, -5}) plugin->ProcessBlock(nullptr, out.Pointers(), frames);
  EXPECT_EQ(out.left, std::vector<double>(4, 3.0));
  EXPECT_EQ(out.right, std::vector<double>(4, 3.0));
}

// Width 0.5 is the voice's own image, 1 doubles the side signal, 0 and a negative modulated sum
// are mono.
TEST(TolvanePluginProcess, StereoWidthScalesTheSideSignal) {
  const auto render = [](double width, double velocityToWidth) {
    auto plugin = MakeTolvane();
    SetParam(*plugin, kParamStereoWidth, width);
    if (velocityToWidth != 0.0) {
      SetParam(*plugin, ModSlotParam(0, kModSource), BK::BKModMatrix::kVelocity);
      SetParam(*plugin, ModSlotParam(0, kModDest), kParamStereoWidth);
      SetParam(*plugin, ModSlotParam(0, kModAmount), velocityToWidth);
    }
    PlayChord(*plugin);
    return RenderStereo(*plugin, 4800);
  };
  const auto sideAndMid = [](const Stereo& s, std::vector<float>& side, std::vector<float>& mid) {
    for (size_t i = 0; i < s.left.size(); ++i) {
      side.push_back((s.left[i] - s.right[i]) * 0.5f);
      mid.push_back((s.left[i] + s.right[i]) * 0.5f);
    }
  };
  std::vector<float> sideHalf, midHalf, sideFull, midFull;
  sideAndMid(render(0.5, 0.0), sideHalf, midHalf);
  sideAndMid(render(1.0, 0.0), sideFull, midFull);
  ASSERT_GT(tolvane::test::Rms(sideHalf), 1e-4);
  EXPECT_NEAR(tolvane::test::Rms(sideFull) / tolvane::test::Rms(sideHalf), 2.0, 1e-3);
  EXPECT_NEAR(tolvane::test::Rms(midFull) / tolvane::test::Rms(midHalf), 1.0, 1e-4);

  for (const auto& [width, modulation] : {std::pair{0.0, 0.0}, std::pair{0.2, -1.0}}) {
    SCOPED_TRACE(width);
    const Stereo mono = render(width, modulation);
    EXPECT_EQ(mono.left, mono.right);
    EXPECT_GT(tolvane::test::Rms(mono.left), 1e-4);
  }
}

// Settings that must leave the sound bit for bit as it is.
TEST(TolvanePluginProcess, SettingsWithoutEffectLeaveTheOutputBitIdentical) {
  struct Case {
    const char* name;
    std::function<void(TolvanePlugin&)> setUp;   // both renders
    std::function<void(TolvanePlugin&)> change;  // the second render only
  };
  const auto aimVelocityAt = [](int destination) {
    return [destination](TolvanePlugin& p) {
      SetParam(p, ModSlotParam(0, kModSource), BK::BKModMatrix::kVelocity);
      SetParam(p, ModSlotParam(0, kModDest), destination);
      SetParam(p, ModSlotParam(0, kModAmount), 1.0);
    };
  };
  const auto delayOn = [](TolvanePlugin& p) {
    SetParam(p, kParamDelayMix, 50.0);
    SetParam(p, kParamDelayTimeL, 20.0);
    SetParam(p, kParamDelayTimeR, 30.0);
    SetParam(p, kParamDelayLinkLR, 0.0);
  };
  const Case cases[] = {
      {"Delay Stereo 0 / 100",
       [&](TolvanePlugin& p) {
         delayOn(p);
         SetParam(p, kParamDelayStereo, 0.0);
       },
       [](TolvanePlugin& p) { SetParam(p, kParamDelayStereo, 100.0); }},
      {"Delay Mix 0 hides the delay", [](TolvanePlugin&) {},
       [](TolvanePlugin& p) {
         SetParam(p, kParamDelayTimeL, 15.0);
         SetParam(p, kParamDelayFeedback, 90.0);
       }},
      {"velocity to Level", [](TolvanePlugin&) {}, aimVelocityAt(kParamLevel)},
      {"velocity to Impact Hardness", [](TolvanePlugin&) {}, aimVelocityAt(kParamImpactHardness)},
      {"velocity to Structure Envelope", [](TolvanePlugin&) {}, aimVelocityAt(kParamStructureEnvelope)},
      {"velocity to Delay Mix", [](TolvanePlugin&) {}, aimVelocityAt(kParamDelayMix)},
      {"velocity to Reverb Mix", [](TolvanePlugin&) {}, aimVelocityAt(kParamReverbMix)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stereo outputs[2];
    for (int run = 0; run < 2; ++run) {
      auto plugin = MakeTolvane();
      c.setUp(*plugin);
      if (run == 1) c.change(*plugin);
      PlayChord(*plugin);
      outputs[run] = RenderStereo(*plugin, 9600);
    }
    ASSERT_GT(tolvane::test::Rms(outputs[0].left), 1e-4);
    EXPECT_EQ(outputs[0].left, outputs[1].left);
    EXPECT_EQ(outputs[0].right, outputs[1].right);
  }
}

// The fade falls with a 5 ms time constant; the preset is applied in the first frame whose gain
// is below 0.001, n > 0.005 * rate * ln(1000) frames after the request.
TEST(TolvanePluginProcess, PresetChangeHappensAtTheQuietFrame) {
  struct Case {
    double rate;
    int frame;  // 1-based frame of the block stream after the request
  };
  for (const Case c : {Case{44100.0, 1524}, Case{48000.0, 1658}, Case{96000.0, 3316}}) {
    SCOPED_TRACE(c.rate);
    auto plugin = MakeTolvane(c.rate);
    Render(*plugin, 64);
    plugin->ApplyFactoryPreset(7);
    ASSERT_TRUE(plugin->IsRequestPending());
    tolvane::test::StereoOut out(1);
    for (int frame = 1; frame < c.frame; ++frame) plugin->ProcessBlock(nullptr, out.Pointers(), 1);
    EXPECT_EQ(plugin->mCurrentFactoryPreset.load(), -1);
    EXPECT_FALSE(plugin->mParamsChangedForUI.load());
    plugin->ProcessBlock(nullptr, out.Pointers(), 1);
    EXPECT_EQ(plugin->mCurrentFactoryPreset.load(), 7);
    EXPECT_TRUE(plugin->mParamsChangedForUI.load());
    EXPECT_LT(plugin->PresetFadeGain(), 0.001);
    // Back up within another 60 ms.
    Render(*plugin, static_cast<int>(0.06 * c.rate));
    EXPECT_GT(plugin->PresetFadeGain(), 0.999);
  }
}

// Every value of the preset is stored (snapped and clamped) and the editor is told once.
TEST(TolvanePluginProcess, FactoryPresetSetsEveryValue) {
  auto plugin = MakeTolvane();
  PlayChord(*plugin);
  Render(*plugin, 64);
  for (const int preset : {3, 15}) {
    SCOPED_TRACE(preset);
    plugin->ApplyFactoryPreset(preset);
    Render(*plugin, 4800);
    EXPECT_FALSE(plugin->IsRequestPending());
    EXPECT_EQ(plugin->mCurrentFactoryPreset.load(), preset);
    for (int i = 0; i < 104; ++i) {
      const frame::Param& param = *plugin->GetParam(i);
      EXPECT_EQ(param.Value(), param.Constrain(kTolvaneFactoryPresets[preset].values[i])) << "parameter " << i;
    }
    EXPECT_EQ(plugin->mCurrentModel.load(), static_cast<int>(plugin->GetParam(kParamModel)->Value()));
    EXPECT_TRUE(plugin->mParamsChangedForUI.exchange(false));
  }
  plugin->ApplyFactoryPreset(16);
  plugin->ApplyFactoryPreset(-1);
  EXPECT_FALSE(plugin->IsRequestPending());
}

std::vector<double> DistinctValues() {
  std::vector<double> values(104);
  for (int i = 0; i < 104; ++i)
    values[static_cast<size_t>(i)] = i;  // every value differs from the defaults once clamped
  values[kParamDelayTimeL] = 444.0;
  values[kParamReverbMix] = 35.0;
  values[kParamModel] = 4.0;
  return values;
}

void ExpectValues(const TolvanePlugin& plugin, const std::vector<double>& values) {
  for (int i = 0; i < 104; ++i) {
    const frame::Param& param = *plugin.GetParam(i);
    EXPECT_EQ(param.Value(), param.Constrain(values[static_cast<size_t>(i)])) << "parameter " << i;
  }
}

TEST(TolvanePluginProcess, PresetFileIsAppliedByTheAudioThread) {
  const std::vector<double> values = DistinctValues();
  const std::string path = tolvane::test::WritePresetFile("distinct.tlvp", values);
  auto plugin = MakeTolvane();
  Render(*plugin, 64);
  ASSERT_TRUE(plugin->LoadProjectFromFile(path.c_str()));
  EXPECT_TRUE(plugin->IsRequestPending());
  EXPECT_EQ(plugin->GetParam(kParamDelayTimeL)->Value(), 375.0);  // not yet
  Render(*plugin, 4800);
  EXPECT_FALSE(plugin->IsRequestPending());
  ExpectValues(*plugin, values);
  EXPECT_FLOAT_EQ(plugin->Effects().Reverb().Mix(), 0.35f);
  EXPECT_STREQ(plugin->GetCurrentModelName(), "Symp Quant");
  EXPECT_TRUE(plugin->mParamsChangedForUI.load());
}

TEST(TolvanePluginProcess, BadPresetFilesChangeNothing) {
  std::vector<double> withNaN = DistinctValues();
  withNaN[50] = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> withInfinity = DistinctValues();
  withInfinity[103] = -std::numeric_limits<double>::infinity();
  const std::string paths[] = {
      tolvane::test::WritePresetFile("nan.tlvp", withNaN),
      tolvane::test::WritePresetFile("infinity.tlvp", withInfinity),
      tolvane::test::TestHome() + "/missing.tlvp",
  };
  auto plugin = MakeTolvane();
  Render(*plugin, 64);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(plugin->LoadProjectFromFile(path.c_str()));
    EXPECT_FALSE(plugin->IsRequestPending());
    Render(*plugin, 4800);
    for (int i = 0; i < 104; ++i)
      ASSERT_EQ(plugin->GetParam(i)->Value(), plugin->GetParam(i)->GetDefault()) << "parameter " << i;
    EXPECT_FALSE(plugin->mParamsChangedForUI.load());
  }
  EXPECT_FALSE(plugin->LoadProjectFromFile(nullptr));
}

// A newer request replaces an older one that has not been applied; the last one wins.
TEST(TolvanePluginProcess, NewerRequestReplacesAnOlderOne) {
  const std::vector<double> values = DistinctValues();
  const std::string path = tolvane::test::WritePresetFile("newer.tlvp", values);
  struct Case {
    const char* name;
    std::function<void(TolvanePlugin&)> requests;
    int factoryPreset;  // expected mCurrentFactoryPreset; -1: the file's values
  };
  const Case cases[] = {
      {"preset then preset",
       [](TolvanePlugin& p) {
         p.ApplyFactoryPreset(2);
         p.ApplyFactoryPreset(9);
       },
       9},
      {"preset then file",
       [&](TolvanePlugin& p) {
         p.ApplyFactoryPreset(2);
         p.LoadProjectFromFile(path.c_str());
       },
       -1},
      {"file then preset",
       [&](TolvanePlugin& p) {
         p.LoadProjectFromFile(path.c_str());
         p.ApplyFactoryPreset(9);
       },
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plugin = MakeTolvane();
    Render(*plugin, 64);
    c.requests(*plugin);
    Render(*plugin, 9600);
    EXPECT_FALSE(plugin->IsRequestPending());
    EXPECT_EQ(plugin->mCurrentFactoryPreset.load(), c.factoryPreset);
    if (c.factoryPreset < 0)
      ExpectValues(*plugin, values);
    else
      EXPECT_EQ(plugin->GetParam(kParamModel)->Value(), kTolvaneFactoryPresets[c.factoryPreset].values[0]);
    EXPECT_GT(plugin->PresetFadeGain(), 0.999);  // the output is back up
  }
}

// While no audio is processed a request is applied on the main thread at once.
TEST(TolvanePluginProcess, RequestsWithoutAudioApplyAtOnce) {
  struct Case {
    const char* name;
    std::function<void(TolvanePlugin&)> stopAudio;
    std::function<void(TolvanePlugin&)> afterRequest;
  };
  const auto none = [](TolvanePlugin&) {};
  const Case cases[] = {
      {"never reset (no stream)", none, none},
      {"reset, no block yet", [](TolvanePlugin& p) { p.OnReset(); }, none},
      {"stream stopped",
       [](TolvanePlugin& p) {
         p.OnReset();
         Render(p, 64);
         p.OnActivate(false);
       },
       none},
      {"stopped after the request",
       [](TolvanePlugin& p) {
         p.OnReset();
         Render(p, 64);
       },
       [](TolvanePlugin& p) { p.OnActivate(false); }},
      {"reset after the request",
       [](TolvanePlugin& p) {
         p.OnReset();
         Render(p, 64);
       },
       [](TolvanePlugin& p) { p.OnReset(); }},
      {"stream stalled",
       [](TolvanePlugin& p) {
         p.OnReset();
         Render(p, 64);
       },
       [](TolvanePlugin& p) {
         // The first tick sees the counter, the following ones see it stand still.
         for (int tick = 0; tick <= TolvanePlugin::kAudioStallIdleTicks; ++tick) p.OnIdle();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plugin = MakeTolvane(48000.0, false);
    c.stopAudio(*plugin);
    plugin->ApplyFactoryPreset(12);
    c.afterRequest(*plugin);
    EXPECT_FALSE(plugin->IsRequestPending());
    EXPECT_EQ(plugin->mCurrentFactoryPreset.load(), 12);
    EXPECT_EQ(plugin->GetParam(kParamModel)->Value(), kTolvaneFactoryPresets[12].values[0]);
    EXPECT_EQ(plugin->mCurrentModel.load(), static_cast<int>(kTolvaneFactoryPresets[12].values[0]));
  }
}

// The stall check does not take a request from a stream that is running, however slowly.
TEST(TolvanePluginProcess, RunningStreamKeepsItsRequest) {
  auto plugin = MakeTolvane();
  Render(*plugin, 64);
  plugin->ApplyFactoryPreset(4);
  for (int tick = 0; tick < 3 * TolvanePlugin::kAudioStallIdleTicks; ++tick) {
    if (tick % (TolvanePlugin::kAudioStallIdleTicks - 1) == 0) Render(*plugin, 64);
    plugin->OnIdle();
  }
  EXPECT_TRUE(plugin->IsRequestPending());
  EXPECT_EQ(plugin->mCurrentFactoryPreset.load(), -1);
  Render(*plugin, 4800);
  EXPECT_EQ(plugin->mCurrentFactoryPreset.load(), 4);
}

// A tail that goes non-finite is written as silence, and the effects are cleared so the sound
// comes back by itself: here the reverb's tone filter, whose state would otherwise stay NaN.
TEST(TolvanePluginProcess, NonFiniteTailIsSilencedAndCleared) {
  auto plugin = MakeTolvane();
  SetParam(*plugin, kParamReverbMix, 50.0);
  SetParam(*plugin, kParamReverbTone, -60.0);
  PlayChord(*plugin);
  Render(*plugin, 960);
  // Planting the fault: the plug-in shows its engine read-only.
  BK::BKReverb& reverb = const_cast<BK::BKReverb&>(plugin->Effects().Reverb());
  ASSERT_GT(reverb.ToneCoefficient(), 0.0f);
  BK::BKReverbTestAccess::ToneState(reverb)[0] = BK::BKReverbTestAccess::ToneState(reverb)[1] =
      std::numeric_limits<float>::quiet_NaN();
  const Stereo out = RenderStereo(*plugin, 9600);
  EXPECT_TRUE(tolvane::test::AllFinite(out.left));
  EXPECT_TRUE(tolvane::test::AllFinite(out.right));
  EXPECT_EQ(out.left[0], 0.0f);
  EXPECT_TRUE(std::isfinite(BK::BKReverbTestAccess::ToneState(reverb)[0]));
  const std::vector<float> tail(out.left.end() - 960, out.left.end());
  EXPECT_GT(tolvane::test::Rms(tail), 1e-4);
}

}  // namespace

namespace {

// Runs silence through the effects alone and tells whether anything came out.
bool EffectsHoldSound(const TolvanePlugin& plugin, int frames) {
  // The chain is shown read-only; the probe runs where the audio thread would, between blocks.
  BK::BKEffectsChain& effects = const_cast<BK::BKEffectsChain&>(plugin.Effects());
  for (int i = 0; i < frames; ++i) {
    float left = 0.0f, right = 0.0f;
    effects.ProcessFrame(left, right);
    if (left != 0.0f || right != 0.0f) return true;
  }
  return false;
}

// At 192 kHz, with long echoes and a full "Misty" tail ringing, a preset change is applied at the
// quiet frame of the fade (0.005 s * ln(1000) after the request) and the effects hold nothing of
// the old sound after it: not the delay lines, not the reverb's rings.
TEST(TolvanePluginProcess, PresetChangeAt192kHzLeavesTheEffectsSilent) {
  constexpr double kRate = 192000.0;
  for (const int reverbMode : {0, 1, 2}) {
    SCOPED_TRACE(reverbMode);
    auto plugin = MakeTolvane(kRate);
    SetParam(*plugin, kParamDelayMix, 60.0);
    SetParam(*plugin, kParamDelayTimeL, 1900.0);
    SetParam(*plugin, kParamDelayFeedback, 90.0);
    SetParam(*plugin, kParamReverbMix, 60.0);
    SetParam(*plugin, kParamReverbMode, reverbMode);
    PlayChord(*plugin);
    Render(*plugin, static_cast<int>(2.6 * kRate));  // every line written round once
    ASSERT_TRUE(EffectsHoldSound(*plugin, 64));

    plugin->ApplyFactoryPreset(3);
    const int fadeFrames = static_cast<int>(0.005 * kRate * std::log(1000.0)) + 1;
    int frames = 0;
    // Frame by frame, so that the probe follows the frame of the change before the voice, still
    // playing, sends the new preset's sound in.
    tolvane::test::StereoOut out(1);
    while (plugin->IsRequestPending() && frames <= fadeFrames) {
      plugin->ProcessBlock(nullptr, out.Pointers(), 1);
      ++frames;
    }
    EXPECT_FALSE(plugin->IsRequestPending());
    EXPECT_LE(frames, fadeFrames);
    EXPECT_FALSE(EffectsHoldSound(*plugin, static_cast<int>(2.6 * kRate)));
  }
}

}  // namespace
