/*
 * Reads a channel I/O string into bus configurations, sizes the per-channel slots to the largest
 * configuration, and routes each slot to a host buffer or to its own scratch buffer.
 * mChannelPointers holds the pointer array handed to ProcessBlock, and each Channel's mData points
 * into that array. SetChannelConnections, AttachBuffers and SetBlockSize write through mData.
 * ProcessBuffers then passes the arrays on. The default ProcessBlock copies inputs to outputs and
 * zeroes any output without an input.
 */
#include "frame/plugin_processor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace frame {

namespace {

// The channel count a bus token stands for: "*" is a wildcard; anything else is read as a decimal
// integer, 0 when the token does not start with one. Out-of-range numbers clamp to int.
int BusTokenChannels(const std::string& token) {
  if (token == "*") return BusInfo::kWildcardChannels;
  // strtol reads the leading digits, so "2x" gives 2 and "x" gives 0.
  const long value = std::strtol(token.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// Adds the buses of one side ("2", "2.2", "*") to config; returns the side's channel sum and its
// bus count through the arguments.
void ParseSide(const std::string& side, ERoute direction, IOConfig& config, int& channels, int& buses) {
  channels = 0;
  buses = 0;
  if (side.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t dot = side.find('.', start);
    const std::string token = side.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const int count = BusTokenChannels(token);
    // A zero token, such as "0" or the empty token in "2..2", adds no bus but is still counted in
    // the sum. Example: "2.2" adds two buses of 2 channels and reports channels 4, buses 2.
    if (count != 0) {
      config.AddBusInfo(direction, count);
      ++buses;
    }
    channels += count;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

}  // namespace

PluginProcessor::PluginProcessor(const Config& config, EAPI)
    : mPlugKind(config.plugKind),
      mMidiInOn(config.midiIn ? 1 : 0),
      mMidiOutOn(config.midiOut ? 1 : 0),
      mMpeOn(config.mpe ? 1 : 0),
      mLatency(config.latency) {
  int inputChannels = 0;
  int outputChannels = 0;
  int inputBuses = 0;
  int outputBuses = 0;
  ParseChannelIOStr(config.channelIO, mIOConfigList, inputChannels, outputChannels, inputBuses, outputBuses);

  const int counts[2] = {inputChannels, outputChannels};
  for (int route = kInput; route <= kOutput; ++route) {
    // The channel pointer arrays are sized once, here, and each Channel's mData points at an
    // element. Resizing mChannelPointers later would leave those pointers dangling.
    mChannelPointers[route].assign(static_cast<size_t>(counts[route]), nullptr);
    for (int i = 0; i < counts[route]; ++i) {
      auto channel = std::make_unique<Channel>();
      channel->mData = &mChannelPointers[route][static_cast<size_t>(i)];
      mChannels[route].push_back(std::move(channel));
    }
  }
}

PluginProcessor::~PluginProcessor() {
  for (auto& channels : mChannels) channels.clear();
  mIOConfigList.clear();
  mLatencyLine.reset();
}

int PluginProcessor::ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs, int& inputChannels,
                                       int& outputChannels, int& inputBuses, int& outputBuses) {
  inputChannels = outputChannels = inputBuses = outputBuses = 0;
  if (!text) return 0;

  int count = 0;
  const std::string all(text);
  size_t pos = 0;
  while (pos < all.size()) {
    // One configuration per blank-separated word.
    const size_t begin = all.find_first_not_of(' ', pos);
    if (begin == std::string::npos) break;
    const size_t end = std::min(all.find(' ', begin), all.size());
    const std::string word = all.substr(begin, end - begin);
    pos = end;

    // Split at the first run of "-": inputs before it, outputs after it.
    const size_t dash = word.find('-');
    const std::string inputs = word.substr(0, dash);
    std::string outputs;
    if (dash != std::string::npos) {
      // A run of dashes is skipped, so "2--2" reads like "2-2". A word that ends in dashes, or has
      // no dash, gets no outputs.
      const size_t afterDashes = word.find_first_not_of('-', dash);
      if (afterDashes != std::string::npos) outputs = word.substr(afterDashes);
    }

    IOConfig config;
    int inSum = 0;
    int outSum = 0;
    int inBusCount = 0;
    int outBusCount = 0;
    ParseSide(inputs, kInput, config, inSum, inBusCount);
    ParseSide(outputs, kOutput, config, outSum, outBusCount);
    // The totals are maxima over all configurations, not sums. Example: "1-1 2-2" gives 2 input
    // and 2 output channels and returns 2. Configurations are appended to configs, which is not
    // cleared.
    inputChannels = std::max(inputChannels, inSum);
    outputChannels = std::max(outputChannels, outSum);
    inputBuses = std::max(inputBuses, inBusCount);
    outputBuses = std::max(outputBuses, outBusCount);
    configs.push_back(std::move(config));
    ++count;
  }
  return count;
}

void PluginProcessor::ChannelRange(ERoute direction, int first, int count, int& begin, int& end) const {
  // The sum is taken in long long so that a large first + count cannot overflow int. Example:
  // first -1 and count 3 over 4 channels give begin 0 and end 2. A range that ends up empty makes
  // the callers' loops do nothing.
  const long long last = static_cast<long long>(first) + static_cast<long long>(count);
  begin = std::max(first, 0);
  end = static_cast<int>(std::min<long long>(last, MaxNChannels(direction)));
}

double* PluginProcessor::ScratchPointer(Channel& channel) const {
  // This is null until SetBlockSize has given the channel storage.
  return channel.mScratchBuf.empty() ? nullptr : channel.mScratchBuf.data();
}

void PluginProcessor::SetChannelConnections(ERoute direction, int first, int count, bool connected) {
  int begin = 0;
  int end = 0;
  ChannelRange(direction, first, count, begin, end);
  for (int i = begin; i < end; ++i) {
    Channel& channel = *mChannels[direction][static_cast<size_t>(i)];
    channel.mConnected = connected;
    // A disconnected channel is pointed at its own scratch buffer, so processing never touches a
    // stale host buffer. A connected channel keeps its pointer until AttachBuffers replaces it.
    if (!connected) *channel.mData = ScratchPointer(channel);
  }
}

int PluginProcessor::NChannelsConnected(ERoute direction) const {
  int connected = 0;
  for (const auto& channel : mChannels[direction]) connected += channel->mConnected ? 1 : 0;
  return connected;
}

bool PluginProcessor::IsChannelConnected(ERoute direction, int chIdx) const {
  return chIdx >= 0 && chIdx < MaxNChannels(direction) && mChannels[direction][static_cast<size_t>(chIdx)]->mConnected;
}

void PluginProcessor::AttachBuffers(ERoute direction, int first, int count, double** data, int) {
  if (!data) return;
  int begin = 0;
  int end = 0;
  ChannelRange(direction, first, count, begin, end);
  for (int i = begin; i < end; ++i) {
    Channel& channel = *mChannels[direction][static_cast<size_t>(i)];
    // data is consumed only by connected channels. Example: with channel 1 of 0..2 disconnected,
    // data[0] goes to channel 0 and data[1] to channel 2.
    if (channel.mConnected) *channel.mData = *data++;
  }
}

void PluginProcessor::ProcessBuffers(double, int nFrames) {
  // An empty side is passed as null, so ProcessBlock treats it as having no buffers.
  double** inputs = mChannelPointers[kInput].empty() ? nullptr : mChannelPointers[kInput].data();
  double** outputs = mChannelPointers[kOutput].empty() ? nullptr : mChannelPointers[kOutput].data();
  ProcessBlock(inputs, outputs, nFrames);
}

void PluginProcessor::SetBlockSize(int frames) {
  if (frames == mBlockSize) return;
  // A negative frame count gives empty scratch, so disconnected channels get a null pointer.
  // mBlockSize still records the value passed in.
  const size_t size = static_cast<size_t>(std::max(frames, 0));
  for (auto& channels : mChannels) {
    for (auto& channel : channels) {
      channel->mScratchBuf.assign(size, 0.0);
      // Keep disconnected slots off the released storage until the next SetChannelConnections.
      if (!channel->mConnected) *channel->mData = ScratchPointer(*channel);
    }
  }
  mBlockSize = frames;
}

void PluginProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  // A null output array or a frame count of zero or less leaves every output untouched.
  if (!outputs || nFrames <= 0) return;
  const int nIn = MaxNChannels(kInput);
  const int nOut = MaxNChannels(kOutput);
  for (int i = 0; i < nOut; ++i) {
    double* out = outputs[i];
    if (!out) continue;
    const double* in = inputs && i < nIn ? inputs[i] : nullptr;
    // memmove allows an input and an output to share or overlap the same buffer. Outputs beyond
    // the input count, or with a null input, are zeroed.
    if (in)
      std::memmove(out, in, sizeof(double) * static_cast<size_t>(nFrames));
    else
      std::fill(out, out + nFrames, 0.0);
  }
}

// By default, incoming MIDI is passed straight on to SendMidiMsg.
void PluginProcessor::ProcessMidiMsg(const MidiMsg& msg) { SendMidiMsg(msg); }

void PluginProcessor::ProcessSysEx(const SysEx&) {}

void PluginProcessor::OnReset() {}

void PluginProcessor::OnActivate(bool) {}

bool PluginProcessor::SendMidiMsgs(TypedBuf<MidiMsg>& msgs) {
  bool allSent = true;
  // SendMidiMsg is evaluated before the &&, so every message is sent even after one fails. The
  // result is true only when all sends succeed.
  for (const MidiMsg& msg : msgs) allSent = SendMidiMsg(msg) && allSent;
  return allSent;
}

bool PluginProcessor::SendSysEx(const SysEx&) { return false; }

void PluginProcessor::GetBusName(ERoute direction, int busIdx, int nBuses, std::string& name) const {
  char text[32];
  // Bus indices are zero-based: with three input buses the names are "Input 0" to "Input 2". Two
  // input buses are named "Main" and "Aux", but two output buses get numbered names.
  if (direction == kInput) {
    if (nBuses == 1)
      name = "Input";
    else if (nBuses == 2)
      name = busIdx == 0 ? "Main" : "Aux";
    else {
      std::snprintf(text, sizeof(text), "Input %i", busIdx);
      name = text;
    }
  } else {
    if (nBuses == 1)
      name = "Output";
    else {
      std::snprintf(text, sizeof(text), "Output %i", busIdx);
      name = text;
    }
  }
}

void PluginProcessor::SetLatency(int frames) {
  mLatency = frames;
  // The delay line, when one exists, is updated to the new latency as well.
  if (mLatencyLine) mLatencyLine->SetDelayTime(frames);
}

void PluginProcessor::SetTailSize(int tailSize) { mTailSize = tailSize; }

}  // namespace frame
