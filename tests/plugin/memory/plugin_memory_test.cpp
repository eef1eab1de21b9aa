// The memory one plug-in instance takes, by owner, at the common sample rates. This file replaces
// the global allocation functions for its own test executable and counts the bytes live on the
// heap (as the allocator hands them out, so its rounding is included).

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "engine/effects/delay/bk_delay.h"
#include "engine/effects/reverb/bk_reverb.h"
#include "engine/effects/reverb/misty_reverb.h"
#include "frame/instance_info.h"
#include "frame/param.h"
#include "plugin/tolvane_plugin.h"

namespace {

long gLiveBytes = 0;  // tests run on one thread

void* Counted(void* p) {
  if (!p) throw std::bad_alloc();
  gLiveBytes += static_cast<long>(malloc_usable_size(p));
  return p;
}

void Release(void* p) {
  if (p) gLiveBytes -= static_cast<long>(malloc_usable_size(p));
  std::free(p);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
  return Counted(std::aligned_alloc(align, rounded ? rounded : align));
}

}  // namespace

void* operator new(std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// Slack for the allocator's rounding and bookkeeping of a handful of blocks.
constexpr long kSlackBytes = 64 * 1024;

// Bytes that stay live on the heap while the object that make() returns lives.
template <typename Make>
long LiveBytesOf(Make make) {
  const long before = gLiveBytes;
  auto object = make();
  const long bytes = gLiveBytes - before;
  object.reset();
  EXPECT_EQ(gLiveBytes, before) << "not everything was released";
  return bytes;
}

struct RateCase {
  double rate;
  // The whole instance when the delay lines held doubles: heap bytes counted as here.
  long bytesWithDoubleLines;
};

class PluginMemoryTest : public testing::TestWithParam<RateCase> {
 protected:
  static void SetUpTestSuite() {
    // The plug-in makes its preset folders under HOME.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-memory-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    sHome = pattern;
    ::setenv("HOME", sHome.c_str(), 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(sHome); }
  static inline std::string sHome;
};

// The delay's four lines take a float per sample and the reverb's pre-delay lines follow the rate:
// the whole instance takes at most half of what it took with double lines.
TEST_P(PluginMemoryTest, AccountPerOwner) {
  const double rate = GetParam().rate;
  const long delayBytes = LiveBytesOf([&] {
    auto delay = std::make_unique<BK::BKDelay>();
    delay->Prepare(rate, 2.5);
    return delay;
  });
  const long reverbBytes = LiveBytesOf([&] {
    auto reverb = std::make_unique<BK::BKReverb>();
    reverb->Prepare(static_cast<float>(rate));
    return reverb;
  });
  const long mistyRingBytes = LiveBytesOf([&] {
    auto misty = std::make_unique<Tolvane::MistyReverb>();
    misty->Init(static_cast<float>(rate));
    return misty;
  }) - static_cast<long>(sizeof(Tolvane::MistyReverb));
  const long preDelayBytes = reverbBytes - static_cast<long>(sizeof(BK::BKReverb)) - mistyRingBytes;
  const long pluginBytes = LiveBytesOf([&] {
    auto plugin = std::make_unique<TolvanePlugin>(frame::InstanceInfo{});
    plugin->OnParamReset(frame::kReset);
    plugin->SetSampleRate(rate);
    plugin->OnReset();
    double left[64], right[64];
    double* outputs[2] = {left, right};
    for (int block = 0; block < 50; ++block) plugin->ProcessBlock(nullptr, outputs, 64);
    return plugin;
  });
  const long objectBytes = static_cast<long>(sizeof(TolvanePlugin));
  const long restBytes = pluginBytes - objectBytes - (delayBytes - static_cast<long>(sizeof(BK::BKDelay))) -
                         mistyRingBytes - preDelayBytes;

  std::printf(
      "%6.0f Hz: instance %6.2f MiB (%.3f of the double lines' %5.2f MiB): plug-in object %.2f MiB "
      "(reverb's fixed arrays %.2f of it), delay lines %.2f MiB, Misty rings %.2f MiB, reverb pre-delay lines "
      "%.2f MiB, rest %.2f MiB\n",
      rate, pluginBytes / kMiB, static_cast<double>(pluginBytes) / GetParam().bytesWithDoubleLines,
      GetParam().bytesWithDoubleLines / kMiB, objectBytes / kMiB, sizeof(BK::BKReverb) / kMiB, delayBytes / kMiB,
      mistyRingBytes / kMiB, preDelayBytes / kMiB, restBytes / kMiB);

  const long lineSamples = static_cast<long>(2.5 * rate) + 4;
  EXPECT_LE(delayBytes, sizeof(BK::BKDelay) + 4 * sizeof(float) * lineSamples + kSlackBytes);
  EXPECT_GE(delayBytes, 4 * sizeof(float) * lineSamples);
  // The reverb's two pre-delay lines hold half a second each at the rate, no more.
  const long preDelaySamples = std::min(static_cast<long>(0.5 * rate), static_cast<long>(BK::BKReverb::kPreDelayLength));
  EXPECT_LE(preDelayBytes, 2 * sizeof(float) * preDelaySamples + kSlackBytes);
  EXPECT_LE(pluginBytes, 0.50 * static_cast<double>(GetParam().bytesWithDoubleLines));
}

// Measured on this machine with the same counting, before the delay lines left double precision.
INSTANTIATE_TEST_SUITE_P(Rates, PluginMemoryTest,
                         testing::Values(RateCase{44100.0, 5996720}, RateCase{48000.0, 6286704},
                                         RateCase{96000.0, 11767104}, RateCase{192000.0, 22728032}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                           return std::to_string(static_cast<int>(info.param.rate));
                         });

}  // namespace
