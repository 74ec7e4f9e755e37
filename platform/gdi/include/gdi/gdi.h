// The GDI module in one include: surfaces, DCs, objects, drawing, DIBs, palettes, fonts, text and PNG.
#pragma once

#include "gdi/dc.h"
#include "gdi/dib.h"
#include "gdi/draw.h"
#include "gdi/font.h"
#include "gdi/objects.h"
#include "gdi/palette.h"
#include "gdi/png.h"
#include "gdi/surface.h"
#include "gdi/text.h"
