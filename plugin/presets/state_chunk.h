#pragma once

#include "frame/byte_chunk.h"
#include "frame/editor_delegate.h"

namespace brackwell::presets {

// The state chunk is one 8-byte little-endian double per parameter, in index order, with no
// header. A chunk may be shorter (it then holds values for the first parameters only) or longer
// (the bytes after the last parameter's value are not part of the state and are ignored).

// Size in bytes of a full state of nParams parameters.
constexpr int StateChunkSize(int nParams) { return nParams > 0 ? nParams * 8 : 0; }

// The checks a state chunk must pass before it may change anything: every value that the
// parameter reader would take from startPos (one per parameter, as long as the chunk holds it in
// full) is finite. Trailing bytes past the last parameter are not values and are not checked.
// True also when there is nothing to read (no parameters, startPos negative or past the end).
bool CheckStateChunk(const frame::ByteChunk& chunk, int startPos, int nParams);

// Stores the chunk's values into the parameters without notifying anybody: for each parameter in
// index order one double from startPos, snapped to the step when the parameter is stepped,
// clamped to its range and stored atomically; reading stops at the first value the chunk does not
// hold in full, and the values before it stay applied. Returns the position after the last value
// read, -1 when the chunk ended early, or startPos when there was nothing to read (no parameters,
// startPos negative).
//
// A chunk that fails CheckStateChunk is refused whole: no parameter changes and the result is -1.
//
// Allocates nothing, takes no lock and touches no file, so the audio thread may apply a pending
// chunk with it; the caller then calls OnParamChange for every parameter itself.
int ApplyStateChunk(frame::EditorDelegate& params, const frame::ByteChunk& chunk, int startPos);

}  // namespace brackwell::presets
