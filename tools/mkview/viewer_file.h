// Telling a built picture viewer of ours from any other file before it is
// copied: the viewer's executable carries a note that marks it (viewer/core/viewer_mark.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mkview {

// Empty when `program` (the file without any block appended to it) is an ELF
// executable whose note segments hold the viewer's mark; else a few words
// saying what it is instead. Every size and offset is checked against the file
// before a byte is read: the file is whatever the user named.
std::string CheckViewerFile(std::span<const std::uint8_t> program);

} // namespace mkview
