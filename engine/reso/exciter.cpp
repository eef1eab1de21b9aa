#include "engine/reso/exciter.h"

#include <algorithm>

#include "engine/reso/random.h"
#include "engine/reso/tables.h"

namespace reso {

namespace {

constexpr float kSampleRate = 48000.0f;  // the engine's fixed internal rate

// Index into the 257-entry filter tables for a value of 0..1.
inline uint32_t TableIndex(float x) { return static_cast<uint32_t>(x * 256.0f); }

}  // namespace

const Exciter::ModelFn Exciter::fn_table_[kNumModels] = {
    &Exciter::ProcessMallet, &Exciter::ProcessPlectrum, &Exciter::ProcessParticles,
    &Exciter::ProcessFlow,   &Exciter::ProcessNoise,
};

void Exciter::Init() {
  model_ = kMallet;
  parameter_ = 0.0f;
  timbre_ = 0.5f;
  filter_.Reset();
  particle_level_ = 0.5f;
  // A rising edge sets the range to 1; starting there too means particles chosen while a key is
  // already held begin with the full spread of a fresh note.
  particle_range_ = 1.0f;
  particle_countdown_ = 0;
  plectrum_countdown_ = 0;
  flow_level_ = 0.5f;
}

float Exciter::GetPulseAmplitude(float x) { return lut_approx_svf_gain[TableIndex(BK::Clamp01(x))]; }

void Exciter::Process(uint8_t flags, float* out, size_t n) {
  if (n == 0) return;
  const ModelFn render = fn_table_[model_];
  (this->*render)(flags, out, n);

  const uint32_t t = TableIndex(timbre_);
  const float g = lut_approx_svf_g[t];
  if (model_ == kNoise) {
    // Noise: the parameter sets the damping r, from 100 (heavily damped, 0) down to about 0.5
    // (a resonant peak of Q 2, 1).
    const float r = lut_approx_svf_r[TableIndex(parameter_)];
    filter_.SetCoefficients(g, r, 1.0f / (1.0f + r * g + g * g));
  } else {
    // Impulse models: critically damped (r = 2), so an impulse never rings.
    filter_.SetCoefficients(g, 2.0f, lut_approx_svf_h[t]);
  }
  filter_.ProcessLowPass(out, out, static_cast<int>(n));
}

// One impulse per note.
void Exciter::ProcessMallet(uint8_t flags, float* out, size_t n) {
  std::fill(out, out + n, 0.0f);
  if (flags & kRisingEdge) out[0] = GetPulseAmplitude(timbre_);
}

// A small negative pre-push at the note-on, then the release impulse 64 to 4160 samples later
// (1.3 to 87 ms), the delay growing with the square of the parameter.
void Exciter::ProcessPlectrum(uint8_t flags, float* out, size_t n) {
  const float amplitude = GetPulseAmplitude(timbre_);
  std::fill(out, out + n, 0.0f);
  if (flags & kRisingEdge) {
    plectrum_countdown_ = static_cast<uint32_t>(4096.0f * parameter_ * parameter_) + 64;
    out[0] = -0.05f * amplitude;
  }
  for (size_t i = 0; i < n; ++i) {
    if (plectrum_countdown_ > 0) {
      --plectrum_countdown_;
      if (plectrum_countdown_ == 0) out[i] = amplitude;
    }
  }
}

// Grains of random size at intervals proportional to their size, only while the key is held.
// Each grain's size takes a random step up or down within a range that shrinks grain by grain
// (faster for a low parameter), so the grains thin out over the note; at parameter 1 they do not.
void Exciter::ProcessParticles(uint8_t flags, float* out, size_t n) {
  const float amplitude = GetPulseAmplitude(timbre_);
  if (flags & kRisingEdge) {
    const float u = dsp::Random::GetFloat();
    particle_level_ = 1.0f - 0.6f * u * u;
    particle_countdown_ = 0;
    particle_range_ = 1.0f;
  }
  std::fill(out, out + n, 0.0f);
  if (!(flags & kGate)) return;

  const float shrink = 1.0f - 0.5f * (1.0f - parameter_) * (1.0f - parameter_);
  for (size_t i = 0; i < n; ++i) {
    if (particle_countdown_ > 0) {
      --particle_countdown_;
      continue;
    }
    const float u1 = dsp::Random::GetFloat();
    const float step = 1.05f + 0.5f * u1 * u1;
    if (dsp::Random::GetFloat() > 0.7f) {
      particle_level_ = std::min(particle_level_ * step, particle_range_ + 0.25f);
    } else if (dsp::Random::GetFloat() < 0.3f) {
      particle_level_ = std::max(particle_level_ / step, 0.02f);
    }
    const float spread = 1.0f - particle_range_;
    out[i] = (1.0f - spread * spread) * amplitude * particle_level_;
    // Grains of size 1 are 150 ms apart.
    particle_countdown_ = static_cast<uint32_t>(particle_level_ * 0.15f * kSampleRate);
    particle_range_ *= shrink;
  }
}

// A held level of +-0.5 whose polarity flips at random (rarely for a low parameter), blended
// towards plain noise as the parameter rises. Sounds whether or not the key is held.
void Exciter::ProcessFlow(uint8_t flags, float* out, size_t n) {
  if (flags & kRisingEdge) flow_level_ = 0.5f;
  const float p2 = parameter_ * parameter_;
  const float s = p2 * p2;
  // Flip probability per sample: 0.0001 (about 5 flips a second) up to 0.1251.
  const float threshold = 0.125f * s + 0.0001f;
  for (size_t i = 0; i < n; ++i) {
    const float u = dsp::Random::GetFloat();
    if (u < threshold) flow_level_ = -flow_level_;
    out[i] = flow_level_ + s * (u - 0.5f - flow_level_);
  }
}

// White noise in [-0.5, 0.5), whether or not the key is held.
void Exciter::ProcessNoise(uint8_t, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = dsp::Random::GetFloat() - 0.5f;
}

}  // namespace reso
