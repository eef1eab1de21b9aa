#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reso/fixed_delay_line.h"
#include "engine/reso/float_lanes.h"
#include "engine/reso/state_variable_filter.h"

namespace reso {

// Noise-burst exciter for the strings: a burst of white noise as long as the distance from the
// pluck point to the nut (position x the string's period), fed through a feedback comb tuned to
// that distance, so the burst has the comb spectrum that plucking at that point gives; a low-pass
// then sets its brightness.
class Plucker {
 public:
  // Longest chunk DrawBurst and Shape take.
  static constexpr size_t kMaxChunk = 24;

  void Init();

  // Starts a burst for a string of `frequency` (cycles per sample), low-passed at `cutoff` (cycles
  // per sample), plucked at `position` (0..1).
  void Trigger(float frequency, float cutoff, float position);

  // Writes n samples.
  void Process(float* out, size_t n);

  // Process in two steps, so that several pluckers can share the work of the second: DrawBurst
  // takes the chunk's noise from the shared random source (as Process would, at that point of the
  // sequence) and Shape runs it through the comb and the low-pass. DrawBurst returns false, and
  // draws nothing, once the burst has died away: the chunk is then silent and is not shaped.
  bool DrawBurst(float* noise, size_t n);
  // The burst has died away: DrawBurst draws nothing until the next trigger.
  bool DiedAway() const;
  void Shape(const float* noise, float* out, size_t n);

  // The Shape step of four pluckers on lanes, each lane with exactly the bits of Shape. A lane
  // without a plucker (a null pointer) gives zeros.
  class FourLanes;

 private:
  // Cells of the comb line.
  static constexpr uint32_t kCombSize = 256;
  using CombLine = FixedDelayLine<float, kCombSize>;

  StateVariableFilter filter_;
  CombLine comb_filter_;
  uint64_t remaining_samples_ = 0;
  float comb_filter_period_ = 0.0f;
  float comb_filter_gain_ = 0.0f;
  // Consecutive exact zeros written into the comb (saturating): once a whole line of them is in
  // and the filter has settled, the burst is over and Process writes zeros until the next
  // trigger.
  uint32_t zeros_written_ = 0;
};

class Plucker::FourLanes {
 public:
  explicit FourLanes(Plucker* const* pluckers);
  FourLanes(const FourLanes&) = delete;
  FourLanes& operator=(const FourLanes&) = delete;

  // Whether every lane has a plucker.
  bool EveryLane() const {
    return pluckers_[0] != nullptr && pluckers_[1] != nullptr && pluckers_[2] != nullptr && pluckers_[3] != nullptr;
  }

  // One sample of every lane's burst from one sample of every lane's noise. A lane without a
  // plucker runs a silent comb, whose reads give zeros and which takes zeros back; with
  // kSkipSilentLanes it skips that comb instead (the same bits: cheaper where lanes lack a plucker,
  // dearer where every lane has one).
  template <bool kSkipSilentLanes>
  [[gnu::always_inline]] Float4 Next(Float4 noise) {
    Float4 a = Broadcast(0.0f), b = Broadcast(0.0f);
    for (size_t l = 0; l < 4; ++l) {
      if (kSkipSilentLanes && pluckers_[l] == nullptr) continue;
      a[l] = combs_[l].Read(tap_[l]);
      b[l] = combs_[l].Read(tap_[l] + 1);
    }
    // The comb read of CombLine::ReadLinear and the comb sample, on lanes.
    const Float4 y = noise + gain_ * (a + (b - a) * fraction_);
    for (size_t l = 0; l < 4; ++l) {
      if (!kSkipSilentLanes || pluckers_[l] != nullptr) combs_[l].Write(y[l]);
    }
    const Int4 counted = zeros_ + 1;
    const Int4 saturated = counted < static_cast<int32_t>(kCombSize);
    zeros_ = ((counted & saturated) | (static_cast<int32_t>(kCombSize) & ~saturated)) & (y == 0.0f);
    Float4 bp, lp;
    StateVariableFilter::Step(y, g_, r_, h_, s1_, s2_, bp, lp);
    return lp;
  }

  // Hands each plucker its state back.
  void Commit();

 private:
  CombLine::Cursor CombOf(size_t lane);

  Plucker* pluckers_[4];
  // The comb of the lanes without a plucker: zeros in, zeros out.
  CombLine silent_comb_;
  CombLine::Cursor combs_[4];
  size_t tap_[4];
  Float4 fraction_, gain_;
  Float4 g_, r_, h_, s1_, s2_;
  Int4 zeros_;
};

}  // namespace reso
