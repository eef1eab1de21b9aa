#include "engine/effects/delay/delay_mode_router.h"

#include "engine/effects/delay/delay_dual_frames.h"

#include <numbers>
#include <cmath>

namespace BK {

namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;
// The shortest delay read, samples: the cubic read reaches one sample beyond the position.
double AtLeastTwo(double delay) { return delay >= 2.0 ? delay : 2.0; }

// The stages of two channels on a pair of reads: side by side where the pair allows it, else one
// after the other.
__attribute__((always_inline)) inline void StagesOfPair(DelayChannel& a, DelayChannel& b, DoublePair x,
                                                        DelayChannel::Stages& outA, DelayChannel::Stages& outB) {
  if (DelayChannel::FeedbackAndOutputPair(a, b, x, outA, outB)) return;
  outA = a.FeedbackAndOutput(x[0]);
  outB = b.FeedbackAndOutput(x[1]);
}

// Length of the loop switch's fade, seconds.
constexpr double kLoopRampSeconds = 0.005;
// Longest line ever allocated, samples: far beyond any real set-up, it only keeps a corrupt sample
// rate from asking for an absurd allocation.
constexpr double kMaxLineSamples = 1 << 27;

}  // namespace

void ModeRouter::init(double sampleRate, double maxSeconds) {
  if (!(sampleRate >= 1.0) || !std::isfinite(sampleRate)) sampleRate = 48000.0;
  mSampleRate = sampleRate;

  double samples = maxSeconds * sampleRate;
  if (!(samples >= 0.0)) samples = 0.0;
  if (samples > kMaxLineSamples) samples = kMaxLineSamples;
  const int32_t size = static_cast<int32_t>(samples) + 4;
  for (DelayLine* line : {&mLine1, &mLine2, &mLine3, &mLine4}) line->Resize(size);

  ApplyPending();
  for (DelayChannel* channel : {&mChannel1, &mChannel2, &mChannel3}) channel->Init(sampleRate);
  for (ModulationEngine* time : {&mTime1, &mTime2, &mTime3, &mTime4}) time->Init(sampleRate);
  mCompressor.Init(sampleRate);
  NotePairs();
}

void ModeRouter::NotePairs() {
  mChannels12Paired = DelayChannel::SameSettings(mChannel1, mChannel2);
  mChannels13Paired = DelayChannel::SameSettings(mChannel1, mChannel3);
}

void ModeRouter::reset() {
  ApplyPending();
  for (DelayLine* line : {&mLine1, &mLine2, &mLine3, &mLine4}) line->Clear();
  for (DelayChannel* channel : {&mChannel1, &mChannel2, &mChannel3}) channel->ClearStates();
  for (ModulationEngine* time : {&mTime1, &mTime2, &mTime3, &mTime4}) time->Reset();
  mCompressor.envelope = 0.0;
}

int32_t ModeRouter::ModeParts(DelayLine* lines[4], DelayChannel* channels[2]) {
  switch (mMode) {
    case kDual:
    case kPingPong:
      lines[0] = &mLine1, lines[1] = &mLine2;
      channels[0] = &mChannel1, channels[1] = &mChannel2;
      return 2;
    case kSingle:
      lines[0] = &mLine1, lines[1] = nullptr;
      channels[0] = &mChannel1, channels[1] = nullptr;
      return 1;
    case kCascade:
      lines[0] = &mLine1, lines[1] = &mLine2, lines[2] = &mLine3, lines[3] = &mLine4;
      channels[0] = &mChannel1, channels[1] = &mChannel3;
      return 4;
    default:
      channels[0] = channels[1] = nullptr;
      return 0;
  }
}

bool ModeRouter::SettleIfSilent() {
  DelayLine* lines[4];
  DelayChannel* channels[2];
  const int32_t count = ModeParts(lines, channels);
  bool silent = true;
  for (int32_t k = 0; k < count; ++k) silent = silent && lines[k]->HoldsOnlyZeros();
  for (const DelayChannel* channel : channels) silent = silent && (!channel || channel->StatesBelowFloor());
  if (!silent) return false;
  for (DelayChannel* channel : channels) {
    if (channel) channel->ClearStates();
  }
  return true;
}

void ModeRouter::Rest(int32_t n) {
  TakeSettings();
  for (ModulationEngine* time : {&mTime1, &mTime2, &mTime3, &mTime4}) {
    for (int32_t i = 0; i < n && !time->Still(); ++i) time->Step();
  }
  mCompressor.Rest(n);
  // A loop fade goes on as in the modes, one step per frame, so that input returns at its factor.
  if (mMode >= kDual && mMode <= kCascade) {
    for (int32_t i = 0; i < n && mLoopRamp; ++i) LoopFactor();
  }
  // The lines the mode writes take their zeros: where a read falls depends on the write position.
  DelayLine* lines[4];
  DelayChannel* channels[2];
  const int32_t count = ModeParts(lines, channels);
  for (int32_t k = 0; k < count; ++k) lines[k]->WriteZeros(n);
}

void ModeRouter::Publish(uint32_t bits) { mPublished.changed.fetch_or(bits, std::memory_order_release); }

void ModeRouter::setLPFreq(double hz) {
  mPublished.lowPassHz = hz < 0.0 ? 0.0 : hz;
  Publish(Published::kFilters);
}

void ModeRouter::setHPFreq(double hz) {
  mPublished.highPassHz = hz < 0.0 ? 0.0 : hz;
  Publish(Published::kFilters);
}

void ModeRouter::SetLoop(bool on) {
  mPublished.loop = on;
  Publish(Published::kLoop);
}

void ModeRouter::SetMode(int32_t mode) {
  mPublished.mode = mode;
  Publish(Published::kMode);
}

void ModeRouter::SetFeedbackGain(double gain) {
  mPublished.feedbackGain = gain;
  Publish(Published::kChannelGains);
}

void ModeRouter::SetSaturation(double saturation) {
  mPublished.saturation = saturation;
  Publish(Published::kChannelGains);
}

void ModeRouter::SetFiltersOn(bool on) {
  mPublished.filtersOn = on;
  Publish(Published::kChannelGains);
}

void ModeRouter::SetTimeMode(int32_t mode) {
  mPublished.timeMode = mode;
  Publish(Published::kTimeMode);
}

void ModeRouter::SetTargets(const DelayTargets& targets) {
  mTime1.SetTarget(targets.left);
  mTime3.SetTarget(targets.left);
  mTime2.SetTarget(targets.right);
  mTime4.SetTarget(targets.right);
}

void ModeRouter::ApplyPending() {
  const uint32_t bits = mPublished.changed.exchange(0, std::memory_order_acquire);
  if (bits != 0) ApplySettings(bits);
}

void ModeRouter::ApplySettings(uint32_t bits) {
  DelayChannel* const channels[] = {&mChannel1, &mChannel2, &mChannel3};
  ModulationEngine* const times[] = {&mTime1, &mTime2, &mTime3, &mTime4};

  if (bits & Published::kMode) mMode = mPublished.mode;
  if (bits & Published::kChannelGains) {
    const double gain = mPublished.feedbackGain;
    const double saturation = mPublished.saturation;
    const bool filtersOn = mPublished.filtersOn;
    for (DelayChannel* channel : channels) {
      channel->feedbackGain = gain;
      channel->saturation = saturation;
      channel->filtersOn = filtersOn;
    }
  }
  if (bits & Published::kFilters) {
    const double lowPassHz = mPublished.lowPassHz;
    const double highPassHz = mPublished.highPassHz;
    // The three channels share one pair of corners: compute the sets once, then copy them.
    mChannel1.lowPassHz = lowPassHz;
    mChannel1.highPassHz = highPassHz;
    mChannel1.UpdateCoefficients();
    for (DelayChannel* channel : {&mChannel2, &mChannel3}) {
      channel->lowPassHz = lowPassHz;
      channel->highPassHz = highPassHz;
      if (channel->sampleRate == mChannel1.sampleRate && channel->resonance == mChannel1.resonance) {
        channel->lowPass = mChannel1.lowPass;
        channel->highPass = mChannel1.highPass;
      } else {
        channel->UpdateCoefficients();
      }
    }
  }
  if (bits & Published::kTimeMode) {
    const int32_t mode = mPublished.timeMode;
    for (ModulationEngine* time : times) time->mode = mode;
  }
  if (bits & Published::kLoop) {
    const bool on = mPublished.loop;
    if (on != mLoop) {
      mLoopRamp = true;
      mLoopRampPosition = 0;
      mLoopRampLength = static_cast<int32_t>(kLoopRampSeconds * mSampleRate);
    }
    mLoop = on;
  }
  if (bits & (Published::kChannelGains | Published::kFilters)) {
    for (DelayChannel* channel : channels) channel->UpdateFeedbackKnee();
    NotePairs();
  }
}

double ModeRouter::readDelay(const DelayLine& line, const ModulationEngine& time) const {
  if (!time.crossfading) return line.ReadCubic(AtLeastTwo(time.currentDelay));
  // Equal-power crossfade from the old read position to the new one.
  const double a = line.ReadCubic(AtLeastTwo(time.fromDelay));
  const double b = line.ReadCubic(AtLeastTwo(time.toDelay));
  const double angle = kHalfPi * time.crossfadePosition;
  return b * std::sin(angle) + a * std::cos(angle);
}

double ModeRouter::LoopFactor() {
  if (mLoopRamp) {
    ++mLoopRampPosition;
    double p = 1.0;
    if (mLoopRampLength > 0) {
      p = static_cast<double>(mLoopRampPosition) / static_cast<double>(mLoopRampLength);
      p = p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
    }
    if (p >= 1.0) mLoopRamp = false;
    return mLoop ? p : 1.0 - p;
  }
  return mLoop ? 1.0 : 0.0;
}

void ModeRouter::WriteLine(DelayLine& line, double v, double r, double loopFactor) {
  // At the ends the line takes v, or recirculates r unchanged, exactly.
  double w = v;
  if (loopFactor >= 1.0) {
    w = r;
  } else if (loopFactor > 0.0) {
    w = v + loopFactor * (r - v);
  }
  line.Write(w);
}

DelayFrame ModeRouter::process(double left, double right) {
  TakeSettings();
  if (mLine1.size <= 0) return DelayFrame{};  // not set up yet

  mCompressor.Process(left, right);
  mTime1.Step();
  mTime2.Step();
  mTime3.Step();
  mTime4.Step();

  switch (mMode) {
    case kDual:
      return processDual(left, right, LoopFactor());
    case kPingPong:
      return processPingPong(left, right, LoopFactor());
    case kSingle: {
      const double y = processSingle(left, LoopFactor());
      return DelayFrame{y, y};
    }
    case kCascade:
      return processCascade(left, right, LoopFactor());
    default:
      return DelayFrame{};
  }
}

void ModeRouter::ProcessBlock(const double* left, const double* right, DelayFrame* out, int32_t n, bool heard) {
  TakeSettings();
  for (int32_t start = 0; start < n; start += kChunkFrames) {
    const int32_t count = n - start < kChunkFrames ? n - start : kChunkFrames;
    if (ProcessDualChunk(left + start, right + start, out + start, count, heard)) continue;
    for (int32_t i = start; i < start + count; ++i) out[i] = process(left[i], right[i]);
  }
}

namespace {

// The follower stays between its delay and its target for the next frames; true when every read
// on the way, with its four taps, keeps clear of the `frames` elements written meanwhile.
bool ReadsClearOfWrites(const ModulationEngine& time, const DelayLine& line, int32_t frames) {
  constexpr double kMargin = 8.0;  // samples: the taps' reach and the glide's rounding
  const double low = std::fmin(time.currentDelay, time.targetDelay);
  const double high = std::fmax(time.currentDelay, time.targetDelay);
  return low >= frames + kMargin && high <= line.size - frames - kMargin;
}

}  // namespace

bool ModeRouter::ProcessDualChunk(const double* left, const double* right, DelayFrame* out, int32_t n, bool heard) {
  if (n <= 0 || mMode != kDual || !mChannels12Paired || mLoop || mLoopRamp || mTime1.crossfading ||
      mTime2.crossfading || mLine1.size <= 0 || !ReadsClearOfWrites(mTime1, mLine1, n) ||
      !ReadsClearOfWrites(mTime2, mLine2, n))
    return false;

  // Without a loop the loop factor is 0 throughout: each line takes its input plus feedback.
  DoublePair reads[kChunkFrames];
  double delayLeft[kChunkFrames], delayRight[kChunkFrames];
  if (mTime1.Still() && mTime2.Still() && mTime3.Still() && mTime4.Still()) {
    // Followers standing still need no steps.
    for (int32_t i = 0; i < n; ++i) delayLeft[i] = mTime1.currentDelay;
    for (int32_t i = 0; i < n; ++i) delayRight[i] = mTime2.currentDelay;
  } else {
    for (int32_t i = 0; i < n; ++i) {
      mTime1.Step();
      mTime2.Step();
      mTime3.Step();
      mTime4.Step();
      delayLeft[i] = mTime1.currentDelay;
      delayRight[i] = mTime2.currentDelay;
    }
  }
  // Both delays are far above 2 samples here.
  if (!DelayLine::ReadCubicPairRun(mLine1, delayLeft, mLine2, delayRight, n, reads)) {
    for (int32_t i = 0; i < n; ++i)
      reads[i] = DelayLine::ReadCubicPairAhead(mLine1, delayLeft[i], mLine2, delayRight[i], i);
  }
  double writeLeft[kChunkFrames], writeRight[kChunkFrames];
  // What the frames write is written after them: no read of the chunk reaches it.
  const DualChunkFrames frames = {left, right, reads, n, heard, writeLeft, writeRight, out, &mLine1, &mLine2};
  if (!RunDualChunkFrames(mCompressor, mChannel1, mChannel2, frames)) {
    DualFramesOneByOne(frames);
    mLine1.WriteRun(writeLeft, n);
    mLine2.WriteRun(writeRight, n);
  }
  return true;
}

void ModeRouter::DualFramesOneByOne(const DualChunkFrames& f) {
  // The compressor's envelope and the channels' filters, two independent recurrences, in one
  // loop so that they overlap.
  DelayChannel::PairLanes pair(mChannel1, mChannel2);
  DoublePair output[kChunkFrames];
  int32_t undriven = 0;  // output[undriven, i) still wait for the drive
  // A copy the compiler can hold in registers over the frames; its envelope goes back after them.
  InputCompressor compressor = mCompressor;
  for (int32_t i = 0; i < f.n; ++i) {
    double l = f.left[i], r = f.right[i];
    compressor.Process(l, r);
    DoublePair feedback;
    if (!pair.Ready() || !pair.Step(f.reads[i], feedback, output[i])) {
      // A frame the pair does not take runs through each channel alone.
      pair.Store();
      pair.Drive(output + undriven, i - undriven, f.heard);
      const DelayChannel::Stages a = mChannel1.FeedbackAndOutput(f.reads[i][0]);
      const DelayChannel::Stages b = mChannel2.FeedbackAndOutput(f.reads[i][1]);
      feedback = DoublePair{a.feedback, b.feedback};
      output[i] = DoublePair{a.output, b.output};
      undriven = i + 1;
      pair.Load();
    }
    f.writeLeft[i] = l + feedback[0];
    f.writeRight[i] = r + feedback[1];
  }
  mCompressor.envelope = compressor.envelope;
  pair.Store();
  for (int32_t i = 0; i < undriven; ++i) f.out[i] = DelayFrame{output[i][0], output[i][1]};
  pair.DriveInto(output + undriven, f.n - undriven, f.out + undriven, f.heard);
}

double ModeRouter::RunPath(DelayLine& line, const ModulationEngine& time, DelayChannel& path, double x,
                           double loopFactor) {
  const double r = readDelay(line, time);
  const DelayChannel::Stages stages = path.FeedbackAndOutput(r);
  WriteLine(line, stages.feedback + x, r, loopFactor);
  return stages.output;
}

double ModeRouter::processSingle(double x, double loopFactor) {
  return RunPath(mLine1, mTime1, mChannel1, x, loopFactor);
}

__attribute__((always_inline)) inline DelayFrame ModeRouter::RunPathPair(
    DelayLine& lineA, const ModulationEngine& timeA, DelayChannel& pathA, double xA, DelayLine& lineB,
    const ModulationEngine& timeB, DelayChannel& pathB, double xB, double loopFactor) {
  if (timeA.crossfading || timeB.crossfading) {
    const double a = RunPath(lineA, timeA, pathA, xA, loopFactor);
    return DelayFrame{a, RunPath(lineB, timeB, pathB, xB, loopFactor)};
  }
  const DoublePair r =
      DelayLine::ReadCubicPair(lineA, AtLeastTwo(timeA.currentDelay), lineB, AtLeastTwo(timeB.currentDelay));
  DelayChannel::Stages a, b;
  StagesOfPair(pathA, pathB, r, a, b);
  WriteLine(lineA, a.feedback + xA, r[0], loopFactor);
  WriteLine(lineB, b.feedback + xB, r[1], loopFactor);
  return DelayFrame{a.output, b.output};
}

DelayFrame ModeRouter::processDual(double left, double right, double loopFactor) {
  if (mChannels12Paired)
    return RunPathPair(mLine1, mTime1, mChannel1, left, mLine2, mTime2, mChannel2, right, loopFactor);
  const double l = RunPath(mLine1, mTime1, mChannel1, left, loopFactor);
  return DelayFrame{l, RunPath(mLine2, mTime2, mChannel2, right, loopFactor)};
}

DelayFrame ModeRouter::processPingPong(double left, double right, double loopFactor) {
  if (mChannels12Paired && !mTime1.crossfading && !mTime2.crossfading) {
    // Both reads, and the two output stages, side by side; the feedback stage runs alone.
    const DoublePair r =
        DelayLine::ReadCubicPair(mLine1, AtLeastTwo(mTime1.currentDelay), mLine2, AtLeastTwo(mTime2.currentDelay));
    WriteLine(mLine1, (left + right) * 0.5 + mChannel1.Feedback(r[1]), r[0], loopFactor);
    WriteLine(mLine2, r[0], r[1], loopFactor);
    DoublePair out;
    if (DelayChannel::OutputPair(mChannel1, mChannel2, r, out)) return DelayFrame{out[0], out[1]};
    const double l = mChannel1.Output(r[0]);
    return DelayFrame{l, mChannel2.Output(r[1])};
  }
  const double a = readDelay(mLine1, mTime1);
  const double b = readDelay(mLine2, mTime2);
  WriteLine(mLine1, (left + right) * 0.5 + mChannel1.Feedback(b), a, loopFactor);
  WriteLine(mLine2, a, b, loopFactor);
  return DelayFrame{mChannel1.Output(a), mChannel2.Output(b)};
}

DelayFrame ModeRouter::processCascade(double left, double right, double loopFactor) {
  if (mChannels13Paired && !mTime1.crossfading && !mTime2.crossfading && !mTime3.crossfading && !mTime4.crossfading) {
    // Both chains side by side: first stages (lines 1 and 3), second stages (lines 2 and 4), then
    // channels 1 and 3 as a pair; each line is still read before it is written.
    const DoublePair first =
        DelayLine::ReadCubicPair(mLine1, AtLeastTwo(mTime1.currentDelay), mLine3, AtLeastTwo(mTime3.currentDelay));
    const DoublePair second =
        DelayLine::ReadCubicPair(mLine2, AtLeastTwo(mTime2.currentDelay), mLine4, AtLeastTwo(mTime4.currentDelay));
    WriteLine(mLine2, first[0], second[0], loopFactor);
    WriteLine(mLine4, first[1], second[1], loopFactor);
    DelayChannel::Stages leftStages, rightStages;
    StagesOfPair(mChannel1, mChannel3, second, leftStages, rightStages);
    WriteLine(mLine1, leftStages.feedback + left, first[0], loopFactor);
    WriteLine(mLine3, rightStages.feedback + right, first[1], loopFactor);
    return DelayFrame{leftStages.output, rightStages.output};
  }
  const double a = readDelay(mLine1, mTime1);
  const double b = readDelay(mLine2, mTime2);
  WriteLine(mLine2, a, b, loopFactor);
  const DelayChannel::Stages leftStages = mChannel1.FeedbackAndOutput(b);
  WriteLine(mLine1, leftStages.feedback + left, a, loopFactor);
  const double c = readDelay(mLine3, mTime3);
  const double d = readDelay(mLine4, mTime4);
  WriteLine(mLine4, c, d, loopFactor);
  const DelayChannel::Stages rightStages = mChannel3.FeedbackAndOutput(d);
  WriteLine(mLine3, rightStages.feedback + right, c, loopFactor);
  return DelayFrame{leftStages.output, rightStages.output};
}

}  // namespace BK
