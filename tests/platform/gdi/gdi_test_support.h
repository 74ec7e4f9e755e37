// Helpers for the GDI tests: pixel art and ink bounds over the shared canvas.
#pragma once

#include "gdi/gdi.h"
#include "gdi/surface_dc.h"
#include "testing/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gditest {

using namespace w16;

// One letter per pixel colour, so expected pictures can be written as text.
inline char Letter(Pixel p)
{
    switch (p) {
    case 0xFFFFFF: return '.';
    case 0x000000: return 'k';
    case 0xFF0000: return 'r';
    case 0x00FF00: return 'g';
    case 0x0000FF: return 'b';
    default: return '?';
    }
}

inline std::vector<std::string> Art(const Surface& s)
{
    std::vector<std::string> rows;
    for (int y = 0; y < s.Height(); ++y) {
        std::string row;
        for (int x = 0; x < s.Width(); ++x)
            row += Letter(s.At(x, y));
        rows.push_back(row);
    }
    return rows;
}

// The smallest rectangle holding every pixel that differs from `background`; empty when none.
inline RECT InkBounds(const Surface& s, Pixel background = Surface::kWhite)
{
    RECT r{s.Width(), s.Height(), 0, 0};
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.At(x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return HasArea(r) ? r : RECT{};
}

inline std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}

} // namespace gditest

namespace w16 {
inline void PrintTo(const RECT& r, std::ostream* os)
{
    *os << '{' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << '}';
}
} // namespace w16
