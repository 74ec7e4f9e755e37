// The SDL module's entry points (see backend/sdl_module.h).
#include "backend/sdl_module.h"

#include "backend/sdl/sdl_audio.h"
#include "backend/sdl/sdl_backend.h"

extern "C" {

w16::Backend* w16_sdl_make_backend(std::string* error)
{
    return w16::SdlBackend::Create(w16::SdlSettingsFromEnvironment(), *error).release();
}

w16::AudioOutput* w16_sdl_make_audio_output()
{
    return w16::MakeSdlAudioOutput().release();
}

} // extern "C"
