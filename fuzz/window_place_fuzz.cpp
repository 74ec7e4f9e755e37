// Fuzzes progman's reader of its window-place file: any bytes give a place a
// screen can show, or none; a place that is read writes back to a line that
// reads the same.
#include "progman/core/window_place.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

fuzzreach::Reach Placed("a place read");
fuzzreach::Reach Refused("a file refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<w16::RECT> place = progman::ParseWindowPlace(text);
    if (!place) {
        Refused.Hit();
        return 0;
    }
    const int width = place->right - place->left;
    const int height = place->bottom - place->top;
    if (width < 120 || width > 4096 || height < 80 || height > 4096 || place->left <= -4096 || place->left >= 8192
        || place->top <= -4096 || place->top >= 8192)
        std::abort();
    const std::optional<w16::RECT> again = progman::ParseWindowPlace(progman::FormatWindowPlace(*place));
    if (!again || again->left != place->left || again->top != place->top || again->right != place->right
        || again->bottom != place->bottom)
        std::abort();
    Placed.Hit();
    return 0;
}
