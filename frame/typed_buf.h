#pragma once

#include <vector>

namespace frame {

// The frame's growable typed buffer.
template <typename T>
using TypedBuf = std::vector<T>;

}  // namespace frame
