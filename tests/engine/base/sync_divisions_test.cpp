// The division rule shared by the synced delay times, the synced LFO rates and their display
// texts: a control position picks one of the twelve tempo divisions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/base/sync_divisions.h"

namespace {

TEST(SyncDivisionsTest, PositionsSelectDivisions) {
  const struct {
    float x;
    int index;
  } kCases[] = {{-0.5f, 0},    {0.0f, 0},  {0.045f, 0}, {0.05f, 1},        {0.5f, 6},  // 5.5 rounds away from zero
                {0.49975f, 5}, {1.0f, 11}, {7.0f, 11},  {std::nanf(""), 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(BK::SyncDivisionIndex(c.x), c.index);
  }
}

// The divisions that the "Delay Time" (ms) and "LFO Rate" (Hz) values name when synced.
TEST(SyncDivisionsTest, ParameterValuesNameTheirDivisions) {
  const struct {
    double delayMs;
    const char* label;
  } kDelayCases[] = {{1, "1/32"},   {200, "1/16T"}, {375, "1/16"}, {500, "1/8T"},
                     {750, "3/32"}, {1000, "1/8"},  {1500, "1/4"}, {2000, "1/1"}};
  for (const auto& c : kDelayCases) {
    SCOPED_TRACE(c.delayMs);
    const int index = BK::SyncDivisionIndex(static_cast<float>((c.delayMs - 1.0) / 1999.0));
    EXPECT_EQ(std::string(BK::kSyncDivisions[index].label), c.label);
  }
  const struct {
    float rate;
    const char* label;
    float beats;
  } kRateCases[] = {{0.01f, "1/32", 0.125f}, {0.25f, "1/16T", 0.1667f}, {0.5f, "1/16", 0.25f},
                    {1.0f, "3/32", 0.375f},  {2.0f, "3/16", 0.75f},     {3.0f, "1/1", 4.0f}};
  for (const auto& c : kRateCases) {
    SCOPED_TRACE(c.rate);
    const int index = BK::SyncDivisionIndex((c.rate - 0.01f) / 2.99f);
    EXPECT_EQ(std::string(BK::kSyncDivisions[index].label), c.label);
    EXPECT_EQ(BK::kSyncDivisions[index].beats, c.beats);
  }
}

}  // namespace
