/*
 * Chooses, at each call by ActiveVectorWidth, between the two-lane build and the AVX2 four-lane
 * build of ReadCubicPairRunLanes. Both builds give the same bits, so the choice changes only
 * speed.
 */
#include "engine/effects/delay/delay_line.h"

#include "engine/base/vector_width.h"

namespace BK {

bool DelayLine::ReadCubicPairRun(const DelayLine& a, const double* da, const DelayLine& b, const double* db, int32_t n,
                                 DoublePair* out) {
  if (ActiveVectorWidth() == VectorWidth::kAvx2) return ReadCubicPairRunWide(a, da, b, db, n, out);
  return ReadCubicPairRunBaseline(a, da, b, db, n, out);
}

bool DelayLine::ReadCubicPairRunBaseline(const DelayLine& a, const double* da, const DelayLine& b, const double* db,
                                         int32_t n, DoublePair* out) {
  return ReadCubicPairRunLanes<DoublePair>(a, da, b, db, n, out);
}

// Built for AVX2 by its target attribute, so it is called only where ActiveVectorWidth reports
// that width.
bool DelayLine::ReadCubicPairRunWide(const DelayLine& a, const double* da, const DelayLine& b, const double* db,
                                     int32_t n, DoublePair* out) {
  return ReadCubicPairRunLanes<DoubleQuad>(a, da, b, db, n, out);
}

}  // namespace BK
