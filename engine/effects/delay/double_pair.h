#pragma once

namespace BK {

// Two doubles in one SSE2 register (a GCC vector extension), for the delay's two channels side by
// side. Each lane runs the scalar code's operations in the scalar code's order (the build never
// contracts a multiply and an add into one rounding), so a pair gives the bits of two scalar
// computations.
typedef double DoublePair __attribute__((vector_size(16)));

}  // namespace BK
