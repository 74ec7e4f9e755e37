// The audio output that MMSYSTEM's drivers and sndPlaySound play through. Not for programs.
#pragma once

#include "backend/audio_output.h"

#include <memory>

namespace w16 {

// The output in force, made on first use: the null output when the headless back
// end is active, when W16_AUDIO=none, or in a build without a sound device;
// else the sound device. UI thread only.
AudioOutput& ActiveAudioOutput();

// Puts `output` in force (nullptr: choose again on next use). Tests do this
// before any device plays: a device that plays keeps the output it started on.
void InstallAudioOutput(std::unique_ptr<AudioOutput> output);

} // namespace w16
