/*
 * Validates, then applies, a parameter state stored as consecutive doubles. The check makes the
 * same reads as the apply loop, so one non-finite value refuses the chunk before any parameter
 * changes.
 */
#include "plugin/presets/state_chunk.h"

#include <cmath>

namespace brackwell::presets {

bool CheckStateChunk(const frame::ByteChunk& chunk, int startPos, int nParams) {
  if (nParams <= 0 || startPos < 0) return true;
  int pos = startPos;
  for (int i = 0; i < nParams; ++i) {
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    // Get returns a negative position when the chunk runs out, and the check then passes on the
    // values it read.
    if (pos < 0) break;
    if (!std::isfinite(value)) return false;
  }
  return true;
}

int ApplyStateChunk(frame::EditorDelegate& params, const frame::ByteChunk& chunk, int startPos) {
  const int nParams = params.NParams();
  if (nParams <= 0 || startPos < 0) return startPos;
  if (!CheckStateChunk(chunk, startPos, nParams)) return -1;
  int pos = startPos;
  for (int i = 0; i < nParams; ++i) {
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    if (pos < 0) break;
    params.GetParam(i)->Set(value);  // snap when stepped, clamp, atomic store
  }
  return pos;
}

}  // namespace brackwell::presets
