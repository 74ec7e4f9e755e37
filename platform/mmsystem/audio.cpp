// Choosing the audio output.
#include "mmsystem/audio.h"

#include "backend/backend.h"
#include "backend/settings.h"
#include "mmsystem/null_audio.h"

namespace w16 {

namespace {

// Never destroyed: at exit a device may still hold its output, and the loop's
// timers it would stop on the way out are gone by then.
std::unique_ptr<AudioOutput>& Installed()
{
    static auto* output = new std::unique_ptr<AudioOutput>;
    return *output;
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
