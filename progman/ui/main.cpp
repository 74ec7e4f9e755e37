// progman: our Program Manager, a DDE server that turns groups into menu folders.
#include "common/program_info.h"
#include "dde/dde.h"
#include "progman/ui/progman_window.h"
#include "progman_resources.h"
#include "user/program.h"

static const char HelpText[] =
    "Usage: progman\n"
    "Stand in for Program Manager: answer DDE for PROGMAN, turn each program group\n"
    "into a folder of the desktop's applications menu and each item into a desktop\n"
    "entry, and list them in a window where a double-click starts an item and\n"
    "Delete (or File, Delete) removes the chosen group or item after asking. When\n"
    "one already runs, it is brought forward instead.\n"
    "\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Environment:\n"
    "  W16_BACKEND      x11 (the default when DISPLAY is set), sdl or headless\n"
    "  XDG_DATA_HOME    the desktop entries, folders, icons and the state file\n"
    "                   (~/.local/share when unset)\n"
    "  XDG_CONFIG_HOME  the menu files, in menus/applications-merged, and the\n"
    "                   login entries of the group StartUp, in autostart (~/.config)\n"
    "  XDG_RUNTIME_DIR  where the DDE sockets live, in w16/ (else /tmp/w16-USER)\n"
    "\n"
    "Without a display it says so and exits with status 1. The manual page\n"
    "progman(1) says more, the commands it takes included.\n";

int main(int argc, char** argv)
{
    if (auto status = ProgramInfoAnswer(argc, argv, "progman", HelpText))
        return *status;
    // Without the transport, nobody can reach us; the window still shows what is there.
    w16::StartDdeTransport();
    int result = w16::RunWindowsProgram(argc, argv, {ProgmanResources, ProgmanResourcesCount}, ProgmanMain);
    w16::StopDdeTransport();
    return result;
}
