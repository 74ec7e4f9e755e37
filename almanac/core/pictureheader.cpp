// Reading the almanac's picture headers within their resources' bounds.
#include "almanac/core/pictureheader.h"

#include "gdi/dib.h"
#include "kernel/memory.h"
#include "kernel/resource.h"

#include <algorithm>
#include <cstring>

using namespace w16;

// The fields read are those up to the bit count; the rest of the header may be cut off.
static const std::size_t SizeFieldsEnd = offsetof(BITMAPINFOHEADER, biBitCount) + sizeof(WORD);

bool ReadPictureSize(const void* bytes, std::size_t size, PictureSize* picture)
{
    if (!bytes || size < SizeFieldsEnd)
        return false;
    // Copied out, so that a resource cut short is never read past its end and alignment does not matter.
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, std::min(size, sizeof header));
    picture->width = LOWORD(static_cast<DWORD>(header.biWidth));
    picture->height = LOWORD(static_cast<DWORD>(header.biHeight));
    picture->bitsPerPixel = header.biBitCount;
    return true;
}

int PictureColourCount(WORD bitsPerPixel)
{
    return bitsPerPixel >= 1 && bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
}

std::size_t PictureRowsOffset(WORD bitsPerPixel)
{
    return sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<std::size_t>(PictureColourCount(bitsPerPixel));
}

bool GetPictureSize(HINSTANCE instance, const char* name, PictureSize* picture)
{
    HRSRC info = FindResource(instance, name, RT_BITMAP);
    HGLOBAL resource = info ? LoadResource(instance, info) : HGLOBAL{};
    if (!resource)
        return false;
    const void* bytes = LockResource(resource);
    bool read = ReadPictureSize(bytes, bytes ? SizeofResource(instance, info) : 0, picture);
    if (bytes)
        GlobalUnlock(resource);
    FreeResource(resource);
    return read;
}
