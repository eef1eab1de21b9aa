#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/support/bit_compare.h"

namespace tolvane::test {

// Several voices that one call renders together (Voice::Process(voices, count, in, out, aux, n)),
// each with its own input and output buffers, for tests that hold the joint rendering to a plain
// reference of one voice.
template <typename Voice>
class VoiceGroup {
 public:
  VoiceGroup(size_t count, size_t frames)
      : voices_(count),
        in_(count, std::vector<float>(frames)),
        out_(count, std::vector<float>(frames)),
        aux_(count, std::vector<float>(frames)) {}

  Voice& voice(size_t v) { return voices_[v]; }
  float* input(size_t v) { return in_[v].data(); }

  // Renders n samples of every voice from its input (with any further arguments Voice::Process
  // takes).
  template <typename... Options>
  void Process(size_t n, Options... options) {
    std::vector<Voice*> voices;
    std::vector<const float*> in;
    std::vector<float*> out, aux;
    for (size_t v = 0; v < voices_.size(); ++v) {
      voices.push_back(&voices_[v]);
      in.push_back(in_[v].data());
      out.push_back(out_[v].data());
      aux.push_back(aux_[v].data());
    }
    Voice::Process(voices.data(), voices.size(), in.data(), out.data(), aux.data(), n, options...);
  }

  // Renders the same n input samples of voice v with `reference` and compares both outputs bit
  // for bit.
  template <typename Reference>
  ::testing::AssertionResult Matches(size_t v, Reference& reference, size_t n) {
    std::vector<float> out(n), aux(n);
    reference.Process(in_[v].data(), out.data(), aux.data(), n);
    ::testing::AssertionResult same = SameSamples(out_[v].data(), out.data(), n);
    if (!same) return same << " (out)";
    same = SameSamples(aux_[v].data(), aux.data(), n);
    if (!same) return same << " (aux)";
    return ::testing::AssertionSuccess();
  }

 private:
  std::vector<Voice> voices_;
  std::vector<std::vector<float>> in_, out_, aux_;
};

}  // namespace tolvane::test
