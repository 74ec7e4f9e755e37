// The pixel buffer behind windows and memory bitmaps.
#include "gdi/surface.h"

#include <algorithm>
#include <cassert>

namespace w16 {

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
