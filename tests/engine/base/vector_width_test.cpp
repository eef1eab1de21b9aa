// The width the engine's fast paths run at: probed once, held to the baseline by the
// environment, chosen narrower by tests.
#include "engine/base/vector_width.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using BK::VectorWidth;

bool BaselineForced() {
  const char* forced = std::getenv("TOLVANE_VECTOR_WIDTH");
  return forced != nullptr && std::strcmp(forced, "baseline") == 0;
}

TEST(VectorWidthTest, FastPathsStartAtTheWidest) { EXPECT_EQ(BK::ActiveVectorWidth(), BK::WidestVectorWidth()); }

// CI runs the engine and plug-in suites a second time with TOLVANE_VECTOR_WIDTH=baseline.
TEST(VectorWidthTest, TheEnvironmentHoldsTheWidestToTheBaseline) {
  if (!BaselineForced()) GTEST_SKIP() << "TOLVANE_VECTOR_WIDTH=baseline is not set";
  EXPECT_EQ(BK::WidestVectorWidth(), VectorWidth::kBaseline);
}

TEST(VectorWidthTest, TheWidestIsAvx2WhereTheProcessorHasIt) {
  EXPECT_EQ(BK::WidestVectorWidth() == VectorWidth::kAvx2, __builtin_cpu_supports("avx2") != 0 && !BaselineForced());
}

TEST(VectorWidthTest, AChosenWidthIsHeldToTheWidest) {
  BK::SetActiveVectorWidth(VectorWidth::kBaseline);
  EXPECT_EQ(BK::ActiveVectorWidth(), VectorWidth::kBaseline);
  BK::SetActiveVectorWidth(VectorWidth::kAvx2);
  EXPECT_EQ(BK::ActiveVectorWidth(), BK::WidestVectorWidth());
}

}  // namespace
