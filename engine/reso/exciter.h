#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/state_variable_filter.h"
#include "engine/base/clamp.h"

namespace reso {

// Excitation signals for the resonators: struck, plucked, granular, bowed-like and noise sources.
// Each model renders raw impulses or noise from the note's edge flags; the result is then
// low-passed by a state-variable filter whose cutoff follows the timbre (0 dark .. 1 at the top of
// the band). Impulses are 1 / (1 + g) high, g being the filter's tan(pi f), so they shrink as the
// filter opens.
class Exciter {
 public:
  enum Model : int32_t { kMallet, kPlectrum, kParticles, kFlow, kNoise, kNumModels };

  // Bits of the flags passed to Process.
  static constexpr uint8_t kRisingEdge = 1;   // a note starts in this chunk
  static constexpr uint8_t kFallingEdge = 2;  // the gate went off in this chunk
  static constexpr uint8_t kGate = 4;         // the key is held

  Exciter() { Init(); }

  void Init();

  void set_model(int model) { model_ = model < 0 ? 0 : (model >= kNumModels ? kNumModels - 1 : model); }
  void set_parameter(float parameter) { parameter_ = BK::Clamp01(parameter); }
  void set_timbre(float timbre) { timbre_ = BK::Clamp01(timbre); }

  int model() const { return model_; }

  // Renders n samples of the current model into `out` (overwritten), then low-passes them.
  void Process(uint8_t flags, float* out, size_t n);

  // Impulse height for the filter cutoff that x (0..1) selects: 1 / (1 + g).
  static float GetPulseAmplitude(float x);

 private:
  using ModelFn = void (Exciter::*)(uint8_t flags, float* out, size_t n);

  void ProcessMallet(uint8_t flags, float* out, size_t n);
  void ProcessPlectrum(uint8_t flags, float* out, size_t n);
  void ProcessParticles(uint8_t flags, float* out, size_t n);
  void ProcessFlow(uint8_t flags, float* out, size_t n);
  void ProcessNoise(uint8_t flags, float* out, size_t n);

  static const ModelFn fn_table_[kNumModels];

  int32_t model_;
  float parameter_;
  float timbre_;
  StateVariableFilter filter_;
  // Each model reads only its own state, so a model chosen while a note is held starts from state
  // that is valid for it, whatever ran before.
  float particle_level_;         // particles: size of the next grain, 0.02 .. range + 0.25
  float particle_range_;         // particles: spread of grain sizes, shrinking grain by grain
  uint32_t particle_countdown_;  // samples until the next grain
  uint32_t plectrum_countdown_;  // samples until the plectrum's release impulse
  float flow_level_;             // flow: the held level, +0.5 or -0.5
};

}  // namespace reso
