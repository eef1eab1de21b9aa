#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effects/reverb/fdn/biquad.h"
#include "engine/effects/reverb/fdn/multi_delay.h"
#include "engine/effects/reverb/fxblock/config.h"
#include "engine/effects/reverb/fxblock/param.h"

namespace fdn {

// Eight-channel feedback delay network reverb.
//
// Signal path per frame: the stereo input is rotated into eight channels, smeared by two multi-tap
// diffusers (each followed by an 8x8 Hadamard mix) into the early signal, and fed into a loop of
// eight delays whose lengths are 2^(+-k/16) times the room length. Three loop reads are slowly
// detuned by up to 2 ms of modulated delay; the loop mixes its channels with a Householder
// reflection and damps them with a low and a high shelf whose gains are the loop gain raised to
// the damping exponents, so low and high frequencies die away faster than the middle. Early and
// loop signals pass two more diffusers, fold back to stereo and through the output high-pass and
// low-pass.
//
// The loop gain per room length g = 10^(-room / decay) (room and decay in seconds) makes the tail
// fall by 20 dB in mDecaySeconds.
class ReverbAlgo {
 public:
  using MultiDelay = fdn::MultiDelay;
  // Up to kSegment frames are worked through each stage of the network before the next stage
  // starts: channel by channel over the frames where the network allows it (the input rotation,
  // the diffusers and the Hadamard mixes), frame by frame only where a recursion demands it (the
  // loop's filters and the output filters).
  static constexpr int32_t kSegment = 128;
  using Param = fxblock::Param<double>;

  struct Rotation {
    float cosine;
    float sine;
  };

  void registerParams(std::vector<Param*>& list);
  // Main thread: takes the rate and sizes every delay ring for the longest room and detune.
  void configureEffect(fxblock::Config& config);
  void reset();
  // Silence in every ring and filter, keeping the detune phase.
  void clearSound();
  // While resting, a block only keeps the layout and the detune phase moving as running blocks
  // would, and writes silence: the owner rests a network that holds silence (clearSound).
  void setResting(bool on) { mResting = on; }
  bool resting() const { return mResting; }
  // Every ring slot and filter state lies below `level` (a ring cleared lately and not yet written
  // round counts as sound). Reads every ring: for occasional checks, not for every block.
  bool holdsOnlyBelow(float level) const;
  // Frames from an input to the last output it can reach without the loop going round again: the
  // longest ring of each multi-delay, added up.
  int64_t memoryFrames() const;
  void updateDelays(double roomSamples);
  // Designs the output filters and the loop shelves; skipped while its inputs (rate, the four
  // filter records' values and the loop gain) are bit for bit those of the last design.
  void updateFilters(double loopGain);
  // One block of n frames; `position` and `step` give the transition position of frame i as
  // position + i * step (step 0: no transition), `relayout` recomputes the delay layout.
  void process(const float* const* in, float* const* out, size_t n, double position, double step, bool relayout);

  Param mBase{120.0};  // the shell's base record; not used by the reverb
  Param mDryGain{1.0};
  Param mWetGain{0.5};
  Param mRoomMs{80.0};
  Param mDecaySeconds{1.0};         // time for the tail to fall by 20 dB
  Param mEarlyGain{1.5};            // applied times 0.35
  Param mDetuneRate{2.0};           // sqrt(room in s) * rate * 0.2 Hz
  Param mLowCutHz{80.0};            // output high-pass; loop low shelf at this + 100 Hz
  Param mHighCutHz{12000.0};        // output low-pass; loop high shelf at half of it
  Param mLowDampingExponent{1.5};   // low shelf gain = loop gain ^ this
  Param mHighDampingExponent{2.5};  // high shelf gain = loop gain ^ this

  double mSampleRate = 1.0;
  double mMaxRoomMs = 200.0;
  double mMaxDetuneMs = 2.0;
  double mDetunePhase = 0.0;  // 0..1
  double mMaxDetuneSamples = 0.0;

  Biquad mOutputHighPass[2];
  Biquad mOutputLowPass[2];
  Biquad mLowShelf[8];
  Biquad mHighShelf[8];

  // Stereo to eight channels: pairs of channels rotated by 0, 22.5, 45 and 67.5 degrees.
  Rotation mRotation[4] = {{1.0f, 0.0f}, {0.9238795f, 0.3826834f}, {0.7071068f, 0.7071068f}, {0.3826834f, 0.9238795f}};

  MultiDelay mDiffuserA{0.125};
  MultiDelay mDiffuserB{1.0};
  MultiDelay mOutputDiffuserA{0.5};
  MultiDelay mOutputDiffuserB{0.25};
  MultiDelay mLoop{1.0};
  MultiDelay mEarlyDiffuser{0.25};

  // Fixed seeds of the diffusers' random layouts.
  static constexpr uint32_t kDiffuserASeed = 1842388709u;
  static constexpr uint32_t kDiffuserBSeed = 2271695781u;
  static constexpr uint32_t kOutputDiffuserASeed = 1500831556u;
  static constexpr uint32_t kOutputDiffuserBSeed = 2363226086u;
  static constexpr uint32_t kEarlyDiffuserSeed = 199090545u;
  // Loop lengths relative to the room: 2^(+-1/16), 2^(+-3/16), 2^(+-5/16), 2^(+-7/16), spread
  // evenly in log so that no two loop lengths share a simple ratio.
  static constexpr double kLoopRatios[8] = {1.0442737824274138, 0.9576032806985737, 1.1387886347566916,
                                            0.8781260801866497, 1.241857812073484,  0.8052451659746271,
                                            1.3542555469368927, 0.7384130729697497};

 private:
  // Loop gain per room length and input scale for one room and decay time (four pow calls),
  // remembered for the last pair asked for.
  struct LoopSettings {
    std::array<double, 2> key{};  // room in ms, decay in s
    bool valid = false;
    double gain = 0.0;
    double scale = 0.0;
  };
  static const LoopSettings& Remember(LoopSettings& memo, double roomMs, double decaySeconds);

  bool mResting = false;
  // Detune phase increment per frame: sqrt(room in s) * rate * 0.2 Hz.
  double detuneIncrement() const;

  LoopSettings mLoopFrom, mLoopTo;
  std::array<double, 6> mFilterDesignKey{};
  bool mFilterDesignValid = false;

  // The settings of one block: from/to pairs of the gliding settings (dry and wet gain, loop gain,
  // input scale, early gain), the detune phase increment per frame and the transition position of
  // the first frame and its step per frame.
  struct Glide {
    float from;
    float to;
  };
  struct BlockSettings {
    Glide dry, wet, loop, scale, early;
    double detuneIncrement;
    double position;
    double step;
  };

  static constexpr int kChannels = MultiDelay::kChannels;
  static constexpr int kDetuned = 3;  // loop channels 0..2 are read at detuned, fractional delays
  static constexpr int kTaps = 8;     // of the interpolator
  // The stages' working rows, about 54 KB.
  struct alignas(32) Segment {
    float x[kSegment];  // transition position of every frame
    float scale[kSegment], loop[kSegment], early[kSegment], dry[kSegment], wet[kSegment];
    float early8[kChannels][kSegment];     // the early signal b
    float work[kChannels][kSegment];       // the channels on their way through a stage
    float previous[kSegment];              // a crossfaded read at the previous offset
    float views[kChannels][kSegment];      // a diffuser's output where its ring cannot show it whole
    float loopReads[kChannels][kSegment];  // the loop's reads, then what it feeds back
    float damped[kChannels][kSegment];     // the loop's channels after its filters
    float left[kSegment], right[kSegment];
    // The detuned loop reads of channels 0..2 at the current and the previous offsets: per frame
    // the whole delay and the interpolator's eight tap weights.
    struct DetunedReads {
      int32_t whole[kDetuned][kSegment];
      float weights[kDetuned][kTaps][kSegment];
    };
    DetunedReads current, previousLayout;
    float cosine[kSegment], sine[kSegment];  // of the detune phase
  };
  Segment mSegment{};

  // The segment's stages, built once for any x86-64 and once for AVX2 (picked by
  // BK::ActiveVectorWidth); the two give the same bits.
  void processSegmentWide(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t first,
                          int32_t n, const BlockSettings& settings, double& phase);
  void processSegmentPlain(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t first,
                           int32_t n, const BlockSettings& settings, double& phase);
  void processSegment(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t first,
                      int32_t n, const BlockSettings& settings, double& phase);
  void diffuse(MultiDelay& delay, const float (*from)[kSegment], int32_t n, bool crossfade, const float** read);
  void runLoop(int32_t n, bool crossfade);
  void planDetunedReads(int32_t n, const BlockSettings& settings, double& phase, bool crossfade);
  void readDetuned(const Segment::DetunedReads& plan, int c, int32_t begin, int32_t end, float* to) const;
};

}  // namespace fdn
