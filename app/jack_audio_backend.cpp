#include "app/audio_backend.h"

namespace frame {

std::unique_ptr<AudioBackend> MakeJackAudioBackend(AudioErrorFunc) { return nullptr; }

}  // namespace frame
