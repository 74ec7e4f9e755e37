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
// that apply to that copy alone (in the tool's own option syntax).
struct SequenceLine {
    std::string picture;
    std::string media;
    std::vector<std::string> options;
};

// Parses a sequence list: one picture a line, then optionally its media file,
// then any options beginning with "--"; a field holding blanks is written in
// double quotes ("\"" and "\\" escape a quote and a backslash). Blank lines
// and lines starting with '#' are skipped. On a malformed line, `error` names it.
std::vector<SequenceLine> ParseSequenceList(std::string_view text, std::string& error);

} // namespace mkview
