/*
 * Probes once whether the processor runs AVX2, unless TOLVANE_VECTOR_WIDTH=baseline holds it back,
 * and keeps the active width in a relaxed shared value that is first read while the program loads;
 * a width set later never goes above the probed one.
 */
#include "engine/base/vector_width.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/relaxed.h"

namespace BK {

namespace {

VectorWidth Probe() {
  __builtin_cpu_init();
  // AVX2 is checked first, so the variable can only narrow the width, never widen it.
  if (__builtin_cpu_supports("avx2") == 0) return VectorWidth::kBaseline;
  const char* forced = std::getenv("TOLVANE_VECTOR_WIDTH");
  if (forced != nullptr && std::strcmp(forced, "baseline") == 0) return VectorWidth::kBaseline;
  return VectorWidth::kAvx2;
}

Relaxed<VectorWidth>& Active() {
  static Relaxed<VectorWidth> active{WidestVectorWidth()};
  return active;
}

// Probed while the program loads, so that the audio thread's first block takes no guard.
[[maybe_unused]] const VectorWidth kProbedAtLoad = Active().load();

}  // namespace

VectorWidth WidestVectorWidth() {
  static const VectorWidth widest = Probe();
  return widest;
}

VectorWidth ActiveVectorWidth() { return Active().load(); }

void SetActiveVectorWidth(VectorWidth width) {
  // kAvx2 on a machine without AVX2 falls back to the baseline.
  Active().store(width == VectorWidth::kAvx2 ? WidestVectorWidth() : VectorWidth::kBaseline);
}

}  // namespace BK
