// progman's window place between runs.
#include "progman/core/window_place.h"

#include <sstream>

namespace progman {

std::optional<w16::RECT> ParseWindowPlace(std::string_view text)
{
    std::istringstream in{std::string(text)};
    int x = 0, y = 0, w = 0, h = 0;
    if (in >> x >> y >> w >> h && w >= 120 && h >= 80 && w <= 4096 && h <= 4096 && x > -4096 && y > -4096 && x < 8192
        && y < 8192)
        return w16::RECT{x, y, x + w, y + h};
    return std::nullopt;
}

std::string FormatWindowPlace(const w16::RECT& place)
{
    return std::to_string(place.left) + ' ' + std::to_string(place.top) + ' ' + std::to_string(place.right - place.left)
        + ' ' + std::to_string(place.bottom - place.top) + '\n';
}

} // namespace progman
