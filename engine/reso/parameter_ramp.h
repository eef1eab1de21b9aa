#pragma once

namespace reso {

// Moves a value linearly from the previous chunk's target to the new one over a chunk of n samples.
// Each Next() first adds the increment, so the chunk's last sample lands on the target (up to
// rounding); the target itself then becomes the stored value for the next chunk.
class ParameterRamp {
 public:
  ParameterRamp(float& stored, float target, int n)
      : stored_(stored),
        value_(stored),
        target_(target),
        increment_(n > 0 ? (target - stored) / static_cast<float>(n) : 0.0f) {
    if (n <= 0) value_ = target;
  }
  ~ParameterRamp() { stored_ = target_; }

  ParameterRamp(const ParameterRamp&) = delete;
  ParameterRamp& operator=(const ParameterRamp&) = delete;

  float Next() {
    value_ += increment_;
    return value_;
  }

  float value() const { return value_; }
  // Step per Next(). When it is 0 the value holds still: every Next() returns what the first one
  // returned.
  float increment() const { return increment_; }

 private:
  float& stored_;
  float value_;
  float target_;
  float increment_;
};

}  // namespace reso
