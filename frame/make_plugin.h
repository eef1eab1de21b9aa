#pragma once

#include "frame/instance_info.h"

namespace frame {

class AppPlugin;

// The plug-in factory. Declared by the frame, defined by the plug-in: it builds the one plug-in
// object of the program and hands ownership to the caller (the host).
AppPlugin* MakePlugin(const InstanceInfo& info);

}  // namespace frame
