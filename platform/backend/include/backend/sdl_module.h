// The SDL module's two doors: libw16_sdl.so holds the SDL back end and the sound
// device through SDL's audio, and is opened only when a program first needs one of
// them, so that a program that shows its windows through X and never sounds never
// maps SDL2 and the libraries below it (PulseAudio, ALSA, D-Bus, Wayland…).
//
// The module carries no state of the layer: its calls into the layer (surfaces,
// code pages, icons) resolve to the program's own exported symbols when it is
// opened. Both sides are built from the same tree; nothing else may open it.
#pragma once

#include "backend/audio_output.h"
#include "backend/backend.h"

#include <string>

extern "C" {

// The SDL back end with the settings of the environment (W16_SCALE…) and the
// program's window class, or nullptr and the reason in *error. The caller owns
// the result.
using W16SdlMakeBackend = w16::Backend*(const w16::WindowClass* windowClass, std::string* error);
W16SdlMakeBackend w16_sdl_make_backend;

// A handle on the process's one sound device through SDL's audio; it opens the
// device on first use. The caller owns the result.
using W16SdlMakeAudioOutput = w16::AudioOutput*();
W16SdlMakeAudioOutput w16_sdl_make_audio_output;

} // extern "C"

namespace w16 {

// The module's file name. It is looked for, in order: beside the running program;
// in the installed library directory relative to the program's, then where the
// package installs it; along the program's library search path (a program in the
// build tree carries the module's build directory there), when that file and its
// directory are the user's own or root's.
inline constexpr char SdlModuleFileName[] = "libw16_sdl.so";

} // namespace w16
