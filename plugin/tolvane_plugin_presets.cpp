// Preset and state requests: factory presets, preset files and their hand-off to the audio thread.

#include <utility>

#include "frame/param.h"
#include "plugin/factory_presets.h"
#include "plugin/presets/chunk_file.h"
#include "plugin/presets/preset_file.h"
#include "plugin/presets/state_chunk.h"
#include "plugin/tolvane_plugin.h"

bool TolvanePlugin::IsRequestPending() const {
  return mPendingFactoryPreset.load(std::memory_order_acquire) >= 0 || mPendingChunk.IsPending();
}

void TolvanePlugin::ApplyFactoryPreset(int index) {
  if (index < 0 || index >= kNumFactoryPresets) return;
  // The newer request replaces a chunk that is still waiting. A chunk the audio thread has
  // already taken is applied first, then this preset.
  mPendingChunk.Discard();
  mPendingFactoryPreset.store(index, std::memory_order_release);
  if (!IsAudioActive()) ApplyPendingRequestWithoutAudio();
}

bool TolvanePlugin::LoadProjectFromFile(const char* path, std::string* why) {
  frame::ByteChunk chunk;
  if (!brackwell::presets::ReadPresetFile(path, chunk, NParams(), why)) return false;
  // The newer request replaces a factory preset that is still waiting.
  mPendingFactoryPreset.exchange(-1, std::memory_order_acq_rel);
  mRequestedChunk = chunk;  // this thread's copy, in case it has to apply the chunk itself
  mPendingChunk.Publish(std::move(chunk));
  if (!IsAudioActive()) ApplyPendingRequestWithoutAudio();
  return true;
}

bool TolvanePlugin::SaveProjectToFile(const char* path) const {
  frame::ByteChunk chunk;
  if (!path || !SerializeParams(chunk)) return false;
  // Written before returning (840 bytes), so that the answer says whether the file is there and
  // a save followed by an exit cannot lose it.
  return brackwell::presets::WriteChunkFile(path, chunk, brackwell::presets::kPresetFileMagic);
}

void TolvanePlugin::StoreFactoryPresetValues(int index) {
  const FactoryPreset& preset = kTolvaneFactoryPresets[index];
  for (int i = 0; i < NParams() && i < kNumTolvaneParams; ++i)
    GetParam(i)->Set(preset.values[i]);  // snapped when stepped, clamped, stored atomically
}

bool TolvanePlugin::ApplyPendingRequest() {
  // Taken with an exchange, so a request made meanwhile is never cleared unseen.
  const int preset = mPendingFactoryPreset.exchange(-1, std::memory_order_acq_rel);
  if (preset >= 0 && preset < kNumFactoryPresets) {
    mCurrentFactoryPreset.store(preset, std::memory_order_relaxed);
    StoreFactoryPresetValues(preset);
  } else if (const frame::ByteChunk* chunk = mPendingChunk.Acquire()) {
    // The chunk passed its checks when the file was read; a chunk that would not is refused whole.
    brackwell::presets::ApplyStateChunk(*this, *chunk, 0);
    mPendingChunk.Release();
  } else {
    return false;
  }
  WriteAllParamsToEngine();
  mEffects.Reset();
  mParamsChangedForUI.store(true, std::memory_order_release);
  return true;
}

bool TolvanePlugin::ApplyPendingRequestWithoutAudio() {
  const int preset = mPendingFactoryPreset.exchange(-1, std::memory_order_acq_rel);
  if (preset >= 0 && preset < kNumFactoryPresets) {
    mCurrentFactoryPreset.store(preset, std::memory_order_relaxed);
    StoreFactoryPresetValues(preset);
  } else if (mPendingChunk.Discard()) {
    // The chunk that was pending is the one published last, which mRequestedChunk copies.
    brackwell::presets::ApplyStateChunk(*this, mRequestedChunk, 0);
  } else {
    return false;
  }
  // The effect tails belong to the audio thread; a stream that starts again is reset first.
  WriteAllParamsToEngine();
  mParamsChangedForUI.store(true, std::memory_order_release);
  return true;
}

void TolvanePlugin::OnActivate(bool active) {
  if (active) return;
  mAudioActive.store(false, std::memory_order_release);
  ApplyPendingRequestWithoutAudio();
}

void TolvanePlugin::CheckAudioStalled() {
  const uint32_t blocks = mBlocksProcessed.load(std::memory_order_relaxed);
  if (blocks != mStallLastBlocks || !IsRequestPending() || !IsAudioActive()) {
    mStallLastBlocks = blocks;
    mStallIdleTicks = 0;
    return;
  }
  if (++mStallIdleTicks < kAudioStallIdleTicks) return;
  // The stream stopped without telling (or the device went away): apply the request here.
  mStallIdleTicks = 0;
  mAudioActive.store(false, std::memory_order_release);
  ApplyPendingRequestWithoutAudio();
}
