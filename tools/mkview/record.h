// The viewer's picture record ("PictureInformation", 1542 bytes) as the
// preparing tool fills it, and the checks that keep every text in its field.
#pragma once

#include "picture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mkview {

inline constexpr std::size_t RecordSize = 1542;

// The option bits of the record's Flags.
enum RecordFlag : std::uint32_t {
    StartMaximised = 0x01,
    CloseAfterDelay = 0x02,
    CloseOnClick = 0x08,
    PlayAtStart = 0x10,
    PaletteBackground = 0x20,
    NoBorder = 0x40,
    CentreWhenMaximised = 0x80,
};

// The texts are Windows-1252 bytes.
struct ViewerSettings {
    std::string title;
    std::string about;
    std::uint16_t delaySeconds = 0;
    std::uint32_t flags = 0;
    std::string mediaFile;
    std::string nextProgram;
    std::uint16_t backgroundIndex = 0;
};

// The longest text each field holds, its NUL not counted.
inline constexpr std::size_t MaxTitle = 64;
inline constexpr std::size_t MaxAbout = 299;
inline constexpr std::size_t MaxPath = 143;

// One line naming the first text that does not fit its field, or empty.
std::string CheckSettings(const ViewerSettings& settings);

// A UTF-8 text given on the command line or in a list as Windows-1252 bytes;
// nullopt when it has a character the code page lacks (the viewer draws
// nothing else).
std::optional<std::string> ToWindowsText(std::string_view utf8);

std::array<std::uint8_t, RecordSize> EncodeRecord(const ViewerSettings& settings, const ReducedPicture& picture);

// One line of a sequence list: a picture, an optional media file, and options
// that apply to that copy alone (in the tool's own option syntax), with the
// number of the line that names them, for messages.
struct SequenceLine {
    std::size_t line = 0;
    std::string picture;
    std::string media;
    std::vector<std::string> options;
};

// A list read: its lines, or, when one is malformed, its number and what is wrong.
struct SequenceList {
    std::vector<SequenceLine> lines;
    std::size_t errorLine = 0;
    std::string error;
};

// Parses a sequence list: one picture a line, then optionally its media file,
// then any options beginning with "--"; a field holding blanks is written in
// double quotes ("\"" and "\\" escape a quote and a backslash). Blank lines
// and lines starting with '#' are skipped. A malformed line gives no lines.
SequenceList ParseSequenceList(std::string_view text);

// The name of a sequence's copy made of its picture's file name (UTF-8, as the
// host's names are): letters and digits that Windows-1252 has, '-', '_' and '.'
// kept, so that the record can name the copy; anything else (a blank, a quote,
// a sign, a byte that is not UTF-8) becomes '_'. "picture" when nothing is left.
std::string SequenceCopyName(std::string_view pictureStem);

} // namespace mkview
