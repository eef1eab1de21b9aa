// Every scene of the rest table, rendered with stages that rest and with stages that never rest,
// gives the same bits at every vector width.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/bit_compare.h"
#include "tests/support/rest/rest_harness.h"
#include "tests/support/vector_widths.h"

namespace tolvane::test {
namespace {

// The parameter is an index into RestScenes(), so each scene runs as its own test case.
class RestingGivesTheSameBits : public ::testing::TestWithParam<size_t> {};

TEST_P(RestingGivesTheSameBits, AsStagesThatNeverRest) {
  const RestScene& scene = RestScenes()[GetParam()];
  SCOPED_TRACE(scene.name);
  ForEachVectorWidth([&](BK::VectorWidth width) {
    const RestComparison result = CompareWithNeverResting(scene, width);
    char report[256];
    std::snprintf(report, sizeof report, "rested %d of %d, largest difference %.1f dBFS from %.3f s, peak %.3f",
                  result.rests, result.untilRestCalls, ToDbfs(result.largestDifference), result.firstDifferenceSeconds,
                  result.referencePeak);
    std::printf("%s: %s\n", VectorWidthName(width), report);
    // A silent scene would match trivially, so the reference must peak above 1e-3.
    EXPECT_GT(result.referencePeak, 1e-3) << "the scene makes no sound";
    // Only scenes flagged as resting must rest on every until-rest call; the others must still
    // match.
    if (scene.rests) {
      EXPECT_EQ(result.rests, result.untilRestCalls) << report;
    }
    // An empty allowance demands identical bits; a non-empty one is the reason printed when a
    // bounded difference is tolerated instead.
    if (scene.allowance.empty()) {
      EXPECT_TRUE(result.sameBits) << report;
    } else {
      EXPECT_LT(result.largestDifference, 1e-7) << scene.allowance << ": " << report;  // -140 dBFS
    }
  });
}

// Test names come from the scene names through TestName, so a failure points at the scene rather
// than at its index.
INSTANTIATE_TEST_SUITE_P(Scenes, RestingGivesTheSameBits, ::testing::Range<size_t>(0, RestScenes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestName(RestScenes()[info.param].name);
                         });

}  // namespace
}  // namespace tolvane::test
