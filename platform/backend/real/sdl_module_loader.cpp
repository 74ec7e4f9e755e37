// Finds libw16_sdl.so and opens it the first time the SDL back end or the sound
// device is wanted; until then no SDL library is mapped into the process.
#include "sdl_module_loader.h"

#include "backend/audio_output.h"
#include "backend/sdl_module.h"
#include "backend/settings.h"
#include "kernel/guarded_file.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace w16 {

namespace {

struct SdlModule {
    W16SdlMakeBackend* makeBackend = nullptr;
    W16SdlMakeAudioOutput* makeAudioOutput = nullptr;
    std::string error; // why it is not open
};

std::string ExecutableDirectory()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path))
        return {};
    std::string file(path, static_cast<std::size_t>(length));
    return file.substr(0, file.rfind('/'));
}

// The directories the dynamic linker would search for a library of the program's:
// LD_LIBRARY_PATH, the program's own run path and the system's. A program in the
// build tree carries the module's build directory as its run path; installing it
// removes that, so no installed file names a build directory.
std::vector<std::string> LibrarySearchPath()
{
    std::vector<std::string> directories;
    void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    Dl_serinfo size{};
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return directories;
    std::vector<Dl_serinfo> storage((size.dls_size + sizeof(Dl_serinfo) - 1) / sizeof(Dl_serinfo));
    Dl_serinfo* info = storage.data();
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0)
        for (unsigned i = 0; i < info->dls_cnt; ++i)
            directories.emplace_back(info->dls_serpath[i].dls_name);
    dlclose(program);
    return directories;
}

// Beside the program (a relocated copy with its module); where the package
// installs it, relative to the program and then as installed (a copy of an
// installed program elsewhere, such as a prepared viewer); then along the
// library search path, which is how programs in the build tree, and the tests'
// copies of them outside it, find the module the build made.
std::vector<std::string> Candidates()
{
    std::vector<std::string> files;
    std::string directory = ExecutableDirectory();
    if (!directory.empty()) {
        files.push_back(directory + "/" + SdlModuleFileName);
        files.push_back(directory + "/" W16_SDL_MODULE_FROM_BINDIR "/" + SdlModuleFileName);
    }
    if (std::string file = W16_SDL_MODULE_INSTALLED_DIR "/" + std::string(SdlModuleFileName); IsGuardedFile(file))
        files.push_back(file);
    for (const std::string& searched : LibrarySearchPath())
        if (std::string file = searched + "/" + SdlModuleFileName; IsGuardedFile(file))
            files.push_back(file);
    return files;
}

SdlModule Open()
{
    SdlModule module;
    std::vector<std::string> files = Candidates();
    for (const std::string& file : files) {
        if (access(file.c_str(), F_OK) != 0)
            continue;
        // Every symbol bound now: a module that does not fit the program fails
        // here, with the symbol's name, rather than at its first call.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            module.error = reason ? reason : file + " could not be opened";
            return module;
        }
        auto makeBackend = reinterpret_cast<W16SdlMakeBackend*>(dlsym(handle, "w16_sdl_make_backend"));
        auto makeAudioOutput = reinterpret_cast<W16SdlMakeAudioOutput*>(dlsym(handle, "w16_sdl_make_audio_output"));
        if (!makeBackend || !makeAudioOutput) {
            module.error = file + " is not the SDL module of this program";
            return module;
        }
        // Never closed: SDL's threads and the shared sound device live until the process ends.
        module.makeBackend = makeBackend;
        module.makeAudioOutput = makeAudioOutput;
        return module;
    }
    module.error =
        std::string("no ") + SdlModuleFileName + " beside the program, in its library directory or on its library path";
    return module;
}

const SdlModule& TheSdlModule()
{
    static const SdlModule module = Open();
    return module;
}

} // namespace

std::unique_ptr<Backend> MakeSdlBackendThroughModule(const WindowClass& windowClass, std::string& error)
{
    const SdlModule& module = TheSdlModule();
    if (!module.makeBackend) {
        error = module.error;
        return nullptr;
    }
    return std::unique_ptr<Backend>(module.makeBackend(&windowClass, &error));
}

// Without the module (SDL2 not installed, say) there is no sound card, as on a
// machine without one: nothing is printed. With W16_AUDIO=none nothing sounds,
// the back ends' beep included, and the module is not opened.
std::unique_ptr<AudioOutput> MakeDeviceAudioOutput()
{
    if (AudioSwitchedOff())
        return nullptr;
    const SdlModule& module = TheSdlModule();
    if (!module.makeAudioOutput)
        return nullptr;
    return std::unique_ptr<AudioOutput>(module.makeAudioOutput());
}

} // namespace w16
