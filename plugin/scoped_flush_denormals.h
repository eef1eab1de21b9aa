#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
#include <xmmintrin.h>
#define TOLVANE_HAS_MXCSR 1
#endif

// Puts the SSE unit into the audio mode for the lifetime of the object: flush-to-zero (bit 15),
// denormals-are-zero (bit 6) and all six floating-point exceptions masked (bits 7-12), together
// the control-register bits 0x9FC0. Decaying resonators and reverb tails would otherwise spend
// long stretches in denormal arithmetic. The previous state is restored on destruction, and only
// when it had to be changed. A no-op on processors without that register.
class ScopedFlushDenormals {
 public:
  static constexpr unsigned kAudioModeBits = 0x9FC0;

  ScopedFlushDenormals() {
#ifdef TOLVANE_HAS_MXCSR
    mSaved = _mm_getcsr();
    mChanged = (mSaved & kAudioModeBits) != kAudioModeBits;
    if (mChanged) _mm_setcsr(mSaved | kAudioModeBits);
#endif
  }

  ~ScopedFlushDenormals() {
#ifdef TOLVANE_HAS_MXCSR
    if (mChanged) _mm_setcsr(mSaved);
#endif
  }

  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  unsigned mSaved = 0;
  bool mChanged = false;
};
