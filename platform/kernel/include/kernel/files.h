// Program paths and files: Windows-style paths mapped onto the host's through
// the drive table, the Windows directory, and the run-time library's text
// files over them.
//
// Every program path of every program is mapped here. "\" and "/" both
// separate; "x:" names a drive of the table (c: is the user's home, a: and b:
// the directory the program was started in, each remapped by W16_DRIVE_<LETTER>,
// and the Windows directory has a drive of its own when no drive holds it). A
// path that begins with "\" is rooted on the current drive, the drive that
// holds the current directory; a relative one starts from the current
// directory. ".." never climbs above a drive's root, so a DOS path never names
// a host path outside its drive. A path that begins with "/" is a host path as
// it stands, for the programs' own host-side inputs; DosPath turns that off for
// paths that come from a disk. A component with no exact match is looked up
// without regard to case, as the platform's file system ignores it.
//
// Symbolic links are the host's business when a file is read: the user's home
// is full of links the user made, and reading through one reads no more than
// the user may. A path that is written through, made or removed must stay in
// its drive once its links are followed, so that no link on a disk, or in the
// home, carries a write outside the drive it names.
#pragma once

#include "kernel/types.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace w16 {

// What a program path is mapped for.
enum class PathUse {
    Read,  // opened for reading, listed, run: links are followed wherever they lead
    Write, // opened for writing or created: the file its links lead to must lie in the drive
    Entry, // the name itself made, renamed or removed: a final link is not followed
};

// The host path a program path names; nullopt for a drive that is not mapped,
// a rooted path when the current directory lies in no drive, a name with a NUL
// in it, and, for a write or an entry, a place outside the drive. A relative
// path when the current directory lies in no drive stays relative, and ".."
// does not climb above the current directory.
std::optional<std::string> HostPath(const std::string& programPath, PathUse use = PathUse::Read);
// The program path of a host path: drive form when it lies on a mapped drive.
std::string ProgramPath(const std::string& hostPath);
// The same program path spelled so that the layer reads it as a DOS path only:
// a leading "/" separates as "\" does, so the path is rooted on the current
// drive instead of naming a host path. For paths that come from a disk, as a
// setup script's do. The length is kept.
std::string DosPath(std::string_view programPath);

// The Windows directory: the user's configuration directory ($XDG_CONFIG_HOME,
// else ~/.config), created when missing, always in drive form: c: when it lies
// in the home, else the drive of its own that the table gives it.
// Returns the length written, or 0 when it cannot be had or does not fit.
UINT GetWindowsDirectory(char* buffer, UINT size);

// The run-time library's fopen over a program path. Only the mode's first
// letter and a '+' or 'b' after it count, as the platform's library reads them.
std::FILE* ProgramFileOpen(const char* path, const char* mode);
// A program path opened for reading, in binary, when it names a regular file
// (a link to one counts); nullptr for anything else. The open itself never
// waits: a FIFO or a device in the file's place is refused, not read.
std::FILE* ProgramFileOpenRegular(const char* path);
// The same for a host path: the files a program keeps outside the drives (its
// state under the user's configuration directory, a sound it was given).
std::FILE* HostFileOpenRegular(const char* hostPath);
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
// replaced, in the target's directory, and the link stays; a target outside
// the path's drive is not written.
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

// For tests: drive letters, the start directory and the Windows directory's
// drive are read again from the environment.
void ResetDriveTable();

// How this process's lookups of names that differ only in case were answered,
// counted from its start: for a benchmark or a test to see whether the index of
// folder names did the work or the folders were read.
struct FolderLookupCounts {
    std::uint64_t indexed = 0;   // answered from a folder's index
    std::uint64_t read = 0;      // answered by reading the whole folder
    std::uint64_t built = 0;     // indexes made by reading a folder
    std::uint64_t overflows = 0; // times the news of changes was lost
    std::uint64_t dropped = 0;   // indexes given up for a folder looked in longer ago
};
FolderLookupCounts FolderLookups();

} // namespace w16
