#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/base/rest_gate.h"
#include "engine/effects/delay/double_lanes.h"
#include "engine/effects/delay/fast_tanh.h"

namespace BK {

// Bounds the feedback path without colouring it at ordinary levels: the identity up to a magnitude
// of `knee`, then a tanh knee toward twice that, which bounds it. A loop gain above one (feedback
// gain above 0.5 with the pass band gain of 2) still makes the echoes grow, but they settle at this
// limit instead of growing without bound. The channel places the knee by its loop gain
// (UpdateFeedbackKnee): at full scale where the echoes decay fast, lower where they pile up or grow.
inline double SoftLimitFeedback(double x, double knee) {
  const double magnitude = std::fabs(x);
  if (magnitude <= knee) return x;
  return std::copysign(knee + knee * FastTanh((magnitude - knee) / knee), x);
}

// Filters, gain and saturation of one signal path of the stereo delay.
//
// The tone filter pass is a low-pass followed by a high-pass, each a trapezoidal (zero-delay
// feedback) state-variable filter: g = tan(pi fc / fs), k = 1 / (2 resonance + 0.5). With the
// resonance of 0 (k = 2, two coincident real poles) each filter is 6 dB down at its corner, and
// the low-pass output is scaled by k before the high-pass, so the pass band gain of the whole
// pass is 2. The feedback path and the output path run the same pass with their own states; where
// both paths take the same values (every routing mode but "PingPong"), those states stay equal and
// FeedbackAndOutput runs the pass once for both. The per-frame stages are inline here, so that
// the router's frame code holds them.
//
// Audio thread only, except Init (set-up, audio stopped); the router publishes new settings to it.
struct DelayChannel {
  struct Coefficients {
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 2.0;
  };
  struct FilterState {
    double ic1 = 0.0;
    double ic2 = 0.0;
  };

  double sampleRate = 48000.0;
  bool filtersOn = false;
  double feedbackGain = 0.3;
  double saturation = 0.0;  // 0..1
  double lowPassHz = 20000.0;
  double highPassHz = 20.0;
  double resonance = 0.0;
  Coefficients lowPass;
  Coefficients highPass;
  FilterState feedbackLowPass;
  FilterState feedbackHighPass;
  FilterState outputLowPass;
  FilterState outputHighPass;  // the four states change only through the stages and ClearStates
  double feedbackKnee = 1.0;   // where the feedback's soft limit sets in; see UpdateFeedbackKnee

  // Takes the sample rate (at least 1 Hz), recomputes both coefficient sets, clears the states.
  void Init(double rate);
  // Recomputes both coefficient sets from the stored frequencies, resonance and sample rate.
  void UpdateCoefficients();
  // Derives feedbackKnee from the loop gain: the feedback gain times the tone pass's gain. Called
  // by Init and UpdateCoefficients; after a change of feedbackGain or filtersOn, call it again.
  void UpdateFeedbackKnee();
  void ClearStates();
  // With denormals flushed, a filter's states can circle just above the smallest normal double for
  // good (the trapezoidal update ic = 2 v - ic reflects a state once v flushes to zero). States
  // below BK::kStateFloor are let go once the lines hold only zeros (ModeRouter::SettleIfSilent).
  bool StatesBelowFloor() const {
    constexpr double kFloor = kStateFloor;
    bool below = true;
    for (const FilterState* s : {&feedbackLowPass, &feedbackHighPass, &outputLowPass, &outputHighPass})
      below = below && std::fabs(s->ic1) < kFloor && std::fabs(s->ic2) < kFloor;
    return below;
  }

  // Feedback stage: the tone pass on the feedback-path states, times feedbackGain, through the
  // soft feedback limit. A non-finite product clears the four states and gives 0.
  double Feedback(double x) {
    statesInStep = false;
    const double y = TonePass(x, feedbackLowPass, feedbackHighPass) * feedbackGain;
    if (!std::isfinite(y)) {
      ClearStates();
      return 0.0;
    }
    return SoftLimitFeedback(y, feedbackKnee);
  }

  // Output stage: the tone pass on the output-path states, then the saturation drive. A non-finite
  // result clears the four states and gives 0.
  double Output(double x) {
    statesInStep = false;
    return Drive(TonePass(x, outputLowPass, outputHighPass));
  }

  struct Stages {
    double feedback = 0.0;
    double output = 0.0;
  };

  // Both stages on the same value, exactly as Feedback(x) followed by Output(x). While the two
  // paths' states are equal (they start equal, and stay so as long as both paths always see the
  // same values), both tone passes would compute the same bits, so the pass runs once and the
  // output path takes over the feedback path's new states.
  Stages FeedbackAndOutput(double x) {
    if (!statesInStep) {
      const double feedback = Feedback(x);
      return Stages{feedback, Output(x)};
    }
    // The pass on copies, whose new values are then stored into both paths from registers.
    FilterState low = feedbackLowPass;
    FilterState high = feedbackHighPass;
    const double y = TonePass(x, low, high);
    StoreStates(low, high);
    const double feedback = y * feedbackGain;
    if (!std::isfinite(feedback)) {
      // Cleared by the feedback stage: the output pass starts again from zero states.
      ClearStates();
      return Stages{0.0, Output(x)};
    }
    return Stages{SoftLimitFeedback(feedback, feedbackKnee), Drive(y)};
  }

  // FeedbackAndOutput of channel a on xa and of channel b on xb, both tone passes side by side in
  // one pair of lanes: the same bits as the two calls. Only for two channels with equal settings
  // (SameSettings) whose paths are in step; false, with nothing changed, when that does not hold
  // or a stage would not be finite (the caller then makes the two calls, which handle it).
  static bool FeedbackAndOutputPair(DelayChannel& a, DelayChannel& b, DoublePair x, Stages& outA, Stages& outB) {
    if (!a.statesInStep || !b.statesInStep) return false;
    DoublePair lowIc1 = {a.feedbackLowPass.ic1, b.feedbackLowPass.ic1};
    DoublePair lowIc2 = {a.feedbackLowPass.ic2, b.feedbackLowPass.ic2};
    DoublePair highIc1 = {a.feedbackHighPass.ic1, b.feedbackHighPass.ic1};
    DoublePair highIc2 = {a.feedbackHighPass.ic2, b.feedbackHighPass.ic2};
    DoublePair y = x;
    if (a.filtersOn) y = ToneStep(x, a.lowPass, a.highPass, lowIc1, lowIc2, highIc1, highIc2);
    const DoublePair feedback = y * a.feedbackGain;
    DoublePair output = y;
    if (a.saturation > kMinSaturation) output = FastTanh(y * (1.0 + kSaturationDrive * a.saturation));
    for (int lane = 0; lane < 2; ++lane) {
      if (!std::isfinite(feedback[lane]) || !std::isfinite(output[lane])) return false;
    }
    outA = Stages{SoftLimitFeedback(feedback[0], a.feedbackKnee), output[0]};
    outB = Stages{SoftLimitFeedback(feedback[1], a.feedbackKnee), output[1]};
    if (a.filtersOn) {
      a.StoreStates(FilterState{lowIc1[0], lowIc2[0]}, FilterState{highIc1[0], highIc2[0]});
      b.StoreStates(FilterState{lowIc1[1], lowIc2[1]}, FilterState{highIc1[1], highIc2[1]});
    }
    return true;
  }

  // Two channels with equal settings (SameSettings) whose paths are in step, run frame by frame
  // side by side with their filter states held in registers: each Step gives the bits of
  // FeedbackAndOutputPair, except that the drive of the output is left to Drive, so that its
  // divisions can run after the frames. Store puts the states back into the channels; between a
  // Store and the next Load the channels may run alone.
  class PairLanes {
   public:
    PairLanes(DelayChannel& a, DelayChannel& b)
        : a_(a),
          b_(b),
          lp_(a.lowPass),
          hp_(a.highPass),
          filtersOn_(a.filtersOn),
          gain_(a.feedbackGain),
          knee_(a.feedbackKnee),
          drive_(a.saturation > kMinSaturation),
          driveGain_(1.0 + kSaturationDrive * a.saturation) {
      Load();
    }

    // The channels may run as a pair now (both paths in step).
    bool Ready() const { return ready_; }

    // Takes the channels' states again after they ran alone.
    void Load() {
      ready_ = a_.statesInStep && b_.statesInStep;
      lowIc1_ = DoublePair{a_.feedbackLowPass.ic1, b_.feedbackLowPass.ic1};
      lowIc2_ = DoublePair{a_.feedbackLowPass.ic2, b_.feedbackLowPass.ic2};
      highIc1_ = DoublePair{a_.feedbackHighPass.ic1, b_.feedbackHighPass.ic1};
      highIc2_ = DoublePair{a_.feedbackHighPass.ic2, b_.feedbackHighPass.ic2};
    }

    // One frame on the reads x (Ready only): the limited feedback and the undriven output y of
    // both channels. False, with nothing changed, where a stage would not be finite.
    __attribute__((always_inline)) bool Step(DoublePair x, DoublePair& feedback, DoublePair& y) {
      DoublePair nextLowIc1 = lowIc1_, nextLowIc2 = lowIc2_, nextHighIc1 = highIc1_, nextHighIc2 = highIc2_;
      y = x;
      if (filtersOn_) y = ToneStep(y, lp_, hp_, nextLowIc1, nextLowIc2, nextHighIc1, nextHighIc2);
      const DoublePair fb = y * gain_;
      // The output is finite wherever the feedback is: a finite y gives a finite drive (FastTanh
      // of an infinite argument is +-1), and an infinite or NaN y gives a non-finite feedback.
      if (!std::isfinite(fb[0]) || !std::isfinite(fb[1])) return false;
      feedback = DoublePair{SoftLimitFeedback(fb[0], knee_), SoftLimitFeedback(fb[1], knee_)};
      lowIc1_ = nextLowIc1;
      lowIc2_ = nextLowIc2;
      highIc1_ = nextHighIc1;
      highIc2_ = nextHighIc2;
      return true;
    }

    // Step over a chunk of frames in passes: Filter runs the tone pass, the one recurrence, frame
    // by frame; FeedbackFrames then the feedback stages of all frames at once, DriveFrames the
    // rest of the output stages. Between them they give Step's bits.

    // A coefficient set of the tone pass in both lanes.
    struct LaneCoefficients {
      DoublePair a1, a2, a3, k;
    };
    // The low-pass set, then the high-pass set, for Filter.
    void ToneLanes(LaneCoefficients tone[2]) const {
      tone[0] = LaneCoefficients{DoublePair{lp_.a1, lp_.a1}, DoublePair{lp_.a2, lp_.a2}, DoublePair{lp_.a3, lp_.a3},
                                 DoublePair{lp_.k, lp_.k}};
      tone[1] = LaneCoefficients{DoublePair{hp_.a1, hp_.a1}, DoublePair{hp_.a2, hp_.a2}, DoublePair{hp_.a3, hp_.a3},
                                 DoublePair{hp_.k, hp_.k}};
    }

    // The tone pass of both channels on the reads x of one frame (Ready only), with the sets of
    // ToneLanes: the undriven output y, the states moving on (as Step moves them where its
    // stages are finite).
    [[gnu::always_inline]] DoublePair Filter(DoublePair x, const LaneCoefficients tone[2]) {
      if (!filtersOn_) return x;
      return ToneStep(x, tone[0], tone[1], lowIc1_, lowIc2_, highIc1_, highIc2_);
    }

    // to[i] = input[i] plus the limited feedback of frame i, Filter's outputs y[i], lane 0 into
    // toA and lane 1 into toB; in vectors of type V, frames two at a time for a DoubleQuad. False
    // where a frame's feedback is not finite, where Step would have failed (the pair's states then
    // do not hold Step's, and the frames must run again from the channels' own).
    template <typename V>
    [[gnu::always_inline]] bool FeedbackFrames(const DoublePair* y, const DoublePair* input, int32_t n, double* toA,
                                               double* toB) const {
      LaneMask<V> notFinite = {};
      LaneMask<DoublePair> lastNotFinite = {};
      int32_t i = 0;
      if constexpr (kLanes<V> == 4) {
        for (; i + 2 <= n; i += 2) {
          V to;
          FeedbackLanes(&y[i][0], &input[i][0], to, notFinite);
          toA[i] = to[0];
          toB[i] = to[1];
          toA[i + 1] = to[2];
          toB[i + 1] = to[3];
        }
      }
      for (; i < n; ++i) {
        DoublePair to;
        FeedbackLanes(&y[i][0], &input[i][0], to, lastNotFinite);
        toA[i] = to[0];
        toB[i] = to[1];
      }
      return !AnyLane(notFinite) && !AnyLane(lastNotFinite);
    }

    // DriveInto in vectors of type V, into frames of two doubles {left, right}.
    template <typename V, typename Frame>
    [[gnu::always_inline]] void DriveFrames(const DoublePair* y, int32_t n, Frame* out, bool heard) const {
      static_assert(sizeof(Frame) == sizeof(DoublePair));
      int32_t i = 0;
      if constexpr (kLanes<V> == 4) {
        for (; i + 2 <= n; i += 2) {
          V driven;
          DriveLanes(&y[i][0], driven, heard);
          std::memcpy(static_cast<void*>(out + i), &driven, sizeof driven);
        }
      }
      for (; i < n; ++i) {
        DoublePair driven;
        DriveLanes(&y[i][0], driven, heard);
        std::memcpy(static_cast<void*>(out + i), &driven, sizeof driven);
      }
    }

    // The rest of the output stage on n outputs of Step; for an output not heard, only a bound of
    // it of the same sign, the value the saturation's curve would bend (|tanh(v)| <= |v|).
    void Drive(DoublePair* y, int32_t n, bool heard = true) const {
      if (!drive_) return;
      if (heard) {
        FastTanhScaled(y, n, driveGain_);
      } else {
        for (int32_t k = 0; k < n; ++k) y[k] = y[k] * driveGain_;
      }
    }

    // Drive of y[0..n) written as frames {left, right} to out[0..n), y left as it is: the same
    // bits as Drive and then the copy.
    template <typename Frame>
    void DriveInto(const DoublePair* y, int32_t n, Frame* out, bool heard = true) const {
      DriveFrames<DoublePair>(y, n, out, heard);
    }

    // Puts the states of the frames run back into the channels.
    void Store() {
      if (!ready_ || !filtersOn_) return;
      a_.StoreStates(FilterState{lowIc1_[0], lowIc2_[0]}, FilterState{highIc1_[0], highIc2_[0]});
      b_.StoreStates(FilterState{lowIc1_[1], lowIc2_[1]}, FilterState{highIc1_[1], highIc2_[1]});
    }

   private:
    // The feedback stage of Step on the lanes of outputs at y, plus the input lanes at input:
    // to = input + SoftLimitFeedback(y gain). Lanes whose feedback is not finite are marked in
    // notFinite.
    template <typename V>
    [[gnu::always_inline]] void FeedbackLanes(const double* y, const double* input, V& to,
                                              LaneMask<V>& notFinite) const {
      V feedback, magnitude;
      LoadLanes(feedback, y);
      LoadLanes(to, input);
      feedback *= gain_;
      LaneMask<V> finite;
      FiniteLanes(feedback, finite);
      notFinite |= ~finite;
      AbsLanes(feedback, magnitude);
      const LaneMask<V> beyond = magnitude > knee_;
      if (AnyLane(beyond)) {
        V bend, limited;
        FastTanhLanes((magnitude - knee_) / knee_, bend);
        // The bent magnitude is positive.
        CopySignLanes(knee_ + knee_ * bend, feedback, limited);
        feedback = beyond ? limited : feedback;
      }
      to += feedback;
    }

    // The rest of the output stage on the lanes of outputs at y (see Drive).
    template <typename V>
    [[gnu::always_inline]] void DriveLanes(const double* y, V& out, bool heard) const {
      LoadLanes(out, y);
      if (!drive_) return;
      out *= driveGain_;
      if (heard) FastTanhLanes(V(out), out);
    }

    DelayChannel& a_;
    DelayChannel& b_;
    const Coefficients lp_, hp_;
    const bool filtersOn_;
    const double gain_;
    const double knee_;
    const bool drive_;
    const double driveGain_;
    bool ready_ = false;
    DoublePair lowIc1_, lowIc2_, highIc1_, highIc2_;
  };

  // Output of channel a on the first lane and of channel b on the second, side by side: the same
  // bits as the two calls. False, with nothing changed, where a result would not be finite (the
  // caller then makes the two calls). Channels with equal settings only (SameSettings).
  static bool OutputPair(DelayChannel& a, DelayChannel& b, DoublePair x, DoublePair& out) {
    DoublePair lowIc1 = {a.outputLowPass.ic1, b.outputLowPass.ic1};
    DoublePair lowIc2 = {a.outputLowPass.ic2, b.outputLowPass.ic2};
    DoublePair highIc1 = {a.outputHighPass.ic1, b.outputHighPass.ic1};
    DoublePair highIc2 = {a.outputHighPass.ic2, b.outputHighPass.ic2};
    DoublePair y = x;
    if (a.filtersOn) y = ToneStep(x, a.lowPass, a.highPass, lowIc1, lowIc2, highIc1, highIc2);
    if (a.saturation > kMinSaturation) y = FastTanh(y * (1.0 + kSaturationDrive * a.saturation));
    if (!std::isfinite(y[0]) || !std::isfinite(y[1])) return false;
    if (a.filtersOn) {
      a.outputLowPass = FilterState{lowIc1[0], lowIc2[0]};
      a.outputHighPass = FilterState{highIc1[0], highIc2[0]};
      b.outputLowPass = FilterState{lowIc1[1], lowIc2[1]};
      b.outputHighPass = FilterState{highIc1[1], highIc2[1]};
    }
    a.statesInStep = false;
    b.statesInStep = false;
    out = y;
    return true;
  }

  // The settings that shape both stages are the same in both channels, so that they can run as a
  // pair.
  static bool SameSettings(const DelayChannel& a, const DelayChannel& b) {
    const auto same = [](const Coefficients& p, const Coefficients& q) {
      return p.a1 == q.a1 && p.a2 == q.a2 && p.a3 == q.a3 && p.k == q.k;
    };
    return a.filtersOn == b.filtersOn && a.feedbackGain == b.feedbackGain && a.feedbackKnee == b.feedbackKnee &&
           a.saturation == b.saturation && same(a.lowPass, b.lowPass) && same(a.highPass, b.highPass);
  }

 private:
  // Saturation below this leaves the output undriven.
  static constexpr double kMinSaturation = 0.001;
  // Drive at full saturation: tanh(x (1 + 15 s)), up to 24 dB into the curve.
  static constexpr double kSaturationDrive = 15.0;

  // True while the output-path states equal the feedback-path states bit for bit: set by
  // ClearStates, cleared by a stage that runs alone.
  bool statesInStep = true;

  // The rest of the output stage on the tone pass's value y.
  double Drive(double y) {
    if (saturation > kMinSaturation) y = FastTanh(y * (1.0 + kSaturationDrive * saturation));
    if (!std::isfinite(y)) {
      ClearStates();
      return 0.0;
    }
    return y;
  }

  // The new states of one step, into both paths (which stay in step).
  void StoreStates(const FilterState& low, const FilterState& high) {
    feedbackLowPass = low;
    feedbackHighPass = high;
    outputLowPass = low;
    outputHighPass = high;
  }

  // The tone pass on one pair of states: low-pass, the low-pass k, high-pass. States and
  // coefficients are read into locals first, so that storing the new states does not make the
  // compiler load the coefficients again.
  double TonePass(double x, FilterState& lowState, FilterState& highState) const {
    if (!filtersOn) return x;
    return ToneStep(x, lowPass, highPass, lowState.ic1, lowState.ic2, highState.ic1, highState.ic2);
  }

  // One step of the tone pass on x with the given states (updated in place), for one value or
  // each lane of a pair alike.
  template <typename T, typename C = Coefficients>
  static T ToneStep(T x, const C& lowSet, const C& highSet, T& lowIc1, T& lowIc2, T& highIc1, T& highIc2) {
    const C lp = lowSet;
    const C hp = highSet;
    // Low-pass: one trapezoidal state-variable step.
    T ic1 = lowIc1;
    T ic2 = lowIc2;
    T e = x - ic2;
    T band = lp.a1 * ic1 + lp.a2 * e;
    T low = ic2 + lp.a2 * ic1 + lp.a3 * e;
    lowIc1 = 2.0 * band - ic1;
    lowIc2 = 2.0 * low - ic2;
    const T u = low * lp.k;
    // High-pass: the same step on u, output u - k band - low.
    ic1 = highIc1;
    ic2 = highIc2;
    e = u - ic2;
    band = hp.a1 * ic1 + hp.a2 * e;
    low = ic2 + hp.a2 * ic1 + hp.a3 * e;
    highIc1 = 2.0 * band - ic1;
    highIc2 = 2.0 * low - ic2;
    return u - hp.k * band - low;
  }
};

}  // namespace BK
