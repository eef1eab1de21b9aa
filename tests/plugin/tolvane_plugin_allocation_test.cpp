// The audio thread's entries allocate nothing. This file replaces the global allocation functions
// for the whole test executable; they count only on a thread that has opened a counting region.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "plugin/factory_presets.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace {

thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, rounded ? rounded : align)) return p;
  throw std::bad_alloc();
}

// Counts the allocations made on this thread while it lives.
class CountingRegion {
 public:
  CountingRegion() {
    gAllocations = 0;
    tCounting = true;
  }
  ~CountingRegion() { tCounting = false; }
  long Count() const { return gAllocations.load(); }
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

std::vector<int>* volatile gEscape = nullptr;

TEST(TolvanePluginAllocation, CountingRegionSeesAllocations) {
  long count = 0;
  {
    const CountingRegion region;
    gEscape = new std::vector<int>(16, 1);
    count = region.Count();
  }
  delete gEscape;
  EXPECT_EQ(count, 2);  // the vector and its storage
}

// Notes, blocks of every length, and every factory preset and a preset file applied at the quiet
// point: the audio thread's work allocates nothing once OnReset has run.
TEST(TolvanePluginAllocation, AudioThreadAllocatesNothingAfterReset) {
  std::vector<double> values(104, 0.0);
  const std::string path = tolvane::test::WritePresetFile("allocation.tlvp", values);
  auto plugin = tolvane::test::MakeTolvane();
  tolvane::test::StereoOut out(5000);
  double** outputs = out.Pointers();
  const auto renderWithNotes = [&](int blocks, int blockFrames) {
    for (int b = 0; b < blocks; ++b) {
      plugin->ProcessMidiMsg(tolvane::test::NoteOn(48 + (b % 24), 100));
      plugin->ProcessMidiMsg(tolvane::test::NoteOff(48 + ((b + 7) % 24)));
      plugin->ProcessBlock(nullptr, outputs, blockFrames);
    }
  };
  renderWithNotes(1, 64);  // the stream runs: requests go to the audio thread

  for (int preset = 0; preset <= kNumFactoryPresets; ++preset) {
    SCOPED_TRACE(preset);
    // Main thread: the request.
    if (preset < kNumFactoryPresets)
      plugin->ApplyFactoryPreset(preset);
    else
      ASSERT_TRUE(plugin->LoadProjectFromFile(path.c_str()));
    ASSERT_TRUE(plugin->IsRequestPending());
    // Audio thread: the fade, the change and the rise.
    long count = 0;
    {
      const CountingRegion region;
      renderWithNotes(75, 64);
      renderWithNotes(1, 5000);
      renderWithNotes(3, 1);
      count = region.Count();
    }
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(plugin->IsRequestPending());
  }
}

}  // namespace
