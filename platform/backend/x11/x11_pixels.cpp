// Whether the X11 back end draws on a screen, and the conversion to its pixels.
#include "backend/x11/x11_pixels.h"

#include <bit>

namespace w16 {

std::uint32_t X11PixelFormat::Native(Pixel p) const
{
    if (bytes == 4)
        return p;
    const std::uint32_t channel[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= (channel[c] >> (8 - width[c])) << shift[c];
    return out;
}

// A screen with a colour map is not drawn on: the programs' pictures would need
// the map's cells, which neither back end hands out.
std::optional<X11PixelFormat> ChooseX11PixelFormat(const X11ScreenFacts& facts, std::string& error)
{
    const std::string depth = std::to_string(facts.depth);
    if (!facts.trueColour) {
        error = "the screen is " + depth
            + "-bit with a colour map, which the programs cannot draw on; give them a 16- or 24-bit "
              "true-colour screen (for a virtual one: Xvfb -screen 0 1024x768x24)";
        return std::nullopt;
    }
    X11PixelFormat format;
    format.depth = facts.depth;
    format.bytes = facts.bitsPerPixel / 8;
    format.scanlinePad = facts.scanlinePad;
    bool fits = facts.lsbFirst;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t mask = facts.masks[c];
        format.shift[c] = mask ? std::countr_zero(mask) : 0;
        format.width[c] = std::popcount(mask);
        // One run of bits, at most eight.
        const std::uint32_t run = mask >> format.shift[c];
        fits = fits && mask && format.width[c] <= 8 && (run & (run + 1)) == 0;
    }
    if (facts.bitsPerPixel == 32 && facts.depth == 24)
        fits = fits && facts.masks[0] == 0xFF0000 && facts.masks[1] == 0xFF00 && facts.masks[2] == 0xFF;
    else
        fits = fits && facts.bitsPerPixel == 16 && (facts.depth == 16 || facts.depth == 15);
    if (!fits) {
        // SDL converts to any layout of 8 bits a colour (blue first, say), but knows none wider.
        const bool sdlDraws = facts.depth == 24 || facts.depth == 32;
        error = "the screen is " + depth + "-bit with a pixel layout this back end does not draw; "
            + (sdlDraws ? std::string("W16_BACKEND=sdl draws on it")
                        : std::string("give the programs a 16- or 24-bit true-colour screen"));
        return std::nullopt;
    }
    return format;
}

} // namespace w16
