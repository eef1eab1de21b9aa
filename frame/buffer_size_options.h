#pragma once

#include <string>

namespace frame {

// The device buffer sizes the preferences dialog offers, in frames. Internal linkage: every
// source file that includes this header holds its own copy.
static const std::string kBufferSizeOptions[] = {"32",  "64",   "96",   "128",  "192", "256",
                                                 "512", "1024", "2048", "4096", "8192"};

}  // namespace frame
