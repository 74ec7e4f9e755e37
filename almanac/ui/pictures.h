// Drawing the almanac's bitmap resources: the date pictures in their panel, and the About picture.
#pragma once

#include "kernel/types.h"

#include <cstdint>

// Draws a loaded bitmap resource whole at (x, y) with the raster operation,
// through a palette of its own colours. Anything that fails is skipped.
void DrawPictureResource(w16::HDC dc, std::int16_t x, std::int16_t y, w16::HGLOBAL resource, w16::DWORD rop);

// The picture panel at the bottom left of a client area of height H: filled with
// `brush` over columns 0 to PanelRight - 2 and rows H - PanelHeight to H - 1, with
// the picture drawn by AND PanelInset pixels in from the left and the bottom. The
// fill needs the picture only when `fillOnlyWithPicture` is set (the main screen's way).
void DrawPicturePanel(w16::HDC dc, int clientHeight, w16::HBRUSH brush, const char* pictureName,
    bool fillOnlyWithPicture);
// The panel's rectangle in a client area of height H, as DrawPicturePanel fills it.
w16::RECT PicturePanelRect(int clientHeight);

// Finds, loads, draws and frees the program's bitmap `name` at (x, y); false when it is missing.
bool DrawNamedPicture(w16::HDC dc, int x, int y, const char* name, w16::DWORD rop);
