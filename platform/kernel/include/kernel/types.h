// The platform's basic types at the widths of the 16-bit interface: integers,
// colours, points and rectangles, and the typed 16-bit handles.
//
// Handles are small typed wrappers around a 16-bit index into a table that the
// layer owns (see kernel/handles.h): they compare, test as true when non-zero,
// and travel through a WPARAM or the low word of an LPARAM as their 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace w16 {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint16_t;
using BOOL = std::int16_t;
using LONG = std::int32_t;
using WPARAM = WORD;
using LPARAM = LONG;
using LRESULT = LONG;
using ATOM = WORD;
using COLORREF = DWORD;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

constexpr WORD LOWORD(DWORD v)
{
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(DWORD v)
{
    return static_cast<WORD>(v >> 16);
}
constexpr BYTE LOBYTE(WORD v)
{
    return static_cast<BYTE>(v & 0xFF);
}
constexpr BYTE HIBYTE(WORD v)
{
    return static_cast<BYTE>(v >> 8);
}
constexpr LONG MAKELONG(WORD low, WORD high)
{
    return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high)
{
    return MAKELONG(low, high);
}

// Red in the low byte, green in the middle, blue in the high byte.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

struct POINT {
    int x = 0;
    int y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Right and bottom lie just outside the rectangle, as everywhere on the platform.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

// A typed 16-bit handle. Tag only tells the kinds apart at compile time; the
// table behind the value also knows its kind and refuses a foreign one.
template <class Tag>
struct Handle {
    WORD value = 0;

    constexpr Handle() = default;
    constexpr Handle(std::nullptr_t) {}
    constexpr explicit Handle(WORD v) : value(v) {}
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
};

using HWND = Handle<struct HWND_Tag>;
using HDC = Handle<struct HDC_Tag>;
using HMENU = Handle<struct HMENU_Tag>;
using HICON = Handle<struct HICON_Tag>;
using HCURSOR = Handle<struct HCURSOR_Tag>;
using HINSTANCE = Handle<struct HINSTANCE_Tag>;
using HRSRC = Handle<struct HRSRC_Tag>;
using HGLOBAL = Handle<struct HGLOBAL_Tag>;
using HLOCAL = Handle<struct HLOCAL_Tag>;
using HGDIOBJ = Handle<struct HGDIOBJ_Tag>;

// GDI object handles convert to HGDIOBJ freely and back only on request,
// as SelectObject's result is turned back into the kind that went in.
template <class Tag>
struct GdiHandle : Handle<Tag> {
    using Handle<Tag>::Handle;
    constexpr GdiHandle() = default;
    constexpr explicit GdiHandle(HGDIOBJ object) : Handle<Tag>(object.value) {}
    constexpr operator HGDIOBJ() const { return HGDIOBJ{this->value}; }
};

using HBRUSH = GdiHandle<struct HBRUSH_Tag>;
using HPEN = GdiHandle<struct HPEN_Tag>;
using HFONT = GdiHandle<struct HFONT_Tag>;
using HBITMAP = GdiHandle<struct HBITMAP_Tag>;
using HPALETTE = GdiHandle<struct HPALETTE_Tag>;

// The 16 bits of a handle, for WPARAM and the words of an LPARAM.
template <class Tag>
constexpr WORD HandleWord(Handle<Tag> h)
{
    return h.value;
}
template <class Tag>
constexpr WORD HandleWord(GdiHandle<Tag> h)
{
    return h.value;
}
template <class H>
constexpr H HandleFromWord(WORD w)
{
    return H{w};
}

} // namespace w16
