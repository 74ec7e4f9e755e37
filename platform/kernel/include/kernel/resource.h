// Program resources: the tables that the resource compiler builds into each
// program, and the platform's calls that find, load and lock them.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace w16 {

// A resource type or name given by number travels in a pointer whose value is
// below 0x10000, as the platform's MAKEINTRESOURCE does.
using LPCSTR = const char*;
inline LPCSTR MAKEINTRESOURCE(WORD id)
{
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR p)
{
    return reinterpret_cast<std::uintptr_t>(p) <= 0xFFFF;
}

inline const LPCSTR RT_CURSOR = MAKEINTRESOURCE(1);
inline const LPCSTR RT_BITMAP = MAKEINTRESOURCE(2);
inline const LPCSTR RT_ICON = MAKEINTRESOURCE(3);
inline const LPCSTR RT_MENU = MAKEINTRESOURCE(4);
inline const LPCSTR RT_DIALOG = MAKEINTRESOURCE(5);
inline const LPCSTR RT_STRING = MAKEINTRESOURCE(6);
inline const LPCSTR RT_RCDATA = MAKEINTRESOURCE(10);
inline const LPCSTR RT_GROUP_ICON = MAKEINTRESOURCE(14);

// One compiled resource. A name or type given by number has a null name and its number.
struct ResourceEntry {
    WORD typeId;          // RT_* number, or 0 when typeName is set
    const char* typeName; // for named types, else nullptr
    WORD nameId;          // resource number, or 0 when name is set
    const char* name;     // for named resources, else nullptr
    const BYTE* data;
    std::size_t size;
};

// How loading hands out a table's bytes.
enum class ResourceStorage {
    // Each load gets a block of its own that the program may write into, as the
    // platform loads a resource into a global block.
    Copied,
    // Loads lend the table's own bytes, never written: a large resource (a
    // prepared copy's picture) costs no second copy, nor the time to make it.
    ReadOnly,
    // ReadOnly, and the bytes are a read-only mapping of a file: when the last
    // load ends, the pages that only the resource fills go back to the file, so
    // a large resource is resident only while it is in use.
    MappedFile,
};

// Makes an instance handle for a program's compiled table. Tables added later
// with AddInstanceResources are searched before it (a prepared copy of a
// program carries resources that override its built-in ones). The tables are
// not copied: they must live as long as the instance. Instance handles are made
// here and nowhere else.
HINSTANCE RegisterInstance(std::span<const ResourceEntry> builtIn);
BOOL AddInstanceResources(HINSTANCE instance, std::span<const ResourceEntry> overriding,
    ResourceStorage bytes = ResourceStorage::Copied);

// Names compare without regard to letter case, as on the platform, and a name
// of '#' and decimal digits stands for that number. The same resource found
// twice gives the same handle. LoadResource of a loaded resource gives the same
// block again and counts one more load for FreeResource to end.
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC info);
// The resource's bytes, registered with the block registry while locked; nullptr
// on failure. For a table added as ReadOnly or MappedFile these are the table's
// own bytes, which must not be written.
void* LockResource(HGLOBAL resource);
DWORD SizeofResource(HINSTANCE instance, HRSRC info);
// Ends one load. As on the platform, the result is FALSE on success and TRUE
// when the handle is not a loaded resource.
BOOL FreeResource(HGLOBAL resource);

// GlobalUnlock's work for a locked resource: ends one lock; FALSE when it was not locked.
BOOL UnlockResourceData(HGLOBAL resource);

} // namespace w16
