// The scenes every resting stage is held to: rendered with rests and without, they must give the
// same bits.

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/modulation/bk_mod_matrix.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_param_ids.h"
#include "tests/support/rest/rest_harness.h"

namespace tolvane::test {

namespace {

using Settings = std::vector<std::pair<int, double>>;

constexpr int kModels = 12;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};
constexpr int kBlocks[] = {37, 64, 1000};

std::string RateName(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%g kHz", rate / 1000.0);
  return text;
}

void Apply(RestScenePlayer& player, const Settings& settings) {
  for (const auto& [param, value] : settings) player.Set(param, value);
}

// The voice alone: no delay, no reverb.
const Settings kDry = {{kParamDelayMix, 0.0}, {kParamReverbMix, 0.0}};

// Two notes released after a quarter second, rest, a third note.
RestScene VoiceScene(std::string name, Settings settings, double longest, double rate, int block, bool rests) {
  RestScene scene;
  scene.name = std::move(name);
  scene.rests = rests;
  scene.sampleRate = rate;
  scene.blockFrames = block;
  scene.play = [settings = std::move(settings), longest](RestScenePlayer& player) {
    Apply(player, kDry);
    Apply(player, settings);
    player.Play(0.1);  // the voices rest before their first note
    player.Chord({48, 52});
    player.Play(0.25);
    player.Release({48, 52});
    player.PlayUntilTheVoiceRests(longest);
    player.NoteOn(55, 90);
    player.Play(0.5);
  };
  return scene;
}

void AddModelRows(std::vector<RestScene>& rows) {
  constexpr double kDampings[] = {0.2, 0.45, 0.7, 0.95, 1.0};
  int row = 0;
  for (int model = 0; model < kModels; ++model) {
    for (const double damping : kDampings) {
      // The fastest decays at every rate, the longer ones at 44.1 and 48 kHz.
      const double rate = damping == 0.2 ? kRates[model % 4] : kRates[row % 2];
      const int block = kBlocks[row % 3];
      ++row;
      // High damping sustains for long: at 1 the voices ring on and never rest. Of the others, the
      // two voices of a chord come to rest together in the modal and FM models and the string
      // machine (whose envelopes end within seconds up to damping 0.7); the rest are held to the
      // same bits through a shorter wait.
      const bool string_machine = model >= 6;
      const bool rests = (damping <= 0.45 && (model == 0 || model == 3)) || (string_machine && damping <= 0.7);
      const double longest = rests ? 15.0 : 4.0;
      rows.push_back(VoiceScene("model " + std::to_string(model) + ", damping " + std::to_string(damping).substr(0, 4) +
                                    ", " + RateName(rate) + ", blocks of " + std::to_string(block),
                                {{kParamModel, model}, {kParamPolyphony, 2}, {kParamDamping, damping}}, longest, rate,
                                block, rests));
    }
  }
}

// Voices whose clock-following state the rest has to carry: vibratos, swept brightness, the FM
// voices' feedback paths.
void AddVoiceRows(std::vector<RestScene>& rows) {
  const Settings lfo = {{ModSlotParam(0, kModSource), BK::BKModMatrix::kLFO},
                        {ModSlotParam(0, kModDest), kParamFrequency},
                        {ModSlotParam(0, kModAmount), 0.04},
                        {ModSlotParam(0, kModLFORate), 2.7}};
  const auto with = [](Settings settings, std::initializer_list<std::pair<int, double>> more) {
    settings.insert(settings.end(), more);
    return settings;
  };
  const struct {
    const char* name;
    Settings settings;
  } voices[] = {
      {"string with shaking dispersion, two voices", {{kParamModel, 2}, {kParamPolyphony, 1}, {kParamStructure, 0.9}}},
      {"string with curved bridge", {{kParamModel, 2}, {kParamStructure, 0.1}}},
      {"FM voices with vibrato", with(lfo, {{kParamModel, 3}})},
      {"FM voice, brightness swept by an LFO",
       {{kParamModel, 3},
        {ModSlotParam(0, kModSource), BK::BKModMatrix::kLFO},
        {ModSlotParam(0, kModDest), kParamBrightness},
        {ModSlotParam(0, kModAmount), 0.3}}},
      {"FM voice with phase feedback", {{kParamModel, 3}, {kParamPosition, 0.6}}},
      {"FM voice with phase feedback, bright", {{kParamModel, 3}, {kParamPosition, 0.6}, {kParamBrightness, 0.8}}},
      {"FM voice with phase feedback, too bright for its loop",
       {{kParamModel, 3}, {kParamPosition, 0.6}, {kParamBrightness, 1.0}}},
      {"FM voice with frequency feedback", {{kParamModel, 3}, {kParamPosition, 0.4}}},
      {"FM voices with frequency feedback, long tails",
       {{kParamModel, 3}, {kParamPosition, 0.45}, {kParamBrightness, 0.6}, {kParamDamping, 0.75}}},
      {"FM voice with frequency feedback, bright", {{kParamModel, 3}, {kParamPosition, 0.4}, {kParamBrightness, 0.8}}},
      {"string machine, ensemble, with vibrato", with(lfo, {{kParamModel, 10}})},
      {"string machine, chorus, with vibrato", with(lfo, {{kParamModel, 7}})},
  };
  int row = 0;
  for (const auto& voice : voices) {
    Settings settings = voice.settings;
    settings.insert(settings.begin(), {{kParamDamping, 0.2}, {kParamPolyphony, 2}});
    // The FM voices and the string machine come to rest (those with long tails not within the
    // wait); the strings keep sounding below hearing.
    const bool fm_or_machine = std::any_of(voice.settings.begin(), voice.settings.end(), [](const auto& setting) {
      return setting.first == kParamModel && (setting.second == 3.0 || setting.second >= 6.0);
    });
    const bool rests = fm_or_machine && std::string(voice.name).find("long tails") == std::string::npos;
    rows.push_back(VoiceScene(voice.name, std::move(settings), rests ? 30.0 : 6.0, 48000.0, kBlocks[row++ % 3], rests));
  }
}

// The string machine's chorus and ensemble rest some way into the voice's rest, once their lines
// hold only zeros; their amount and depth move while they rest.
void AddLineEffectRows(std::vector<RestScene>& rows) {
  const struct {
    const char* name;
    int model;
    int block;
  } effects[] = {{"string machine, chorus resting", 7, 37}, {"string machine, ensemble resting", 10, 1000}};
  for (const auto& effect : effects) {
    RestScene scene;
    scene.name = effect.name;
    scene.blockFrames = effect.block;
    scene.play = [model = effect.model](RestScenePlayer& player) {
      Apply(player, kDry);
      Apply(player, {{kParamModel, model}, {kParamPolyphony, 2}, {kParamDamping, 0.2}, {kParamPosition, 0.3}});
      player.Play(0.1);
      player.Chord({48, 52});
      player.Play(0.25);
      player.Release({48, 52});
      player.PlayUntilTheVoiceRests(10.0);
      player.Play(0.3);
      player.Set(kParamPosition, 0.9);
      player.Play(0.3);
      player.NoteOn(55, 90);
      player.Play(0.5);
    };
    rows.push_back(std::move(scene));
  }
}

// The FM voice at high damping drones with no key: fresh, and woken from a rest by the damping.
void AddDroneRows(std::vector<RestScene>& rows) {
  RestScene fresh;
  fresh.name = "FM drone, fresh";
  fresh.play = [](RestScenePlayer& player) {
    Apply(player, kDry);
    Apply(player, {{kParamModel, 3}, {kParamDamping, 0.95}});
    player.Play(3.0);
  };
  rows.push_back(std::move(fresh));

  RestScene woken;
  woken.name = "FM drone after a rest";
  woken.blockFrames = 37;
  woken.play = [](RestScenePlayer& player) {
    Apply(player, kDry);
    Apply(player, {{kParamModel, 3}, {kParamDamping, 0.5}});
    player.Play(0.01);
    player.Pluck(48, 0.49);
    player.PlayUntilTheVoiceRests(30.0);
    player.Set(kParamDamping, 1.0);
    player.Play(3.0);
  };
  rows.push_back(std::move(woken));
}

// A factory preset: a chord, silence until every stage rests, settings changed while it rests,
// another chord.
void AddPresetRows(std::vector<RestScene>& rows) {
  for (int preset = 0; preset < kNumFactoryPresets; ++preset) {
    RestScene scene;
    // The long tails at 44.1 and 48 kHz, a few of the shorter ones above.
    const double rate = preset == 14 ? 192000.0 : preset == 0 ? 96000.0 : kRates[preset % 2];
    const int block = kBlocks[preset % 3];
    scene.name = std::string(kTolvaneFactoryPresets[preset].name) + ", " + RateName(rate) + ", blocks of " +
                 std::to_string(block);
    scene.sampleRate = rate;
    scene.blockFrames = block;
    // Where the voices of a chord keep sounding below hearing, or a long delay or room keeps its
    // tail, the presets do not come to rest within the minute; they wait 20 s.
    const std::string name = kTolvaneFactoryPresets[preset].name;
    scene.rests = name == "Wooden Marimba" || name == "Metallic Percussion";
    const double longest = scene.rests ? 60.0 : 20.0;
    scene.play = [preset, longest](RestScenePlayer& player) {
      player.Preset(preset);
      player.Play(0.05);
      player.Chord({48, 55, 64});
      player.Play(0.5);
      player.Release({48, 55, 64});
      player.PlayUntilEveryStageRests(longest);
      Apply(player, {{kParamBrightness, 0.62},
                     {kParamStructure, 0.41},
                     {kParamFrequency, 0.25},
                     {kParamReverbSize, 0.3},
                     {kParamReverbTone, -20.0},
                     {kParamDelayTimeL, 250.0},
                     {kParamDelayFeedback, 50.0}});
      player.Play(0.2);
      player.Chord({45, 57, 60});
      player.Play(1.0);
    };
    rows.push_back(std::move(scene));
  }
}

// The effects: a delay whose loop is raised above unity while it rests, the "Stormy" freeze, the
// "Misty" network's rests in small rooms.
// Short notes of the modal voice into the delay, heard half and half; no reverb ("Cloudy" at mix 0).
const Settings kIntoTheDelay = {{kParamModel, 0},       {kParamDamping, 0.2},   {kParamReverbMode, 1},
                                {kParamReverbMix, 0.0}, {kParamDelayMix, 50.0}, {kParamDelayFeedback, 20.0}};

void AddEffectRows(std::vector<RestScene>& rows) {
  RestScene regrow;
  regrow.name = "delay feedback raised to 110 % during a rest";
  regrow.blockFrames = 37;
  regrow.play = [](RestScenePlayer& player) {
    Apply(player, kIntoTheDelay);
    Apply(player, {{kParamDelayTimeL, 120.0}, {kParamDelayTimeR, 90.0}});
    player.Pluck(60, 0.2);
    player.PlayUntilTheEffectsRest(40.0);
    player.Set(kParamDelayFeedback, 110.0);
    player.Play(4.0);
  };
  rows.push_back(std::move(regrow));

  // The delay in every mode, and what may change while it rests: its times (gliding or faded), its
  // mode (whose other lines keep what they hold), its loop.
  const struct {
    const char* name;
    int mode;
    bool fade;
    Settings during;
  } delays[] = {
      {"delay Dual", 0, false, {}},
      {"delay PingPong", 1, false, {}},
      {"delay Single", 2, false, {}},
      {"delay Cascade", 3, false, {}},
      {"delay Dual, times moved", 0, false, {{kParamDelayTimeL, 700.0}, {kParamDelayTimeR, 900.0}}},
      {"delay Cascade, faded times moved", 3, true, {{kParamDelayTimeL, 700.0}, {kParamDelayTimeR, 900.0}}},
      {"delay Dual, then Cascade", 0, false, {{kParamDelayMode, 3}}},
      {"delay PingPong, loop on", 1, false, {{kParamDelayLoop, 1.0}}},
      {"delay Cascade, then Single with loop", 3, true, {{kParamDelayMode, 2}, {kParamDelayLoop, 1.0}}},
  };
  for (const auto& delay : delays) {
    RestScene scene;
    scene.name = delay.name;
    scene.play = [delay](RestScenePlayer& player) {
      Apply(player, kIntoTheDelay);
      Apply(player, {{kParamDelayMode, delay.mode},
                     {kParamDelayModMode, delay.fade ? 1.0 : 0.0},
                     {kParamDelayLinkLR, 0.0},
                     {kParamDelayTimeL, 230.0},
                     {kParamDelayTimeR, 340.0}});
      player.Chord({60, 67});
      player.Play(0.2);
      player.Release({60, 67});
      player.PlayUntilTheEffectsRest(40.0);
      Apply(player, delay.during);
      player.Play(0.5);
      player.NoteOn(64);
      player.Play(2.0);
    };
    rows.push_back(std::move(scene));
  }
  // A mode that rests while the lines of another still hold sound: back in that mode it is heard,
  // and writes it into the lines of the mode that had rested, which then runs again.
  RestScene back;
  back.name = "delay Cascade, rest in Single, back to Cascade and to Single";
  back.play = [](RestScenePlayer& player) {
    Apply(player, kIntoTheDelay);
    Apply(player,
          {{kParamDelayFeedback, 0.0}, {kParamDelayMode, 3}, {kParamDelayTimeL, 1500.0}, {kParamDelayTimeR, 1500.0}});
    player.Pluck(60, 0.2);
    player.Play(0.3);
    player.Set(kParamDelayMode, 2);
    player.PlayUntilTheEffectsRest(20.0);
    player.Set(kParamDelayMode, 3);
    player.Play(1.0);
    player.Set(kParamDelayMode, 2);
    player.Play(2.0);
  };
  rows.push_back(std::move(back));

  RestScene freeze;
  freeze.name = "Stormy freeze";
  freeze.rests = false;  // the chord's voices keep sounding below hearing
  freeze.blockFrames = 1000;
  freeze.play = [](RestScenePlayer& player) {
    Apply(player, {{kParamModel, 0},
                   {kParamDamping, 0.3},
                   {kParamDelayMix, 0.0},
                   {kParamReverbMode, 2},
                   {kParamReverbMix, 50.0},
                   {kParamReverbSize, 0.6}});
    player.Chord({48, 55});
    player.Play(0.3);
    player.Set(kParamReverbFreeze, 1.0);
    player.Release({48, 55});
    player.PlayUntilTheVoiceRests(20.0);
    player.Set(kParamReverbFreeze, 0.0);
    player.Chord({50, 57});
    player.Play(1.0);
  };
  rows.push_back(std::move(freeze));

  const struct {
    const char* name;
    Settings settings;
  } rooms[] = {
      {"Misty, smallest room", {{kParamReverbSize, 0.0}, {kParamReverbDamping, 0.5}}},
      {"Misty, small room, wide, pre-delay",
       {{kParamReverbSize, 0.05}, {kParamReverbWidth, 1.0}, {kParamReverbPreDelay, 40}}},
      {"Misty, smallest room, dark, full mix",
       {{kParamReverbSize, 0.0}, {kParamReverbDamping, 1.0}, {kParamReverbMix, 100}}},
  };
  for (const auto& room : rooms) {
    Settings settings = {{kParamModel, 0}, {kParamDamping, 0.2}, {kParamReverbMode, 0}, {kParamReverbMix, 40}};
    settings.insert(settings.end(), room.settings.begin(), room.settings.end());
    RestScene scene;
    scene.name = room.name;
    scene.play = [settings = std::move(settings)](RestScenePlayer& player) {
      Apply(player, {{kParamDelayMix, 0.0}, {kParamDelayFeedback, 0.0}});
      Apply(player, settings);
      player.Pluck(48, 0.25);
      player.PlayUntilTheEffectsRest(40.0);
      player.NoteOn(55, 90);
      player.Play(0.5);
    };
    rows.push_back(std::move(scene));
  }
}

std::vector<RestScene> BuildRestScenes() {
  std::vector<RestScene> rows;
  AddModelRows(rows);
  AddVoiceRows(rows);
  AddLineEffectRows(rows);
  AddDroneRows(rows);
  AddPresetRows(rows);
  AddEffectRows(rows);
  return rows;
}

}  // namespace

const std::vector<RestScene>& RestScenes() {
  static const std::vector<RestScene> rows = BuildRestScenes();
  return rows;
}

}  // namespace tolvane::test
