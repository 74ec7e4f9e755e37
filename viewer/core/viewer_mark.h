// The mark that a built picture viewer carries in its executable, so that the
// tool that prepares copies of it can tell it from any other file: an ELF note
// of our own, which the linker puts in a note segment and stripping keeps.
#pragma once

#include <cstdint>

// The note as it lies in the file: its three sizes and type, then the owner's
// name and the description, each with its NUL and padded to four bytes.
struct ViewerMarkNote {
    std::uint32_t nameSize = 9;        // "keldowan" and its NUL
    std::uint32_t descriptionSize = 9; // "volmirex" and its NUL
    std::uint32_t type = 1;            // the owner's own numbering: 1 names a program
    char name[12] = "keldowan";
    char description[12] = "volmirex";
};

inline constexpr ViewerMarkNote ViewerMark{};
