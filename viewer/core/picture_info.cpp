// The picture information record's fields, and a media file's type by its extension.
#include "viewer/core/picture_info.h"

#include "kernel/codepage.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace w16;

void PictureInformation::Fill(std::span<const BYTE> data)
{
    // Clearing first wipes any earlier record, which a shorter one would otherwise leave showing
    // past its end.
    Clear();
    std::copy_n(data.begin(), std::min(data.size(), PictureInformationSize), m_bytes);
}

void PictureInformation::Clear()
{
    std::memset(m_bytes, 0, sizeof m_bytes);
}

WORD PictureInformation::Word(std::size_t at) const
{
    // Built byte by byte, so odd offsets and the host's byte order do not matter: 34 12 in hex
    // reads as 0x1234.
    return static_cast<WORD>(m_bytes[at] | m_bytes[at + 1] << 8);
}

DWORD PictureInformation::Dword(std::size_t at) const
{
    return static_cast<DWORD>(Word(at)) | static_cast<DWORD>(Word(at + 2)) << 16;
}

std::string PictureInformation::Text(std::size_t at, std::size_t width) const
{
    const char* text = reinterpret_cast<const char*>(m_bytes + at);
    // The search for the NUL stops at the width, so a full field never runs into the next.
    return std::string(text, strnlen(text, width));
}

PaletteColour PictureInformation::PaletteEntry(std::size_t index) const
{
    if (index >= PaletteEntries)
        return {0, 0, 0};
    // Three bytes an entry: the last starts at 345 + 765 = 1110 and ends just before Title.
    const BYTE* entry = m_bytes + PictureField::Palette + 3 * index;
    return {entry[0], entry[1], entry[2]};
}

void PictureInformation::ClearNextProgram()
{
    // NextProgram then returns an empty string.
    std::memset(m_bytes + PictureField::NextProgram, 0, PictureField::NextProgramWidth);
}

MediaType MediaTypeOf(const char* path)
{
    if (!path)
        return MediaType::None;
    while (*path == ' ')
        ++path;
    // A dot beyond the 80 characters is not seen.
    const std::string_view examined(path, strnlen(path, 80));
    const std::size_t componentAt = examined.find_last_of("\\/:");
    // Searching only the last component keeps a directory's dot, as in "a.b\tune", from counting.
    const std::string_view component =
        componentAt == std::string_view::npos ? examined : examined.substr(componentAt + 1);
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos)
        return MediaType::None;
    // A longer extension is cut, so ".WAVE" matches ".WAV".
    const std::string_view extension = component.substr(dot, 4);
    if (SameTextIgnoringCase(extension, ".WAV"))
        return MediaType::Wave;
    if (SameTextIgnoringCase(extension, ".MID"))
        return MediaType::Midi;
    if (SameTextIgnoringCase(extension, ".AVI"))
        return MediaType::Movie;
    return MediaType::None;
}
