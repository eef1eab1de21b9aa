#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/vector_width.h"

namespace tolvane::test {

// The vector widths this machine offers, the baseline first.
inline std::vector<BK::VectorWidth> OfferedVectorWidths() {
  std::vector<BK::VectorWidth> widths = {BK::VectorWidth::kBaseline};
  if (BK::WidestVectorWidth() == BK::VectorWidth::kAvx2) widths.push_back(BK::VectorWidth::kAvx2);
  return widths;
}

inline const char* VectorWidthName(BK::VectorWidth width) {
  return width == BK::VectorWidth::kAvx2 ? "AVX2" : "baseline";
}

// Runs body(width) once at each width the machine offers, with every fast path running that
// width, until a fatal failure; then leaves the widest active again.
template <typename Body>
void ForEachVectorWidth(const Body& body) {
  for (const BK::VectorWidth width : OfferedVectorWidths()) {
    SCOPED_TRACE(VectorWidthName(width));
    BK::SetActiveVectorWidth(width);
    body(width);
    if (::testing::Test::HasFatalFailure()) break;
  }
  BK::SetActiveVectorWidth(BK::WidestVectorWidth());
}

}  // namespace tolvane::test
