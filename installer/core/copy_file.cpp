// One file copied through the expansion library, expanded when it is stored compressed.
#include "installer/core/setup_script.h"
#include "kernel/files.h"
#include "lzexpand/lzexpand.h"

#include <cstring>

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
    INT to = LZOpenFile(destinationName, &destinationInfo, OF_CREATE);
    if (to < 0) {
        LZClose(from);
        return 1;
    }
    // An empty source writes nothing, and counts as a failed copy.
    int result = LZStart() != 0 && CopyLZFile(from, to) > 0 ? 0 : 1;
    LZClose(to);
    LZClose(from);
    return result;
}
