// Global and local memory blocks, and the registry of byte ranges the layer has
// handed out, which lets a reader check a pointer against the size of its block.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <optional>

namespace w16 {

// Flags of GlobalAlloc and LocalAlloc; the layer's blocks never move, so the
// moveable flags only change what the handle says, not where the bytes are.
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_MOVEABLE = 0x0002;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
DWORD GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block); // nullptr on success, the handle on failure

HLOCAL LocalAlloc(UINT flags, UINT bytes);
void* LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block); // nullptr on success, the handle on failure

// The registry of readable byte ranges. Every range the layer hands out
// (locked resources, global and local blocks) is registered while it is live.
void RegisterBlock(const void* begin, std::size_t size);
void UnregisterBlock(const void* begin);
// How many bytes may be read from `p` up to the end of the registered range
// that holds it; nullopt when no registered range holds it.
std::optional<std::size_t> BytesAvailableAt(const void* p);
// Whether all of [p, p + bytes) lies in memory that stays as it is until the
// process ends: the resources appended to the program's file, which are never
// written and never let go. What points there need not copy it.
bool LastsUnchanged(const void* p, std::size_t bytes);

} // namespace w16
