#pragma once

#include <cstddef>
#include <vector>

#include "frame/frame_types.h"

namespace frame {

// One bus of a channel configuration: its direction and its channel count (kWildcardChannels for
// a bus that takes any number of channels).
struct BusInfo {
  static constexpr int kWildcardChannels = -64;

  ERoute mDirection = kInput;
  int mNChans = 0;
};

// One channel configuration: its input buses, then its output buses.
class IOConfig {
 public:
  void AddBusInfo(ERoute direction, int nChans) { mBuses[direction].push_back(BusInfo{direction, nChans}); }

  int NBuses(ERoute direction) const { return static_cast<int>(mBuses[direction].size()); }

  // The bus at an index, or null.
  const BusInfo* GetBusInfo(ERoute direction, int index) const {
    return index >= 0 && index < NBuses(direction) ? &mBuses[direction][static_cast<size_t>(index)] : nullptr;
  }

  // The sum of the buses' channel counts (wildcards count kWildcardChannels).
  int GetTotalNChannels(ERoute direction) const {
    int total = 0;
    for (const BusInfo& bus : mBuses[direction]) total += bus.mNChans;
    return total;
  }

 private:
  std::vector<BusInfo> mBuses[2];
};

}  // namespace frame
