// The one table behind every handle of the layer: windows, device contexts, GDI
// objects, menus, resources and memory blocks.
//
// Each slot holds an object that knows its kind. A lookup names the kind it
// expects and gets nullptr for a zero, stale or foreign handle, so that no
// handle is ever dereferenced without being checked. Freed slots are reused
// last-freed-last, so a stale handle stays stale for a long time.
#pragma once

#include "kernel/types.h"

#include <memory>

namespace w16 {

enum class HandleKind : BYTE {
    Window,
    DeviceContext,
    Brush,
    Pen,
    Font,
    Bitmap,
    Palette,
    Menu,
    Icon,
    Cursor,
    Instance,
    ResourceInfo,
    ResourceData,
    GlobalMemory,
    LocalMemory,
    RemoteWindow, // another program's window, reached through the DDE transport
};

constexpr bool IsGdiObjectKind(HandleKind kind)
{
    return kind == HandleKind::Brush || kind == HandleKind::Pen || kind == HandleKind::Font
        || kind == HandleKind::Bitmap || kind == HandleKind::Palette;
}

class HandleObject {
public:
    explicit HandleObject(HandleKind kind) : m_kind(kind) {}
    virtual ~HandleObject() = default;
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;
    HandleKind Kind() const { return m_kind; }

private:
    HandleKind m_kind;
};

// Takes ownership; returns the new handle's 16 bits, or 0 when the table is full.
WORD AllocateHandle(std::unique_ptr<HandleObject> object);
// The object behind a handle of any kind, or nullptr.
HandleObject* LookupHandle(WORD handle);
// Destroys the object and frees its slot; false for a zero or stale handle.
bool FreeHandle(WORD handle);
// How many handles are live, for tests that look for leaks.
std::size_t LiveHandleCount();
std::size_t LiveHandleCount(HandleKind kind);

// Typed lookup: T declares `static constexpr HandleKind kKind`.
template <class T>
T* Lookup(WORD handle)
{
    HandleObject* object = LookupHandle(handle);
    return object && object->Kind() == T::kKind ? static_cast<T*>(object) : nullptr;
}

template <class T, class H>
T* Lookup(H handle)
{
    return Lookup<T>(handle.value);
}

} // namespace w16
