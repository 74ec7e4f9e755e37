// How the layer's pixels go to an X screen: whether the back end draws on the
// screen its root visual describes, and the conversion of a pixel to it.
#pragma once

#include "gdi/surface.h"

#include <cstdint>
#include <optional>
#include <string>

namespace w16 {

// What the server says of its root visual and of the pixmap format of its depth.
struct X11ScreenFacts {
    int depth = 24;
    int bitsPerPixel = 32;
    int scanlinePad = 32;   // bits
    bool trueColour = true; // TrueColor or DirectColor, not a colour map
    std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
    bool lsbFirst = true; // the server's image byte order
};

struct X11PixelFormat {
    int depth = 24;
    int bytes = 4; // a pixel
    int scanlinePad = 32;
    int shift[3] = {16, 8, 0}; // red, green, blue
    int width[3] = {8, 8, 8};
    // The layer's 0x00RRGGBB as the screen's pixel: each channel cut to its width.
    std::uint32_t Native(Pixel p) const;
};

// The format the back end draws in: 24-bit with 32 bits a pixel in the layer's
// own order, or 16-bit or 15-bit true colour. nullopt for any other screen, with
// `error` a reason that starts "the screen is" and says what would serve.
std::optional<X11PixelFormat> ChooseX11PixelFormat(const X11ScreenFacts& facts, std::string& error);

} // namespace w16
