#pragma once

#include <cstdint>

#include "engine/effects/delay/delay_channel.h"
#include "engine/effects/delay/delay_frame.h"
#include "engine/effects/delay/delay_input_compressor.h"
#include "engine/effects/delay/delay_line.h"
#include "engine/effects/delay/double_pair.h"

namespace BK {

// The frames of one "Dual" chunk once the two lines are read: the input compressor on the dry
// input, channels 1 and 2 as a pair on the reads, what the lines take and the wet output.
struct DualChunkFrames {
  static constexpr int32_t kMaxFrames = 64;
  const double* left;       // dry input, n frames
  const double* right;
  const DoublePair* reads;  // {line 1, line 2} of each frame
  int32_t n;                // 1..kMaxFrames
  bool heard;               // see ModeRouter::ProcessBlock
  double* writeLeft;        // what lines 1 and 2 take, n frames
  double* writeRight;
  DelayFrame* out;          // the wet output, n frames
  DelayLine* lineLeft;      // lines 1 and 2
  DelayLine* lineRight;
};

// Runs the frames with the bits the router's frames give one by one (the compressor's Process,
// then both channels' FeedbackAndOutput as a pair, then the writes of both lines), in passes over
// the chunk: the two recurrences
// (the compressor's envelope, the channels' tone passes) side by side frame by frame, then
// everything else over all frames at once, in the widest vectors the machine runs
// (ActiveVectorWidth). False, with nothing changed, where that does not hold: channels not in step,
// a compressor level or a feedback that is not finite.
bool RunDualChunkFrames(InputCompressor& compressor, DelayChannel& a, DelayChannel& b, const DualChunkFrames& frames);

}  // namespace BK
