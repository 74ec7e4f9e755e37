// volmirex: the picture viewer's entry.
#include "common/program_info.h"
#include "user/program.h"
#include "viewer/core/viewer_mark.h"
#include "viewer/ui/viewer.h"
#include "volmirex_resources.h"

// What w16mkview looks for before it copies a file as the viewer: a copy of any
// other program would carry the picture and never show it.
[[gnu::used, gnu::section(".note.keldowan.viewer"), gnu::aligned(4)]] static constexpr ViewerMarkNote FileMark{};

static const char HelpText[] =
    "Usage: volmirex [MEDIA-FILE]\n"
    "Show the picture that this copy of the viewer carries, with its record's title,\n"
    "behaviour, About text and media, then start the program the record names next.\n"
    "Copies with pictures are prepared by w16mkview; the built viewer carries none.\n"
    "\n"
    "  MEDIA-FILE   a wave (.wav), MIDI (.mid) or movie (.avi) file that the system\n"
    "               menu offers to play; the picture's own media file wins over it\n"
    "  --help       show this help and exit (only as the one argument)\n"
    "  --version    show the version and exit (only as the one argument)\n"
    "\n"
    "Environment:\n"
    "  W16_BACKEND    x11 (the default when DISPLAY is set), sdl or headless\n"
    "  W16_AUDIO      none: play no sound; device (the default): the sound device\n"
    "  W16_SOUNDFONT  the General MIDI sound font that MIDI files play with\n"
    "\n"
    "Without a display it says so and exits with status 1. The manual page\n"
    "volmirex(1) says more.\n";

int main(int argc, char** argv)
{
    // A media file may be called anything, so only the one argument alone is an option.
    if (auto status = ProgramInfoAnswer(argc, argv, "volmirex", HelpText))
        return *status;
    return w16::RunWindowsProgram(argc, argv, {VolmirexResources, VolmirexResourcesCount}, VolmirexMain);
}
