// The SDL module's entry points (see backend/sdl_module.h).
#include "backend/sdl_module.h"

#include "backend/sdl/sdl_audio.h"
#include "backend/sdl/sdl_backend.h"

extern "C" {

w16::Backend* w16_sdl_make_backend(const w16::WindowClass* windowClass, std::string* error)
{
    w16::NativeSettings settings = w16::NativeSettingsFromEnvironment();
    settings.windowClass = *windowClass;
    return w16::SdlBackend::Create(settings, *error).release();
}

w16::AudioOutput* w16_sdl_make_audio_output()
{
    return w16::MakeSdlAudioOutput().release();
}

} // extern "C"
