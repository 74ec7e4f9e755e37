// The pixel buffer behind windows and memory bitmaps.
#include "gdi/surface.h"

#include <algorithm>
#include <cassert>

namespace w16 {

Surface::Surface(int width, int height, Pixel fill)
    : m_width(width), m_height(height),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill)
{
    assert(width >= 0 && height >= 0);
}

Surface::Surface(int width, int height, Unfilled)
    : m_width(width), m_height(height), m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
{
    assert(width >= 0 && height >= 0);
}

std::span<Pixel> Surface::Row(int y)
{
    assert(y >= 0 && y < m_height);
    return {m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width),
        static_cast<std::size_t>(m_width)};
}

std::span<const Pixel> Surface::Row(int y) const
{
    assert(y >= 0 && y < m_height);
    return {m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width),
        static_cast<std::size_t>(m_width)};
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
    int w = std::min(width, m_width);
    for (int y = 0; y < std::min(height, m_height); ++y)
        std::copy_n(Row(y).begin(), w, resized.Row(y).begin());
    *this = std::move(resized);
}

} // namespace w16
