#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/reso/random.h"
#include "engine/voice/tolvane_voice.h"

namespace Tolvane::test {

struct Stereo {
  std::vector<float> left, right;

  std::vector<float> Sum() const {
    std::vector<float> x(left.size());
    for (size_t i = 0; i < x.size(); ++i) x[i] = left[i] + right[i];
    return x;
  }
};

// Flush-to-zero and denormals-are-zero, as on the audio thread: decaying resonators would
// otherwise crawl through denormal arithmetic.
inline void FlushDenormals() {
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

// A voice on the heap (it holds about 200 KB of delay memory), initialised with the shared random
// source reseeded, FM at its centre (no transposition) and the given model and polyphony.
class VoiceRig {
 public:
  explicit VoiceRig(int model = 0, int polyphony = 1, float sample_rate = 48000.0f) : rate_(sample_rate) {
    FlushDenormals();
    dsp::Random::Seed(dsp::Random::kInitialState);
    voice_->Init(sample_rate);
    voice_->SetFM(0.5f);
    voice_->SetModel(model);
    voice_->SetPolyphony(polyphony);
  }

  TolvaneVoice& voice() { return *voice_; }
  float rate() const { return rate_; }
  size_t Frames(double seconds) const { return static_cast<size_t>(seconds * rate_); }

  // Renders `frames` frames in blocks of `block` (the plug-in's 64 by default); `in`, when given,
  // is read from its start and must be at least `frames` long.
  Stereo Render(size_t frames, const std::vector<float>* in = nullptr, size_t block = 64) {
    Stereo o{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t i = 0; i < frames; i += block) {
      const size_t n = std::min(block, frames - i);
      voice_->Render(in != nullptr ? in->data() + i : nullptr, o.left.data() + i, o.right.data() + i, n);
    }
    return o;
  }
  Stereo RenderSeconds(double seconds, const std::vector<float>* in = nullptr) { return Render(Frames(seconds), in); }

 private:
  std::unique_ptr<TolvaneVoice> voice_ = std::make_unique<TolvaneVoice>();
  float rate_;
};

// Uniform white noise in [-amplitude, amplitude) from a private generator.
inline std::vector<float> Noise(size_t frames, float amplitude, uint32_t seed = 1) {
  std::vector<float> x(frames);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
  }
  return x;
}

inline std::vector<float> Slice(const std::vector<float>& x, size_t begin, size_t end) {
  return std::vector<float>(x.begin() + static_cast<long>(begin), x.begin() + static_cast<long>(end));
}

}  // namespace Tolvane::test
