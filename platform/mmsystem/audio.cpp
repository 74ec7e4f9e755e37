// Choosing the audio output.
#include "mmsystem/audio.h"

#include "backend/backend.h"
#include "mmsystem/null_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace w16 {

namespace {

// Never destroyed: at exit a device may still hold its output, and the loop's
// timers it would stop on the way out are gone by then.
std::unique_ptr<AudioOutput>& Installed()
{
    static auto* output = new std::unique_ptr<AudioOutput>;
    return *output;
}

bool AudioSwitchedOff()
{
    const char* choice = std::getenv("W16_AUDIO");
    if (!choice || !*choice || std::strcmp(choice, "device") == 0)
        return false;
    if (std::strcmp(choice, "none") == 0)
        return true;
    std::fprintf(stderr, "W16_AUDIO=\"%s\" is not known; use device (the default) or none\n", choice);
    return false;
}

} // namespace

AudioOutput& ActiveAudioOutput()
{
    auto& output = Installed();
    if (!output) {
        if (ActiveBackend().AudioOutput() == AudioOutputKind::Device && !AudioSwitchedOff())
            output = MakeDeviceAudioOutput();
        // Without a device a program keeps time with its sounds but keeps none of them.
        if (!output)
            output = std::make_unique<NullAudioOutput>(44100, false);
    }
    return *output;
}

void InstallAudioOutput(std::unique_ptr<AudioOutput> output)
{
    Installed() = std::move(output);
}

} // namespace w16
