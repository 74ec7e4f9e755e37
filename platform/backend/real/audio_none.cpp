// The sound device of a headless-only build (W16_HEADLESS_ONLY): there is none.
#include "backend/audio_output.h"

namespace w16 {

std::unique_ptr<AudioOutput> MakeDeviceAudioOutput()
{
    return nullptr;
}

} // namespace w16
