// The pixel buffer behind windows and memory bitmaps.
#include "gdi/surface.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace w16 {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t PageRounded(std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

// A window or a decoded picture of some megabytes is written whole as soon as it
// is made: in pages of 4 KB that is a fault every 4 KB, which costs more than the
// writing. Such a block starts on a 2 MB boundary and is offered to the kernel's
// transparent huge pages, so that (where the system allows them on request) a
// few faults serve it. It ends where it ends: a huge page is used only inside it,
// so nothing beyond the pixels becomes resident.
void* AllocatePixelMemory(std::size_t bytes)
{
    if (bytes < HugePage)
        return ::operator new(bytes);
    const std::size_t length = PageRounded(bytes);
    void* mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (base + HugePage - 1) / HugePage * HugePage;
    if (start > base)
        munmap(mapped, start - base);
    if (const std::uintptr_t end = base + length + HugePage; end > start + length)
        munmap(reinterpret_cast<void*>(start + length), end - (start + length));
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void FreePixelMemory(void* memory, std::size_t bytes) noexcept
{
    if (bytes < HugePage)
        ::operator delete(memory);
    else
        munmap(memory, PageRounded(bytes));
}

Surface::Surface(int width, int height, Pixel fill)
    : m_width(width), m_height(height), m_stride(static_cast<std::size_t>(width)),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill)
{
    assert(width >= 0 && height >= 0);
    m_data = m_pixels.data();
}

Surface::Surface(int width, int height, Unfilled)
    : m_width(width), m_height(height), m_stride(static_cast<std::size_t>(width)),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
{
    assert(width >= 0 && height >= 0);
    m_data = m_pixels.data();
}

Surface::Surface(int width, int height, Pixel* pixels, std::size_t stride, std::shared_ptr<void> owner, Pixel fill)
    : m_width(width), m_height(height), m_stride(stride), m_data(pixels), m_lender(std::move(owner))
{
    assert(width >= 0 && height >= 0 && stride >= static_cast<std::size_t>(width));
    assert(pixels || width == 0 || height == 0);
    Fill(Bounds(), fill);
}

Surface::Surface(const Surface& other)
    : m_width(other.m_width), m_height(other.m_height), m_stride(static_cast<std::size_t>(other.m_width))
{
    CopyPixels(other);
}

Surface& Surface::operator=(const Surface& other)
{
    if (this != &other) {
        Surface copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Surface::Surface(Surface&& other) noexcept
    : m_width(other.m_width), m_height(other.m_height), m_stride(other.m_stride), m_data(other.m_data),
      m_lender(std::move(other.m_lender)), m_pixels(std::move(other.m_pixels))
{
    other.m_width = other.m_height = 0;
    other.m_stride = 0;
    other.m_data = nullptr;
}

Surface& Surface::operator=(Surface&& other) noexcept
{
    if (this != &other) {
        m_width = other.m_width;
        m_height = other.m_height;
        m_stride = other.m_stride;
        m_data = other.m_data;
        m_lender = std::move(other.m_lender);
        m_pixels = std::move(other.m_pixels);
        other.m_width = other.m_height = 0;
        other.m_stride = 0;
        other.m_data = nullptr;
    }
    return *this;
}

void Surface::CopyPixels(const Surface& other)
{
    const auto w = static_cast<std::size_t>(m_width);
    m_pixels.resize(w * static_cast<std::size_t>(m_height));
    m_data = m_pixels.data();
    for (int y = 0; y < m_height; ++y)
        std::copy_n(other.Row(y).begin(), w, m_data + static_cast<std::size_t>(y) * w);
}

bool operator==(const Surface& a, const Surface& b)
{
    if (a.m_width != b.m_width || a.m_height != b.m_height)
        return false;
    for (int y = 0; y < a.m_height; ++y) {
        auto ra = a.Row(y);
        if (!std::equal(ra.begin(), ra.end(), b.Row(y).begin()))
            return false;
    }
    return true;
}

std::span<Pixel> Surface::Row(int y)
{
    assert(y >= 0 && y < m_height);
    return {m_data + static_cast<std::size_t>(y) * m_stride, static_cast<std::size_t>(m_width)};
}

std::span<const Pixel> Surface::Row(int y) const
{
    assert(y >= 0 && y < m_height);
    return {m_data + static_cast<std::size_t>(y) * m_stride, static_cast<std::size_t>(m_width)};
}

Pixel Surface::At(int x, int y) const
{
    assert(Contains(x, y));
    return Row(y)[static_cast<std::size_t>(x)];
}

void Surface::Put(int x, int y, Pixel p)
{
    assert(Contains(x, y));
    Row(y)[static_cast<std::size_t>(x)] = p;
}

void Surface::Fill(const RECT& area, Pixel p)
{
    RECT r = Intersection(area, Bounds());
    if (!HasArea(r))
        return;
    for (int y = r.top; y < r.bottom; ++y) {
        auto row = Row(y);
        std::fill(row.begin() + r.left, row.begin() + r.right, p);
    }
}

void Surface::Resize(int width, int height, Pixel fill)
{
    Surface resized(width, height, fill);
    resized.CopyCorner(*this);
    *this = std::move(resized);
}

void Surface::CopyCorner(const Surface& from)
{
    int w = std::min(m_width, from.m_width);
    for (int y = 0; y < std::min(m_height, from.m_height); ++y)
        std::copy_n(from.Row(y).begin(), w, Row(y).begin());
}

} // namespace w16
