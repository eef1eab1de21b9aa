#pragma once

#include <utility>

namespace reso {

// Chunk-rate pitch tracker of the engine parts. It turns the incoming note (semitones, one value
// per 24-frame chunk) into a smoothed note that follows the median of the last four raw notes
// through a one-pole whose coefficient starts fast (1 ms) after every reset and glides towards
// the slow coefficient, so a small wobble is filtered out while a glide is followed closely.
// A jump of more than 0.4 semitones, or a strum, resets it to the new note at once.
//
// Coefficients are per chunk: 1 / (t x 2000) for a time constant t at 2000 chunks per second.
class NoteSmoother {
 public:
  static constexpr float kFastCoefficient = 0.5f;  // 1 ms
  static constexpr float kLagCoefficient = 0.01f;  // 50 ms: rate of the coefficient's glide
  static constexpr float kJumpThreshold = 0.4f;    // semitones
  static constexpr float kStartNote = 69.0f;       // A4

  // slow_coefficient: the target of the coefficient's glide (0.05, 10 ms, for the resonator part;
  // 0.1, 5 ms, for the string synth).
  void Init(float slow_coefficient) {
    slow_coefficient_ = slow_coefficient;
    for (float& h : history_) h = kStartNote;
    note_ = kStartNote;
    coefficient_ = kFastCoefficient;
  }

  // Tracks one chunk's raw note; returns the smoothed note.
  float Process(float note, bool strum) {
    float difference = note - note_;
    if (difference < 0.0f) difference = -difference;
    if (difference > kJumpThreshold || strum) {
      note_ = note;
      coefficient_ = kFastCoefficient;
      for (float& h : history_) h = note;
      return note_;
    }
    history_[0] = history_[1];
    history_[1] = history_[2];
    history_[2] = history_[3];
    history_[3] = note;
    note_ += coefficient_ * (MedianOfFour() - note_);
    coefficient_ += kLagCoefficient * (slow_coefficient_ - coefficient_);
    return note_;
  }

  float note() const { return note_; }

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
  float coefficient_ = kFastCoefficient;
  float slow_coefficient_ = 0.05f;
};

}  // namespace reso
