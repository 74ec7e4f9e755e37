// Program paths and files: Windows-style paths mapped onto the host's, the
// Windows directory, and the run-time library's text files over them.
//
// A program path may use "\" or "/"; "x:" names a drive through the drive table
// (c: is the user's home, a: and b: the directory the program was started in,
// each remapped by W16_DRIVE_<LETTER>); a path that begins with "/" is a host
// path as it stands; a component with no exact match is looked up without
// regard to case, as the platform's file system ignores it.
#pragma once

#include "kernel/types.h"

#include <cstdio>
#include <optional>
#include <string>

namespace w16 {

// The host path a program path names; nullopt for a drive that is not mapped.
std::optional<std::string> HostPath(const std::string& programPath);
// The program path of a host path: drive form when it lies on a mapped drive.
std::string ProgramPath(const std::string& hostPath);

// The Windows directory: the user's configuration directory ($XDG_CONFIG_HOME,
// else ~/.config), in drive form when it lies on a drive, created when missing.
// Returns the length written, or 0 when it cannot be had or does not fit.
UINT GetWindowsDirectory(char* buffer, UINT size);

// The run-time library's fopen over a program path. Only the mode's first
// letter and a '+' or 'b' after it count, as the platform's library reads them.
std::FILE* ProgramFileOpen(const char* path, const char* mode);
// Flushes a file written for keeps to the disk and closes it; false when any
// write, the flush or the close failed.
bool ProgramFileCommit(std::FILE* file);
// Renames over an existing file in one step, so that readers see the old file
// or the new one, never a part of either.
bool ProgramFileReplace(const char* from, const char* to);
bool ProgramFileRemove(const char* path);
// The DOS make-directory: one directory, its parent already there. False when it
// exists already, its parent is missing or the path names an unmapped drive.
bool ProgramMakeDirectory(const char* path);

// For tests: drive letters and the start directory are read again from the environment.
void ResetDriveTable();

} // namespace w16
