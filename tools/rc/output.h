// What the resource compiler writes: the C++ source holding a program's
// resource table, the header declaring it, and the dependency file the build reads.
#pragma once

#include "script.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace w16rc {

// True for an identifier, optionally qualified by namespaces ("app::Resources").
bool IsSymbol(std::string_view symbol);

// Defines `extern const w16::ResourceEntry <symbol>[]` and
// `extern const std::size_t <symbol>Count`; includes `header` first unless it
// is empty. The icons go into an icon block in the program file's icon section
// (kernel/icon_block.h), and their table entries point into it. nullopt when
// the icons cannot be written as one block.
std::optional<std::string> GenerateSource(std::string_view symbol, std::string_view scriptName, std::string_view header,
    const std::vector<CompiledResource>& resources);

// The header that declares what GenerateSource defines, for the program's code.
std::string GenerateHeader(std::string_view symbol, std::string_view scriptName);

// A make-style rule: the output depends on every input.
std::string GenerateDepfile(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs);

} // namespace w16rc
