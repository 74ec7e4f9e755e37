// progman's window place between runs: the file "window" beside the state,
// one line "LEFT TOP WIDTH HEIGHT" in pixels, written at the end of a run.
#pragma once

#include "kernel/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace progman {

// The place a file's text gives, when it is one a screen can show: a size
// from 120 x 80 to 4096 x 4096 and a corner within reach; nullopt for any
// other text (the window then takes its first place).
std::optional<w16::RECT> ParseWindowPlace(std::string_view text);
// The line that ParseWindowPlace reads back as `place`.
std::string FormatWindowPlace(const w16::RECT& place);

} // namespace progman
