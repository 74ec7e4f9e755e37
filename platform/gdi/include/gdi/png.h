// Writing a surface as a PNG file, for screenshots and for looking at test output.
#pragma once

#include "gdi/surface.h"

#include <string>
#include <vector>

namespace w16 {

// 8-bit RGB, no interlacing. The encoded bytes, or empty when compression fails.
std::vector<BYTE> EncodePng(const Surface& surface);
// False when the file cannot be written.
bool WritePng(const Surface& surface, const std::string& path);

} // namespace w16
