// FluidSynth, loaded when the first MIDI song opens rather than when a program
// starts: linked in, it would bring GLib, libsndfile and its codecs, OpenMP and
// Berkeley DB into every program on MMSYSTEM, music or not. The calls are
// FluidSynth's own, through a table.
#pragma once

#include <fluidsynth.h>

namespace w16 {

#define W16_FLUIDSYNTH_CALLS(X)                                                                                        \
    X(fluid_set_log_function)                                                                                          \
    X(new_fluid_settings)                                                                                              \
    X(delete_fluid_settings)                                                                                           \
    X(fluid_settings_setnum)                                                                                           \
    X(fluid_settings_setint)                                                                                           \
    X(new_fluid_synth)                                                                                                 \
    X(delete_fluid_synth)                                                                                              \
    X(fluid_synth_sfload)                                                                                              \
    X(fluid_synth_system_reset)                                                                                        \
    X(fluid_synth_all_sounds_off)                                                                                      \
    X(fluid_synth_noteon)                                                                                              \
    X(fluid_synth_noteoff)                                                                                             \
    X(fluid_synth_key_pressure)                                                                                        \
    X(fluid_synth_cc)                                                                                                  \
    X(fluid_synth_program_change)                                                                                      \
    X(fluid_synth_channel_pressure)                                                                                    \
    X(fluid_synth_pitch_bend)                                                                                          \
    X(fluid_synth_write_float)                                                                                         \
    X(fluid_synth_get_active_voice_count)

struct FluidSynthCalls {
    // A member's name cannot stand in parentheses.
#define W16_FLUIDSYNTH_MEMBER(name) decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    W16_FLUIDSYNTH_CALLS(W16_FLUIDSYNTH_MEMBER)
#undef W16_FLUIDSYNTH_MEMBER
};

// Loads the library of the interface we were built against, once per process,
// and silences its log (the driver gives its own MCI error); nullptr when the
// library or a call is missing. Thread-safe.
const FluidSynthCalls* LoadFluidSynth();

// The table, once LoadFluidSynth has succeeded.
const FluidSynthCalls& FluidSynth();

} // namespace w16
