#pragma once

#include <string>

#include "frame/typed_buf.h"

namespace frame {

// One audio channel of the processor. mData points at the channel's slot in its route's pointer
// array; that slot is what the block operation receives for the channel. A disconnected
// channel's slot points at mScratchBuf, one block of zeros. TFloat is the sample type of the
// 32-bit path, which this program does not use; TDouble that of the 64-bit path.
template <typename TFloat, typename TDouble>
struct ChannelData {
  bool mConnected = false;
  TDouble** mData = nullptr;
  TypedBuf<TDouble> mScratchBuf;
  std::string mLabel;
};

}  // namespace frame
