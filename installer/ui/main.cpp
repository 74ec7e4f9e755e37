// quillix: the installer's entry.
#include "common/program_info.h"
#include "dde/dde.h"
#include "installer/ui/mainbox.h"
#include "quillix_resources.h"
#include "user/program.h"

static const char HelpText[] =
    "Usage: quillix\n"
    "Install what the setup script SETUP.SCR in the current directory names: ask\n"
    "for the destination, copy and expand its files, and make its Program Manager\n"
    "group through progman, which is started when none runs.\n"
    "\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Drives: a: and b: are the current directory (the setup disk), c: is the home\n"
    "directory; W16_DRIVE_<LETTER>=DIR maps a drive to another directory.\n"
    "\n"
    "Environment:\n"
    "  W16_BACKEND      x11 (the default when DISPLAY is set), sdl or headless\n"
    "  W16_DRIVE_C      the directory that c: stands for instead of $HOME\n"
    "  XDG_CONFIG_HOME  the Windows directory, %2 in the script (~/.config)\n"
    "  XDG_RUNTIME_DIR  where the DDE sockets live, in w16/ (else /tmp/w16-USER)\n"
    "\n"
    "Without a display it says so and exits with status 1. The manual page\n"
    "quillix(1) says more, the script's language included.\n";

int main(int argc, char** argv)
{
    if (auto status = ProgramInfoAnswer(argc, argv, "quillix", HelpText))
        return *status;
    // Program Manager is reached by DDE, as on the platform.
    w16::StartDdeTransport();
    int result = w16::RunWindowsProgram(argc, argv, {QuillixResources, QuillixResourcesCount}, QuillixMain);
    w16::StopDdeTransport();
    return result;
}
