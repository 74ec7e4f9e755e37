// LZEXPAND: opening, copying and expanding files compressed in the SZDD form
// that setup disks carry, and copying every other file as it stands.
//
// A handle is a small number of this module's own table, never a host
// descriptor; a closed handle stays refused for a long time, as the numbers
// are handed out in turn. Names are program paths (see kernel/files.h).
#pragma once

#include "kernel/types.h"

#include <cstdint>

namespace w16 {

using INT = std::int16_t;
using LPSTR = char*;

// What the calls return on failure: all below zero, so a caller tests < 0.
inline constexpr INT LZERROR_BADINHANDLE = -1;
inline constexpr INT LZERROR_BADOUTHANDLE = -2;
inline constexpr INT LZERROR_READ = -3;
inline constexpr INT LZERROR_WRITE = -4;
inline constexpr INT LZERROR_GLOBALLOC = -5;
inline constexpr INT LZERROR_BADVALUE = -7;
inline constexpr INT LZERROR_UNKNOWNALG = -8;

// Open styles. The sharing modes are accepted and mean nothing here.
inline constexpr WORD OF_READ = 0x0000;
inline constexpr WORD OF_WRITE = 0x0001;
inline constexpr WORD OF_READWRITE = 0x0002;
inline constexpr WORD OF_SHARE_COMPAT = 0x0000;
inline constexpr WORD OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr WORD OF_SHARE_DENY_WRITE = 0x0020;
inline constexpr WORD OF_SHARE_DENY_READ = 0x0030;
inline constexpr WORD OF_SHARE_DENY_NONE = 0x0040;
inline constexpr WORD OF_DELETE = 0x0200;
inline constexpr WORD OF_CREATE = 0x1000;
inline constexpr WORD OF_EXIST = 0x4000;

inline constexpr int OFS_MAXPATHNAME = 128;

struct OFSTRUCT {
    BYTE cBytes = 0;     // the structure's size, set by the call
    BYTE fFixedDisk = 0; // nonzero: the file is not on a removable disk
    WORD nErrCode = 0;   // the DOS error number of a failed open: 2 no file, 3 no path, 5 refused
    BYTE reserved[4] = {};
    char szPathName[OFS_MAXPATHNAME] = {}; // the file's program path, cut to fit
};

// Opens a file. For reading, a compressed file is read expanded by the copies
// below. OF_CREATE makes the file or truncates it (mode 0666 less the umask);
// OF_EXIST and OF_DELETE answer or act at once and leave no handle open (they
// return 1). Returns the handle, or LZERROR_BADINHANDLE with reopen->nErrCode
// set; reopen may be null. A name opened to be created, written or removed
// must stay in its drive once its links are followed (kernel/files.h): one
// that leads out is refused with error 5.
INT LZOpenFile(LPSTR fileName, OFSTRUCT* reopen, WORD style);
void LZClose(INT handle);

// Prepares for a series of CopyLZFile calls; nothing needs preparing here, so
// it answers 1 and LZDone does nothing.
INT LZStart();
void LZDone();
// Copies the source, expanded when it is compressed, to the destination from
// the source's start and the destination's current position, and gives the
// destination the source's permission bits, with execute bits added when what
// was written is a program (an ELF file or a "#!" script) for each class that
// may read it, as far as the umask allows. Returns
// the bytes written or an LZERROR_ value. A compressed source whose data does
// not give exactly the length its header promises returns LZERROR_READ; the
// destination then holds what was expanded before the fault (never more than
// the promised length), so a caller treats any result <= 0 of a non-empty
// file as a failed copy. A copy stops short with LZERROR_WRITE once the process
// is asked to end (a signal), which it looks at every few megabytes.
LONG CopyLZFile(INT source, INT destination);
LONG LZCopy(INT source, INT destination);

// The name the file had before it was compressed: when the file is
// compressed, its name ends in '_' and its header records the character that
// the '_' replaced, that character takes its place (lowered when the name's
// last part has lower-case letters and no capitals); otherwise the name as it
// is. The result is never longer than the source name. Returns TRUE, or
// LZERROR_BADINHANDLE when the file cannot be opened, LZERROR_BADVALUE for a
// null pointer.
INT GetExpandedName(LPSTR source, LPSTR buffer);

} // namespace w16
