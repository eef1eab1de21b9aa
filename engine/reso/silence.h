#pragma once

#include "engine/base/rest_gate.h"

namespace reso {

// The rest capability lives in engine/base; these names forward to it while the stages move over.
using BK::gRestingAllowed;
using BK::IsPositiveZero;
using BK::IsSilent;
using BK::IsZero;
using BK::kBitsButSign;
using BK::kSilenceLevel;
using BK::OrOfBits;
using BK::RestingAllowed;

}  // namespace reso
