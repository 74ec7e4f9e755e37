// The header of the almanac's pictures, bitmap resources in the packed DIB form,
// read only as far as the resource reaches.
#pragma once

#include "kernel/types.h"

#include <cstddef>

struct PictureSize {
    w16::WORD width;  // the low words of the header's width and height,
    w16::WORD height; // as the program always read them
    w16::WORD bitsPerPixel;
};

// The size from the first `size` bytes of a packed DIB; false when they end
// before the header's bit count.
bool ReadPictureSize(const void* bytes, std::size_t size, PictureSize* picture);

// Where a packed DIB's rows begin: after the whole header and its colour table,
// which pictures of more than 8 bits a pixel do not have.
std::size_t PictureRowsOffset(w16::WORD bitsPerPixel);
// The entries of that colour table: 2 to the bits up to 8 bits a pixel, else none.
int PictureColourCount(w16::WORD bitsPerPixel);

// The size of the bitmap resource `name` of `instance`; false when there is no
// bitmap of that name, it cannot be loaded or it is too short for the fields.
bool GetPictureSize(w16::HINSTANCE instance, const char* name, PictureSize* picture);
