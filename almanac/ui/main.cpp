// keldowan: the almanac program's entry.
#include "almanac/ui/mainscreen.h"
#include "common/program_info.h"
#include "dde/dde.h"
#include "keldowan_resources.h"
#include "user/program.h"

static const char HelpText[] =
    "Usage: keldowan [/NOTIMEOUT]\n"
    "Show the almanac in a window: today's date, the weekday's lore, the day's\n"
    "observances, the time and the tide of the day, with the date's picture.\n"
    "\n"
    "  /NOTIMEOUT   keep the window open whatever closing delay Setup has set\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Environment:\n"
    "  W16_BACKEND      x11 (the default when DISPLAY is set), sdl or headless\n"
    "  W16_LOCAL_TIME   YYYY-MM-DDTHH:MM: the clock starts at this moment\n"
    "  W16_SCALE        1 to 4: screen pixels to each pixel of the window\n"
    "  XDG_CONFIG_HOME  the configuration directory, which keeps KELDOWAN.INI\n"
    "                   (~/.config when unset)\n"
    "\n"
    "Without a display it says so and exits with status 1; keldowan-cli shows the\n"
    "same texts in a terminal. The manual page keldowan(1) says more.\n";

int main(int argc, char** argv)
{
    if (auto status = ProgramInfoAnswer(argc, argv, "keldowan", HelpText))
        return *status;
    // Every program of ours can be reached by DDE, as on the platform; the almanac answers nothing.
    w16::StartDdeTransport();
    int result = w16::RunWindowsProgram(argc, argv, {KeldowanResources, KeldowanResourcesCount}, KeldowanMain);
    w16::StopDdeTransport();
    return result;
}
