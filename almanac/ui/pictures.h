// Drawing the almanac's bitmap resources: the date pictures in their panel, and the About picture.
#pragma once

#include "kernel/types.h"

// The program instance whose resources hold the pictures; set at start.
extern w16::HINSTANCE AlmanacInstance;

// The bitmap resource's width, height and bits per pixel from its header;
// false when the program has no bitmap of that name or it cannot be loaded.
bool GetPictureSize(const char* name, w16::WORD* width, w16::WORD* height, w16::WORD* bitsPerPixel);

// Draws a loaded bitmap resource whole at (x, y) with the raster operation,
// through a palette of its own colours. Anything that fails is skipped.
void DrawPictureResource(w16::HDC dc, std::int16_t x, std::int16_t y, w16::HGLOBAL resource, w16::DWORD rop);

// The picture panel at the bottom left of a client area of height H: filled with
// `brush` over columns 0 to 154 and rows H - 158 to H - 1, with the picture drawn
// by AND 2 pixels in from the left and the bottom. The fill needs the picture
// only when `fillOnlyWithPicture` is set (the main screen's way).
void DrawPicturePanel(w16::HDC dc, int clientHeight, w16::HBRUSH brush, const char* pictureName,
    bool fillOnlyWithPicture);

// Finds, loads, draws and frees the bitmap `name` at (x, y); false when it is missing.
bool DrawNamedPicture(w16::HDC dc, int x, int y, const char* name, w16::DWORD rop);
