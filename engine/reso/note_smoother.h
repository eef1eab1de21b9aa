#pragma once

#include <cstddef>
#include <utility>

#include "engine/reso/fixed_delay_line.h"

namespace reso {

// Chunk-rate pitch tracker of the engine parts. It turns the incoming note (semitones, one value
// per 24-frame chunk) into two smoothed notes:
//  - `note`: follows the median of the last four raw notes through a one-pole whose coefficient
//    starts fast (1 ms) after every reset and glides towards the slow coefficient, so a small
//    wobble is filtered out while a glide is followed closely;
//  - `stable note`: a slower one-pole on `note` whose coefficient glides down to 50 ms.
// The stable note is also kept for 8 chunks, so that a strum can hand the voice it leaves the
// pitch it had before the new note started to move in.
// A jump of more than 0.4 semitones, or a strum, resets both to the new note at once.
//
// Coefficients are per chunk: 1 / (t x 2000) for a time constant t at 2000 chunks per second.
class NoteSmoother {
 public:
  static constexpr float kFastCoefficient = 0.5f;  // 1 ms
  static constexpr float kLagCoefficient = 0.01f;  // 50 ms: rate of both glides, and the stable target
  static constexpr float kJumpThreshold = 0.4f;    // semitones
  static constexpr size_t kStableDelay = 8;        // chunks
  static constexpr float kStartNote = 69.0f;       // A4

  // slow_coefficient: the stable coefficient after a reset and the target of the note's
  // coefficient (0.05, 10 ms, for the resonator part; 0.1, 5 ms, for the string synth).
  void Init(float slow_coefficient) {
    slow_coefficient_ = slow_coefficient;
    for (float& h : history_) h = kStartNote;
    note_ = kStartNote;
    stable_note_ = kStartNote;
    stable_history_.Init();
    stable_history_.set_delay(kStableDelay);
    coefficient_ = kFastCoefficient;
    stable_coefficient_ = slow_coefficient;
  }

  // Tracks one chunk's raw note; returns the smoothed note.
  float Process(float note, bool strum) {
    float difference = note - note_;
    if (difference < 0.0f) difference = -difference;
    if (difference > kJumpThreshold || strum) {
      note_ = stable_note_ = note;
      coefficient_ = kFastCoefficient;
      stable_coefficient_ = slow_coefficient_;
      for (float& h : history_) h = note;
      return note_;
    }
    history_[0] = history_[1];
    history_[1] = history_[2];
    history_[2] = history_[3];
    history_[3] = note;
    note_ += coefficient_ * (MedianOfFour() - note_);
    stable_note_ += stable_coefficient_ * (note_ - stable_note_);
    coefficient_ += kLagCoefficient * (slow_coefficient_ - coefficient_);
    stable_coefficient_ += kLagCoefficient * (kLagCoefficient - stable_coefficient_);
    stable_history_.Write(stable_note_);
    return note_;
  }

  float note() const { return note_; }
  float stable_note() const { return stable_note_; }
  // The stable note of kStableDelay chunks ago (chunks that reset the smoother write nothing).
  float delayed_stable_note() const { return stable_history_.Read(); }

 private:
  // Mean of the two middle values of the last four notes.
  float MedianOfFour() const {
    float a = history_[0], b = history_[1], c = history_[2], d = history_[3];
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    // Now min = min(a, c) and max = max(b, d); the middle two are the other two.
    const float low = a < c ? c : a;   // the larger of the two minima
    const float high = b < d ? b : d;  // the smaller of the two maxima
    return 0.5f * (low + high);
  }

  float history_[4] = {kStartNote, kStartNote, kStartNote, kStartNote};
  float note_ = kStartNote;
  float stable_note_ = kStartNote;
  FixedDelayLine<float, 16> stable_history_;
  float coefficient_ = kFastCoefficient;
  float stable_coefficient_ = 0.05f;
  float slow_coefficient_ = 0.05f;
};

}  // namespace reso
