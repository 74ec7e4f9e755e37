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

// A file written whole and then put in the place of `path` in one step, so that
// readers see the old file or the new one, never a part of either. The new file
// has a fresh name of its own beside the file it replaces (made with O_EXCL and
// O_NOFOLLOW, so nothing in the way is written through or blocks the save), the
// old file's permission bits (0666 less the umask for a first save), and goes
// to the disk before it is renamed. A symbolic link is followed: its target is
// replaced, in the target's directory, and the link stays.
// nullptr, and the file left alone, when `path` exists but the user may not both
// read and write it (a file the user protected, or one whose settings could not
// have been read), is not a regular file, or the new file cannot be made.
std::FILE* ProgramFileBeginReplace(const char* path);
// Closes a file of ProgramFileBeginReplace; with `keep` and every write done,
// puts it in place. False, and the new file gone, otherwise.
bool ProgramFileEndReplace(std::FILE* file, bool keep);
// The DOS make-directory: one directory, its parent already there. False when it
// exists already, its parent is missing or the path names an unmapped drive.
bool ProgramMakeDirectory(const char* path);

// For tests: drive letters and the start directory are read again from the environment.
void ResetDriveTable();

} // namespace w16
