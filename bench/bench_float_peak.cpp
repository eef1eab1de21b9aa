#include <benchmark/benchmark.h>

#include <cstdint>

// The yardsticks for the float throughput of the DSP loops: the core's clock and the peak rate of
// 4-wide (SSE) single-precision multiplies and adds, both measured on the core they run on.
//
// The core's peak is 16 flops per cycle at the clock of BM_CoreClock: two multiply and two add
// units of four lanes, each multiply or add counting one flop per lane (the engine's portable build
// has no fused multiply-add). A loop's share of the peak is its flops per second (flops per sample
// x samples per second, as bench_resonator counts them) over that.

namespace {

// Clock: a chain of dependent integer adds, one per cycle on every x86-64 core of this century.
void BM_CoreClock(benchmark::State& state) {
  constexpr int64_t kAddsPerIteration = 1000;
  uint64_t x = 0;
  for (auto _ : state) {
    asm volatile(".rept 1000\n\taddq $1, %0\n\t.endr" : "+r"(x));
  }
  benchmark::DoNotOptimize(x);
  state.counters["GHz"] =
      benchmark::Counter(static_cast<double>(kAddsPerIteration) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CoreClock);

// Peak: seven independent chains of 4-wide multiplies and seven of 4-wide adds (two units of each
// kind, latency up to 3), written in assembly so that nothing else enters the loop. This core runs
// about 3.5 of the 4 operations per cycle its two multiply and two add units allow.
void BM_FloatPeakSse(benchmark::State& state) {
  constexpr int64_t kIterations = 1000;
  for (auto _ : state) {
    asm volatile(
        "xorps %%xmm15, %%xmm15\n\t"
        "pcmpeqd %%xmm14, %%xmm14\n\t"
        "psrld $25, %%xmm14\n\t"
        "pslld $23, %%xmm14\n\t"  // 1.0 in every lane
        "movaps %%xmm14, %%xmm0\n\tmovaps %%xmm14, %%xmm1\n\tmovaps %%xmm14, %%xmm2\n\t"
        "movaps %%xmm14, %%xmm3\n\tmovaps %%xmm14, %%xmm4\n\tmovaps %%xmm14, %%xmm5\n\t"
        "movaps %%xmm14, %%xmm6\n\tmovaps %%xmm14, %%xmm7\n\tmovaps %%xmm14, %%xmm8\n\t"
        "movaps %%xmm14, %%xmm9\n\tmovaps %%xmm14, %%xmm10\n\tmovaps %%xmm14, %%xmm11\n\t"
        "movaps %%xmm14, %%xmm12\n\tmovaps %%xmm14, %%xmm13\n\t"
        "mov %0, %%rcx\n"
        "1:\n\t"
        "mulps %%xmm14, %%xmm0\n\tmulps %%xmm14, %%xmm1\n\tmulps %%xmm14, %%xmm2\n\t"
        "mulps %%xmm14, %%xmm3\n\tmulps %%xmm14, %%xmm4\n\tmulps %%xmm14, %%xmm5\n\t"
        "mulps %%xmm14, %%xmm6\n\t"
        "addps %%xmm15, %%xmm7\n\taddps %%xmm15, %%xmm8\n\taddps %%xmm15, %%xmm9\n\t"
        "addps %%xmm15, %%xmm10\n\taddps %%xmm15, %%xmm11\n\taddps %%xmm15, %%xmm12\n\t"
        "addps %%xmm15, %%xmm13\n\t"
        "dec %%rcx\n\t"
        "jnz 1b"
        :
        : "r"(kIterations)
        : "rcx", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
          "xmm12", "xmm13", "xmm14", "xmm15", "cc");
  }
  // Fourteen operations of four lanes per iteration.
  state.counters["flops"] = benchmark::Counter(14.0 * 4.0 * kIterations, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FloatPeakSse);

}  // namespace
