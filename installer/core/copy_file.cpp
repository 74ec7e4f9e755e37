// One file copied through the expansion library, expanded when it is stored compressed.
#include "installer/core/setup_script.h"
#include "kernel/files.h"
#include "lzexpand/lzexpand.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace w16;

// Copies the name into a writable buffer for LZOpenFile; false when it does
// not fit, for a name cut short would name another file. A script's names come
// from a disk, so they are DOS paths only: a leading "/" is the current
// drive's root, never the host's.
static bool TakeFileName(char name[ScriptWordSize], const char* text)
{
    if (!text || std::strlen(text) >= ScriptWordSize)
        return false;
    std::strcpy(name, DosPath(text).c_str());
    return true;
}

// The name the copy is written under until it is whole, beside the destination
// so that the last step is a rename: an installer ended in the middle (a
// signal, a lost display) leaves no part of a file under the name a user or a
// program would take for the installed file. The process number keeps two
// installers writing the same file apart.
static std::string TemporaryName(const char* destination)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".~%ld", static_cast<long>(getpid()));
    return std::string(destination) + suffix;
}

int CopyExpandedFile(const char* source, const char* destination)
{
    char sourceName[ScriptWordSize];
    char destinationName[ScriptWordSize];
    if (!TakeFileName(sourceName, source) || !TakeFileName(destinationName, destination))
        return 1;
    OFSTRUCT sourceInfo = {};
    OFSTRUCT destinationInfo = {};
    INT from = LZOpenFile(sourceName, &sourceInfo, OF_READ);
    if (from < 0)
        return 1;
    std::string temporary = TemporaryName(destinationName);
    INT to = LZOpenFile(temporary.data(), &destinationInfo, OF_CREATE);
    if (to < 0) {
        LZClose(from);
        return 1;
    }
    LONG copied = LZStart() != 0 ? CopyLZFile(from, to) : LZERROR_GLOBALLOC;
    LZClose(to);
    LZClose(from);
    // An empty source is copied as it is, but counts as a failed copy; a copy
    // that failed or was cut short goes entirely.
    bool placed = copied >= 0 && ProgramFileReplace(temporary.c_str(), destinationName);
    if (!placed)
        LZOpenFile(temporary.data(), &destinationInfo, OF_DELETE);
    return placed && copied > 0 ? 0 : 1;
}
