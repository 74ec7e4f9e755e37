// Global atoms: short case-blind names shared by number, as DDE conversations
// name their application, topic and items.
//
// The table is the process's own. A DDE peer in another program gets the same
// names in its own table: the transport carries an atom as its name.
#pragma once

#include "kernel/resource.h"
#include "kernel/types.h"

namespace w16 {

// An integer atom travels in a name pointer as MAKEINTATOM(n), or as "#n".
inline LPCSTR MAKEINTATOM(WORD atom)
{
    return MAKEINTRESOURCE(atom);
}

// String atoms are numbered from 0xC000 up; integer atoms are 1 to 0xBFFF and
// need no table entry.
inline constexpr ATOM MAXINTATOM = 0xC000;
inline constexpr int MaxAtomNameLength = 255;

// Adds a reference to the name's atom, making it when new (the name keeps the
// letter case it was first added with). 0 for an empty name, a name longer than
// 255 bytes, an integer atom out of range, or a full table.
ATOM GlobalAddAtom(LPCSTR name);
// The atom of a name, or 0 when there is none; adds no reference.
ATOM GlobalFindAtom(LPCSTR name);
// Drops one reference; the atom goes with its last. 0 on success, the atom
// itself when it is not one of the table's (integer atoms always succeed).
ATOM GlobalDeleteAtom(ATOM atom);
// Copies the name, cut to `size` - 1 bytes and terminated; integer atoms read as
// "#n". Returns the bytes copied, 0 for an unknown atom or no room.
UINT GlobalGetAtomName(ATOM atom, char* buffer, int size);

// For tests: how many string atoms the table holds.
unsigned GlobalAtomCount();

} // namespace w16
