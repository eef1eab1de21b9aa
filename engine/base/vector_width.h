#pragma once

namespace BK {

// The vector units the engine's fast paths run on. Every x86-64 processor has SSE2, vectors of four
// floats: the baseline build of every fast path uses nothing more. Where the processor has AVX2, a
// fast path may also run a second build of the same code, compiled with
// `__attribute__((target("avx2")))`, that keeps eight floats to a register or saves register
// copies through the three-operand forms.
//
// Both builds of a fast path give the same bits, which holds while:
// - neither build brings fused multiply-adds (no `fma` or `arch=` target, no -ffp-contract);
// - no function passes or returns a 256-bit vector by value, for the caller and the callee may be
//   built for different targets with different calling conventions: code shared by the two builds
//   is written once as an `[[gnu::always_inline]]` function (or a template of one) that each build
//   inlines into itself.
//
// A fast path asks ActiveVectorWidth() at its entry and calls one of its two builds.
enum class VectorWidth { kBaseline, kAvx2 };

// The widest width this machine runs, probed once while the program loads. The environment
// variable TOLVANE_VECTOR_WIDTH=baseline holds it to the baseline (other values are ignored), so a
// whole program can be run as on a processor without AVX2.
VectorWidth WidestVectorWidth();

// The width the fast paths run at now: the widest, unless SetActiveVectorWidth chose narrower.
// One relaxed load; safe on the audio thread.
VectorWidth ActiveVectorWidth();

// Runs every fast path at `width` from now on, held to WidestVectorWidth(): for tests and
// benchmarks that compare the builds. Any thread may call it; blocks already running finish at
// the width they started with.
void SetActiveVectorWidth(VectorWidth width);

}  // namespace BK
