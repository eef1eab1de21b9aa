#pragma once

namespace frame {

class AppHost;  // the stand-alone host; defined by the application

// What the host hands to MakePlugin and to the plug-in's constructor: in the stand-alone build
// only the host itself.
struct InstanceInfo {
  AppHost* host = nullptr;
};

}  // namespace frame
