// Writing a surface as a PNG file, for screenshots and for looking at test output.
#pragma once

#include "gdi/surface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace w16 {

// 8-bit RGB, no interlacing. The encoded bytes, or empty when compression fails.
std::vector<BYTE> EncodePng(const Surface& surface);
// 8-bit RGBA from 0xAARRGGBB pixels with straight alpha, top row first, as
// icons are kept. Empty when the size is not positive or compression fails.
std::vector<BYTE> EncodePngArgb(int width, int height, const std::uint32_t* argb);
// False when the file cannot be written.
bool WritePng(const Surface& surface, const std::string& path);

} // namespace w16
