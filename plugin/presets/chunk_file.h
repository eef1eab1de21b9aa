#pragma once

#include <array>
#include <chrono>
#include <string>

#include "frame/byte_chunk.h"

namespace brackwell::presets {

// A chunk file carries one byte chunk on disk:
//
//   offset 0  4 bytes  magic, four ASCII bytes ("TLVP" for this instrument's preset files)
//   offset 4  4 bytes  int32, little-endian: length N of the chunk, 1 <= N <= the reader's limit
//   offset 8  N bytes  the chunk
//
// Bytes after the chunk are ignored by the reader.

inline constexpr std::array<char, 4> kPresetFileMagic = {'T', 'L', 'V', 'P'};
inline constexpr const char* kPresetFileExtension = ".tlvp";
// Largest chunk a preset file may declare: 10 MiB, far above the 832-byte state.
inline constexpr int kMaxPresetChunkSize = 10 * 1024 * 1024;
inline constexpr int kChunkFileHeaderSize = 8;

// Reads the chunk file at path into chunk. Only a regular file whose magic matches and whose
// declared length N (0 < N <= maxSize) is present in full is accepted; chunk then holds exactly
// the N bytes. Any other file (missing, unreadable, not a regular file, wrong magic, bad length,
// short) returns false and leaves chunk untouched; why, when given, then says in a few words what
// is wrong with it, for a message to the user ("the file is missing", "it is not a preset file",
// ...). Main thread: it allocates and reads the file.
bool ReadChunkFile(const char* path, std::array<char, 4> magic, frame::ByteChunk& chunk, int maxSize,
                   std::string* why = nullptr);

// Writes magic, length and the chunk's bytes to path. The bytes go to a new file beside path that
// is flushed to the disk and then replaces path in one rename, so a failed or interrupted write
// never leaves a truncated file behind nor destroys the old one, and no temporary file outlives
// the call. False when the file could not be written (missing folder, no permission, full disk,
// a path that names a folder).
bool WriteChunkFile(const char* path, const frame::ByteChunk& chunk, std::array<char, 4> magic);

// Copies the chunk and the path and writes the file on a detached thread, so the caller may change
// or release its chunk at once. True once the write has been started; false only when the copy or
// the thread could not be made. Write errors are not reported: a caller that needs to know uses
// WriteChunkFile. At the process's normal exit, writes still in flight are waited for (bounded by
// kChunkFileWriteWait).
bool WriteChunkFileAsync(const char* path, const frame::ByteChunk& chunk, std::array<char, 4> magic);

// Writes started by WriteChunkFileAsync that have not finished yet (with their copies released).
int ChunkFileWritesInFlight();

// How long an owner that is going away waits for writes in flight: far longer than a preset file
// takes on any working disk, short enough that a hung network folder cannot hang the program.
inline constexpr std::chrono::milliseconds kChunkFileWriteWait{2000};

// Waits until no write started by WriteChunkFileAsync is in flight, at most for limit; true when
// none is left.
bool WaitForChunkFileWrites(std::chrono::milliseconds limit = kChunkFileWriteWait);

}  // namespace brackwell::presets
