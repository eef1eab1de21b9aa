// Every scene of the rest table, rendered with stages that rest and with stages that never rest,
// gives the same bits at every vector width.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/bit_compare.h"
#include "tests/support/rest/rest_harness.h"
#include "tests/support/vector_widths.h"

namespace tolvane::test {
namespace {

class RestingGivesTheSameBits : public ::testing::TestWithParam<size_t> {};

TEST_P(RestingGivesTheSameBits, AsStagesThatNeverRest) {
  const RestScene& scene = RestScenes()[GetParam()];
  SCOPED_TRACE(scene.name);
  bool faultShown = true;
  std::string report;
  for (const BK::VectorWidth width : OfferedVectorWidths()) {
    const RestComparison result = CompareWithNeverResting(scene, width);
    char line[256];
    std::snprintf(line, sizeof line, "%s: rested %d of %d, largest difference %.1f dBFS from %.3f s, peak %.3f\n",
                  VectorWidthName(width), result.rests, result.untilRestCalls, ToDbfs(result.largestDifference),
                  result.firstDifferenceSeconds, result.referencePeak);
    report += line;
    EXPECT_GT(result.referencePeak, 1e-3) << "the scene makes no sound";
    const bool passes =
        scene.allowance.empty() ? result.sameBits : result.largestDifference < 1e-7;  // -140 dBFS
    if (!scene.knownFault.empty()) {
      faultShown = faultShown && !passes;
      continue;
    }
    EXPECT_TRUE(passes) << report;
  }
  std::printf("%s", report.c_str());
  if (!scene.knownFault.empty()) {
    EXPECT_TRUE(faultShown) << "passes now: drop its known fault";
    if (faultShown) GTEST_SKIP() << scene.knownFault << "\n" << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RestingGivesTheSameBits, ::testing::Range<size_t>(0, RestScenes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestName(RestScenes()[info.param].name);
                         });

}  // namespace
}  // namespace tolvane::test
