// Loading FluidSynth by the name of the interface the build was made against.
#include "fluidsynth_library.h"

#include <atomic>
#include <cassert>
#include <dlfcn.h>
#include <mutex>

namespace w16 {

namespace {

FluidSynthCalls Calls;
std::atomic<bool> Loaded{false};

bool Load()
{
    // Never closed: synthesizers live as long as the process.
    void* library = dlopen(W16_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    bool complete = true;
#define W16_FLUIDSYNTH_LOOKUP(name)                                                                                    \
    Calls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                           \
    complete = complete && Calls.name != nullptr;
    W16_FLUIDSYNTH_CALLS(W16_FLUIDSYNTH_LOOKUP)
#undef W16_FLUIDSYNTH_LOOKUP
    if (!complete)
        return false;
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        Calls.fluid_set_log_function(level, nullptr, nullptr);
    return true;
}

} // namespace

const FluidSynthCalls* LoadFluidSynth()
{
    static std::once_flag once;
    std::call_once(once, [] { Loaded = Load(); });
    return Loaded ? &Calls : nullptr;
}

const FluidSynthCalls& FluidSynth()
{
    assert(Loaded);
    return Calls;
}

} // namespace w16
