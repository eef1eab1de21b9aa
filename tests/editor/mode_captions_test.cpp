/*
 * Checks the per-mode captions of the exciter's two knobs and of the reverb's knobs, including
 * modes below and above the valid range.
 */
#include "editor/mode_captions.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ModeCaptions, ExciterKnobsAreNamedForEachExciterMode) {
  struct Case {
    int mode;
    const char* hardness;
    const char* friction;
  };
  // Mode −1 falls back to mode 0's names; modes 6 and 9 get empty captions.
  const Case cases[] = {
      {0, "Hardness", "Friction"},
      {1, "Damping", "Timbre"},
      {2, "Release", "Timbre"},
      {3, "Decay", "Timbre"},
      {4, "Density", "Timbre"},
      {5, "Resonance", "Cutoff"},
      {6, "", ""},
      {-1, "Hardness", "Friction"},
      {9, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(std::string(ExciterHardnessCaption(c.mode)), c.hardness);
    EXPECT_EQ(std::string(ExciterFrictionCaption(c.mode)), c.friction);
  }
}

TEST(ModeCaptions, ReverbKnobsAndShimmerFollowTheReverbMode) {
  struct Case {
    int mode;
    const char* size;
    const char* damping;
    const char* width;
    bool shimmer;
  };
  // Mode −5 falls back to mode 0's set and mode 3 to mode 2's; shimmer and freeze are on only in
  // modes 2 and 3.
  const Case cases[] = {
      {0, "SIZE", "DAMP", "DIFFUSE", false}, {1, "TIME", "COLOR", "DIFFUSE", false},
      {2, "SIZE", "DAMP", "WIDTH", true},    {-5, "SIZE", "DAMP", "DIFFUSE", false},
      {3, "SIZE", "DAMP", "WIDTH", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const ReverbModeCaptions& captions = ReverbCaptionsFor(c.mode);
    EXPECT_EQ(std::string(captions.size), c.size);
    EXPECT_EQ(std::string(captions.damping), c.damping);
    EXPECT_EQ(std::string(captions.width), c.width);
    EXPECT_EQ(captions.shimmerAndFreeze, c.shimmer);
  }
}

}  // namespace
