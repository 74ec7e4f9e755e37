// A program's start on the layer.
#include "user/program.h"

#include "backend/backend.h"
#include "gdi/font_start.h"
#include "kernel/appended_resources.h"
#include "kernel/command_line.h"
#include "kernel/started_program.h"
#include "user/sent_messages.h"
#include "user/session_end.h"
#include "user/user.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

namespace w16 {

int RunWindowsProgram(int argc, char** argv, std::span<const ResourceEntry> resources, WinMainProc winMain)
{
    // The platform hands a program one line of text; the shell has already split
    // it, so the words are joined again, quoted where a blank would split them
    // otherwise. Refused before
    // anything starts: a name the program cannot hold would open another file.
    const char* const* words = argc > 1 ? argv + 1 : nullptr;
    std::string refused;
    const std::optional<std::string> commandLine =
        CommandLineFromHost({words, argc > 1 ? static_cast<std::size_t>(argc - 1) : 0}, refused);
    if (!commandLine) {
        std::fprintf(stderr, "%s: the argument \"%s\" holds a character that Windows-1252 cannot carry\n",
            program_invocation_short_name, refused.c_str());
        return 1;
    }
    // Taken first, before any thread of ours starts: it edits the environment.
    int show = TakeStartShow(static_cast<int>(SW_SHOWNORMAL));
    // Before anything can make the back end: its windows carry the class from their making.
    SetProgramWindowClass(WindowClassForProgram(argc > 0 && argv[0] ? argv[0] : ""));
    StartFontEngine();
    HINSTANCE instance = RegisterInstance(resources);
    // A prepared copy of the program carries resources of its own at the end of its file.
    AddAppendedResources(instance);
    // The end of a login, a closed terminal and Ctrl+C save the program's work as a close does.
    EndSessionOnSignals();
    int result = winMain(instance, HINSTANCE{}, commandLine->c_str(), show);
    ActiveBackend().Shutdown();
    return result;
}

} // namespace w16
