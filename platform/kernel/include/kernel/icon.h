// Program icons: decoding the .ico form kept in resources, the icon handles
// that LoadIcon gives out for the window manager to draw, and icons read from
// program and icon files on disk.
#pragma once

#include "kernel/resource.h"
#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace w16 {

// One decoded picture, top row first, each pixel 0xAARRGGBB with straight
// (not premultiplied) alpha. Pixels that the mask cuts out are 0.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// Reads a whole .ico file and decodes the picture nearest `preferredSize`
// pixels wide (a larger one before a smaller one at the same distance, then
// the most colours). Pictures stored as device-independent bitmaps of 1, 4, 8,
// 24 or 32 bits per pixel with their AND mask are read; PNG pictures are not,
// and a picture that cannot be read gives way to the next best one. Every read
// is checked against `size`; nullopt when no picture can be read, or when the
// directory points outside the file.
//
// The mask's "inverted screen" pixels (mask set over a non-black colour) are
// drawn as transparent: a layer that draws in ARGB has no XOR.
std::optional<IconImage> DecodeIcon(const void* bytes, std::size_t size, int preferredSize = 32);

// Our programs keep each icon as one RT_GROUP_ICON resource holding the whole
// .ico file, rather than a directory plus one RT_ICON resource per picture.
// LoadIcon decodes the picture at the platform's icon size of 32 pixels. Loading
// the same icon again gives the same handle while it lives. nullptr when the
// instance, the resource or its pictures are missing or malformed; the system's
// own icons (a null instance) are not provided.
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
BOOL DestroyIcon(HICON icon);
// Wraps an image the layer made itself in an icon handle.
HICON CreateIconFromImage(IconImage image);
// The picture behind an icon handle, or nullptr for a zero, stale or foreign one.
const IconImage* IconImageOf(HICON icon);

// The picture of icon number `index` in a file, as ExtractIcon would name it,
// decoded at the size nearest `preferredSize` as DecodeIcon chooses:
// - an .ico file (known by its header, whatever its name) has the one icon 0;
// - a program file of ours (a 64-bit little-endian ELF file) has the icons of
//   its resource script in the script's order, so 0 is the program's main icon;
//   a prepared copy's appended icons come before them (see kernel/icon_block.h);
// - anything else, a PNG picture included, has none: a PNG file is already what
//   a desktop wants, and is better copied than decoded and encoded again.
// nullopt when the file has no such icon or it cannot be read. Only the headers
// and the icons are read, each checked against the file's size, so a large or
// hostile file costs no more than a small one; only a regular file is opened.
std::optional<IconImage> ExtractIconImage(const std::string& hostPath, int index, int preferredSize = 32);
// The same for a file's bytes already in memory.
std::optional<IconImage> ExtractIconImageFromBytes(std::span<const BYTE> file, int index, int preferredSize = 32);

} // namespace w16
