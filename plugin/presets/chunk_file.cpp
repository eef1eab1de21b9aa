#include "plugin/presets/chunk_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brackwell::presets {

namespace {

std::atomic<int> gWritesInFlight{0};
std::atomic<unsigned> gTempCounter{0};

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : mFd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (mFd >= 0) ::close(mFd);
  }
  int Get() const { return mFd; }
  // Closes now; false when close reports an error (the last chance to learn of a failed write).
  bool Close() {
    const int fd = mFd;
    mFd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int mFd;
};

// Reads up to size bytes, retrying after signals; returns the number read (fewer at end of file
// or on an error).
size_t ReadFully(int fd, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool WriteFully(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size, std::array<char, 4> magic) {
  if (path.empty() || size > static_cast<size_t>(INT32_MAX)) return false;

  uint8_t header[kChunkFileHeaderSize];
  std::memcpy(header, magic.data(), 4);
  const auto length = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(length >> (8 * i));

  // A unique name beside the target: same folder, so the final rename cannot cross file systems.
  const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" +
                           std::to_string(gTempCounter.fetch_add(1, std::memory_order_relaxed));
  // Mode 0666 before the umask, as a plain create-or-truncate open would give.
  FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.Get() < 0) return false;
  // fsync: the rename must not publish a file whose bytes are not on the disk yet (and a full
  // disk may only tell here).
  const bool written = WriteFully(fd.Get(), header, sizeof(header)) &&
                       (size == 0 || WriteFully(fd.Get(), data, size)) && ::fsync(fd.Get()) == 0;
  if (!fd.Close() || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Registered at the first asynchronous write: the normal exit waits for the writes in flight, which
// would otherwise die with the process and leave their temporary files behind.
void WaitForWritesAtExit() { WaitForChunkFileWrites(kChunkFileWriteWait); }

}  // namespace

bool ReadChunkFile(const char* path, std::array<char, 4> magic, frame::ByteChunk& chunk, int maxSize,
                   std::string* why) {
  const auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (!path) return refuse("no file was named");
  // Non-blocking open, so that a FIFO in a preset folder cannot stall the caller; it is refused
  // below as not a regular file.
  FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) {
    const int error = errno;
    if (error == ENOENT) return refuse("the file is missing");
    if (error == EACCES || error == EPERM) return refuse("you have no permission to read it");
    return refuse(std::string("it cannot be opened (") + std::strerror(error) + ")");
  }
  struct stat status;
  if (::fstat(fd.Get(), &status) != 0) return refuse(std::string("it cannot be read (") + std::strerror(errno) + ")");
  if (S_ISDIR(status.st_mode)) return refuse("it is a folder, not a file");
  if (!S_ISREG(status.st_mode)) return refuse("it is not a regular file");

  char fileMagic[4];
  if (ReadFully(fd.Get(), fileMagic, 4) != 4 || std::memcmp(fileMagic, magic.data(), 4) != 0)
    return refuse("it is not a preset file");

  uint8_t lengthBytes[4];
  if (ReadFully(fd.Get(), lengthBytes, 4) != 4) return refuse("it is damaged: it ends inside its header");
  const uint32_t rawLength = static_cast<uint32_t>(lengthBytes[0]) | (static_cast<uint32_t>(lengthBytes[1]) << 8) |
                             (static_cast<uint32_t>(lengthBytes[2]) << 16) |
                             (static_cast<uint32_t>(lengthBytes[3]) << 24);
  const auto length = static_cast<int32_t>(rawLength);
  if (length <= 0 || length > maxSize) return refuse("it is damaged: its header gives an impossible length");
  // A file too short for its declared length is refused before anything is allocated for it.
  if (status.st_size < static_cast<off_t>(kChunkFileHeaderSize) + length)
    return refuse("it is damaged: it is shorter than its header says");

  frame::ByteChunk local;
  if (local.Resize(length) != length) return refuse("there is not enough memory to read it");
  if (ReadFully(fd.Get(), local.GetData(), static_cast<size_t>(length)) != static_cast<size_t>(length))
    return refuse("it could not be read to its end");

  chunk = std::move(local);
  return true;
}

bool WriteChunkFile(const char* path, const frame::ByteChunk& chunk, std::array<char, 4> magic) {
  if (!path) return false;
  return WriteBytes(path, chunk.GetData(), static_cast<size_t>(chunk.Size()), magic);
}

bool WriteChunkFileAsync(const char* path, const frame::ByteChunk& chunk, std::array<char, 4> magic) {
  if (!path) return false;
  std::vector<uint8_t> bytes;
  std::string target;
  try {
    const uint8_t* data = chunk.GetData();
    bytes.assign(data, data + chunk.Size());
    target = path;
  } catch (const std::bad_alloc&) {
    return false;
  }
  static const bool waitAtExit = std::atexit(WaitForWritesAtExit) == 0;
  (void)waitAtExit;
  gWritesInFlight.fetch_add(1, std::memory_order_relaxed);
  try {
    std::thread([bytes = std::move(bytes), target = std::move(target), magic]() mutable {
      {
        // Moved into locals so that the copies are released before the write counts as done.
        const std::vector<uint8_t> ownBytes = std::move(bytes);
        const std::string ownPath = std::move(target);
        WriteBytes(ownPath, ownBytes.data(), ownBytes.size(), magic);
      }
      gWritesInFlight.fetch_sub(1, std::memory_order_release);
    }).detach();
  } catch (...) {
    // The thread could not be started (no resources or no memory for its state).
    gWritesInFlight.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  return true;
}

int ChunkFileWritesInFlight() { return gWritesInFlight.load(std::memory_order_acquire); }

bool WaitForChunkFileWrites(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (ChunkFileWritesInFlight() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace brackwell::presets
