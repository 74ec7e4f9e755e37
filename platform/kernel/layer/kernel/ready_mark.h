// The mark of a program that tells its starter when it is ready: an ELF note in
// the program's file, so that WinExec waits for the ready signal only from a
// program that will send it, and returns at once for any other.
//
// started_program.cpp, which holds the signal, puts the note in every program
// that links it (every program with a message loop on the layer), in a section
// of its own that the linker puts in a note segment and stripping keeps.
#pragma once

#include <cstdint>
#include <string>

namespace w16 {

// The note as it lies in the file: its three sizes and type, then the owner's
// name and the description, each with its NUL and padded to four bytes.
struct ReadyMarkNote {
    std::uint32_t nameSize = 4;        // "w16" and its NUL
    std::uint32_t descriptionSize = 6; // "ready" and its NUL
    std::uint32_t type = 1;            // the owner's own numbering: 1 says the program signals its readiness
    char name[4] = {'w', '1', '6', '\0'};
    char description[8] = "ready";
};

// Whether the file is an ELF program with the mark in one of its note segments
// (kernel/elf_note.h). Only a regular file is opened; a file that cannot be
// read or holds anything malformed carries no mark.
bool CarriesReadyMark(const std::string& hostPath);

} // namespace w16
