// A 32-bit pixel buffer that every drawing call of the layer ends up in.
//
// Pixels are 0x00RRGGBB, the order a display back end presents directly;
// COLORREF keeps the platform's 0x00BBGGRR, so the two convert at the edge.
// The window manager keeps one Surface per top-level window and the memory
// bitmaps of the GDI are Surfaces as well.
//
// A surface owns its pixels, or paints into memory a display back end lent it
// (a top-level window's shared-memory image), whose rows may be longer than
// the surface is wide; the lender's owner object goes when the surface does.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace w16 {

using Pixel = std::uint32_t;

constexpr Pixel PixelFromColor(COLORREF c)
{
    return (static_cast<Pixel>(GetRValue(c)) << 16) | (static_cast<Pixel>(GetGValue(c)) << 8) | GetBValue(c);
}

constexpr COLORREF ColorFromPixel(Pixel p)
{
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

// The overlap of two rectangles; empty (right <= left or bottom <= top) when none.
constexpr RECT Intersection(const RECT& a, const RECT& b)
{
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
        a.bottom < b.bottom ? a.bottom : b.bottom};
}

constexpr bool HasArea(const RECT& r)
{
    return r.left < r.right && r.top < r.bottom;
}

constexpr RECT Offset(const RECT& r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Memory for a surface's pixels: large blocks are set up for the kernel's
// huge pages (see surface.cpp); freed with the size they were asked for.
void* AllocatePixelMemory(std::size_t bytes);
void FreePixelMemory(void* memory, std::size_t bytes) noexcept;

class Surface {
public:
    static constexpr Pixel kWhite = 0xFFFFFF;
    // For a surface whose every pixel the maker writes at once (a decoded
    // picture): filling it first would be a pass over the whole of it for nothing.
    struct Unfilled {};

    Surface(int width, int height, Pixel fill = kWhite);
    Surface(int width, int height, Unfilled);
    // Over `pixels`, rows `stride` pixels apart (stride >= width); `owner` keeps
    // the memory alive and frees it when the surface no longer needs it.
    Surface(int width, int height, Pixel* pixels, std::size_t stride, std::shared_ptr<void> owner, Pixel fill = kWhite);

    // A copy owns its pixels, whatever the original paints into.
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    ~Surface() = default;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    RECT Bounds() const { return {0, 0, m_width, m_height}; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    std::span<Pixel> Row(int y);
    std::span<const Pixel> Row(int y) const;
    // Pixels from one row's start to the next's.
    std::size_t Stride() const { return m_stride; }
    // What keeps lent memory alive; null for a surface that owns its pixels.
    const std::shared_ptr<void>& Lender() const { return m_lender; }
    Pixel At(int x, int y) const;
    void Put(int x, int y, Pixel p);

    // Fills whatever of `area` lies on the surface.
    void Fill(const RECT& area, Pixel p);

    // New size; the overlapping top-left corner keeps its pixels, the rest is
    // `fill`. The new pixels are the surface's own, even if the old were lent.
    void Resize(int width, int height, Pixel fill = kWhite);
    // Copies the overlapping top-left corner of `from`.
    void CopyCorner(const Surface& from);

    friend bool operator==(const Surface& a, const Surface& b);

private:
    void CopyPixels(const Surface& other);

    int m_width;
    int m_height;
    std::size_t m_stride;
    Pixel* m_data = nullptr;
    std::shared_ptr<void> m_lender;
    // Leaves a new element's value alone unless one is given, so that the
    // buffer is written once, by whoever makes the surface.
    template <class T>
    struct UnfilledAllocator : std::allocator<T> {
        using value_type = T;
        template <class U>
        struct rebind {
            using other = UnfilledAllocator<U>;
        };
        UnfilledAllocator() = default;
        template <class U>
        UnfilledAllocator(const UnfilledAllocator<U>&) noexcept
        {}
        T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixelMemory(n * sizeof(T))); }
        void deallocate(T* p, std::size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    std::vector<Pixel, UnfilledAllocator<Pixel>> m_pixels;
};

} // namespace w16
