// Short AVI movies made in code with FFmpeg's libraries, for the video driver's
// tests and benchmark: each picture one flat colour (ColourOfPicture) with a
// white square whose place moves, and a steady tone as sound.
#pragma once

#include <cstdint>
#include <string>

namespace w16 {

struct MovieRecipe {
    int width = 64;
    int height = 48;
    int fps = 10;
    int pictures = 10;
    bool motionJpeg = false; // else raw 24-bit pictures, which come back exact
    bool mpeg4 = false;      // the era's "DivX" kind, for the benchmark
    bool textured = false;   // a moving pattern over the whole picture instead of the flat colour
    int soundRate = 11025;   // 0: no sound stream
    int soundChannels = 1;
};

// Writes the movie; false (with a line on standard error) when FFmpeg cannot.
bool MakeAvi(const std::string& path, const MovieRecipe& recipe);

// The flat colour of picture `index`, as 0x00RRGGBB.
std::uint32_t ColourOfPicture(int index);

} // namespace w16
