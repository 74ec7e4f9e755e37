// The resource compiler's input files: reading them, and checking the picture
// formats before they are built into a program.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace w16rc {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// A .bmp file as the platform stores a bitmap resource: the file without its
// 14-byte file header, which leaves the bitmap header, colour table and pixels
// packed together. The file header must agree with the file. Mistakes are
// reported at `where`, the script line that names the file.
std::optional<std::vector<std::uint8_t>> BitmapResource(const std::string& bytes, const Location& where,
    std::string_view file, Diagnostics& diagnostics);

// A .ico file, kept whole, once its directory is found to fit the file.
std::optional<std::vector<std::uint8_t>> IconResource(const std::string& bytes, const Location& where,
    std::string_view file, Diagnostics& diagnostics);

} // namespace w16rc
