// Writes the video benchmark's movie, in a process of its own, so that the
// benchmark itself loads FFmpeg only as the driver does, at its first open.
#include "avi_maker.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const w16::MovieRecipe recipe{.width = 640,
        .height = 480,
        .fps = 25,
        .pictures = 100,
        .mpeg4 = true,
        .textured = true,
        .soundRate = 22050,
        .soundChannels = 2};
    return w16::MakeAvi(argv[1], recipe) ? 0 : 1;
}
