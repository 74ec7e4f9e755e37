// The picture information record that every prepared viewer carries, and the
// rule that tells a media file's type by its extension: both without a window.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr std::size_t PictureInformationSize = 1542;
inline constexpr std::size_t PaletteEntries = 256;

// The bits of Flags. Nothing in the upper 16 bits means anything.
inline constexpr w16::DWORD StartMaximised = 0x01;
inline constexpr w16::DWORD CloseAfterDelay = 0x02;
inline constexpr w16::DWORD CloseOnClick = 0x08;
inline constexpr w16::DWORD PlayAtStart = 0x10;
inline constexpr w16::DWORD PaletteBackground = 0x20;
inline constexpr w16::DWORD NoBorder = 0x40;
inline constexpr w16::DWORD CentreWhenMaximised = 0x80;

// Where each field lies: packed, little-endian, several at odd offsets.
namespace PictureField {
inline constexpr std::size_t Signature = 0, SignatureWidth = 9;
inline constexpr std::size_t FormatByte = 9;
inline constexpr std::size_t AuxWord1 = 10;
inline constexpr std::size_t AuxWord2 = 12;
inline constexpr std::size_t AuxWord3 = 14;
inline constexpr std::size_t Width = 16;
inline constexpr std::size_t Height = 18;
inline constexpr std::size_t BitCount = 20;
inline constexpr std::size_t CreatorText = 22, CreatorTextWidth = 29;
inline constexpr std::size_t Flags = 51;
inline constexpr std::size_t DelaySeconds = 55;
inline constexpr std::size_t NextProgram = 57, NextProgramWidth = 144;
inline constexpr std::size_t MediaFile = 201, MediaFileWidth = 144;
inline constexpr std::size_t Palette = 345;
inline constexpr std::size_t Title = 1113, TitleWidth = 65;
inline constexpr std::size_t AboutText = 1178, AboutTextWidth = 300;
inline constexpr std::size_t BackgroundIndex = 1478;
inline constexpr std::size_t Reserved = 1480, ReservedWidth = 62;
} // namespace PictureField

struct PaletteColour {
    w16::BYTE red;
    w16::BYTE green;
    w16::BYTE blue;
};

// The record as the viewer holds it: its bytes as they came, read through named
// accessors. A text field without a NUL in its width is cut at its width.
class PictureInformation {
public:
    // Takes the first 1542 bytes of `data`; a shorter record leaves the rest zero.
    void Fill(std::span<const w16::BYTE> data);
    void Clear();

    std::string Signature() const { return Text(PictureField::Signature, PictureField::SignatureWidth); }
    w16::BYTE FormatByte() const { return m_bytes[PictureField::FormatByte]; }
    w16::WORD AuxWord1() const { return Word(PictureField::AuxWord1); }
    w16::WORD AuxWord2() const { return Word(PictureField::AuxWord2); }
    w16::WORD AuxWord3() const { return Word(PictureField::AuxWord3); }
    std::int16_t Width() const { return static_cast<std::int16_t>(Word(PictureField::Width)); }
    std::int16_t Height() const { return static_cast<std::int16_t>(Word(PictureField::Height)); }
    // Only the low byte counts.
    w16::BYTE BitCount() const { return m_bytes[PictureField::BitCount]; }
    std::string CreatorText() const { return Text(PictureField::CreatorText, PictureField::CreatorTextWidth); }
    w16::DWORD Flags() const { return Dword(PictureField::Flags); }
    w16::WORD DelaySeconds() const { return Word(PictureField::DelaySeconds); }
    std::string NextProgram() const { return Text(PictureField::NextProgram, PictureField::NextProgramWidth); }
    std::string MediaFile() const { return Text(PictureField::MediaFile, PictureField::MediaFileWidth); }
    // An index past the palette gives black.
    PaletteColour PaletteEntry(std::size_t index) const;
    std::string Title() const { return Text(PictureField::Title, PictureField::TitleWidth); }
    std::string AboutText() const { return Text(PictureField::AboutText, PictureField::AboutTextWidth); }
    w16::WORD BackgroundIndex() const { return Word(PictureField::BackgroundIndex); }

    // The one change of a run: the user aborted the image sequence.
    void ClearNextProgram();

    std::span<const w16::BYTE, PictureInformationSize> Bytes() const { return m_bytes; }

private:
    w16::WORD Word(std::size_t at) const;
    w16::DWORD Dword(std::size_t at) const;
    std::string Text(std::size_t at, std::size_t width) const;

    w16::BYTE m_bytes[PictureInformationSize] = {};
};

enum class MediaType { None, Wave, Midi, Movie };

// The type a media file's name gives: leading blanks skipped, the first 80
// characters looked at, the extension taken from the last dot of the last path
// component (behind "\", "/" or a drive's ":"), cut to the dot and three more,
// compared with ".WAV", ".MID" and ".AVI" without regard to case.
MediaType MediaTypeOf(const char* path);
