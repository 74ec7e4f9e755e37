// Filling the viewer's picture record, and reading the sequence list.
#include "record.h"

#include "kernel/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mkview {

namespace {

// Field offsets of the record; several are odd, as the record has no gaps.
constexpr std::size_t SignatureAt = 0;
constexpr std::size_t FormatByteAt = 9;
constexpr std::size_t AuxWord1At = 10;
constexpr std::size_t AuxWord2At = 12;
constexpr std::size_t AuxWord3At = 14;
constexpr std::size_t WidthAt = 16;
constexpr std::size_t HeightAt = 18;
constexpr std::size_t BitCountAt = 20;
constexpr std::size_t CreatorAt = 22;
constexpr std::size_t CreatorWidth = 29;
constexpr std::size_t FlagsAt = 51;
constexpr std::size_t DelayAt = 55;
constexpr std::size_t NextProgramAt = 57;
constexpr std::size_t MediaFileAt = 201;
constexpr std::size_t PaletteAt = 345;
constexpr std::size_t TitleAt = 1113;
constexpr std::size_t AboutAt = 1178;
constexpr std::size_t BackgroundAt = 1478;

// The record's kind for pictures made by this tool; the viewer reads none of it.
constexpr std::uint16_t AuxWord3Value = 104;
constexpr char CreatorText[] = "w16mkview 1.0";

void Put(std::array<std::uint8_t, RecordSize>& record, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        record[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Every text is checked to fit before it is put; the rest of the field stays zero.
void PutText(std::array<std::uint8_t, RecordSize>& record, std::size_t at, std::string_view text)
{
    std::memcpy(record.data() + at, text.data(), text.size());
}

std::string TooLong(const char* what, std::size_t length, std::size_t most)
{
    return std::string(what) + " is " + std::to_string(length) + " characters long; the record holds at most "
        + std::to_string(most);
}

} // namespace

std::string CheckSettings(const ViewerSettings& settings)
{
    if (settings.title.size() > MaxTitle)
        return TooLong("the title", settings.title.size(), MaxTitle);
    if (settings.about.size() > MaxAbout)
        return TooLong("the about text", settings.about.size(), MaxAbout);
    if (settings.mediaFile.size() > MaxPath)
        return TooLong("the media file's path", settings.mediaFile.size(), MaxPath);
    if (settings.nextProgram.size() > MaxPath)
        return TooLong("the next program's path", settings.nextProgram.size(), MaxPath);
    for (const std::string* text : {&settings.title, &settings.about, &settings.mediaFile, &settings.nextProgram})
        if (text->find('\0') != std::string::npos)
            return "a text holds a NUL character";
    if (settings.backgroundIndex > 255)
        return "the background index " + std::to_string(settings.backgroundIndex)
            + " is past the palette's 256 entries";
    return {};
}

std::optional<std::string> ToWindowsText(std::string_view utf8)
{
    w16::AnsiConversion converted = w16::Utf8ToAnsi(utf8);
    if (!converted.ok)
        return std::nullopt;
    return converted.text;
}

std::array<std::uint8_t, RecordSize> EncodeRecord(const ViewerSettings& settings, const ReducedPicture& picture)
{
    std::array<std::uint8_t, RecordSize> record{};
    PutText(record, SignatureAt, "VOLMIREX");
    record[FormatByteAt] = 1;
    Put(record, AuxWord1At, 1, 2);
    Put(record, AuxWord2At, 1, 2);
    Put(record, AuxWord3At, AuxWord3Value, 2);
    Put(record, WidthAt, static_cast<std::uint32_t>(picture.width), 2);
    Put(record, HeightAt, static_cast<std::uint32_t>(picture.height), 2);
    Put(record, BitCountAt, static_cast<std::uint32_t>(picture.bits), 2);
    static_assert(sizeof CreatorText <= CreatorWidth);
    PutText(record, CreatorAt, CreatorText);
    Put(record, FlagsAt, settings.flags, 4);
    Put(record, DelayAt, settings.delaySeconds, 2);
    PutText(record, NextProgramAt, settings.nextProgram);
    PutText(record, MediaFileAt, settings.mediaFile);
    for (std::size_t i = 0; i < picture.palette.size() && i < 256; ++i)
        std::memcpy(record.data() + PaletteAt + i * 3, picture.palette[i].data(), 3);
    PutText(record, TitleAt, settings.title);
    PutText(record, AboutAt, settings.about);
    Put(record, BackgroundAt, settings.backgroundIndex, 2);
    return record;
}

SequenceList ParseSequenceList(std::string_view text)
{
    SequenceList list;
    auto refuse = [&list](std::size_t line, const char* what) {
        list.lines.clear();
        list.errorLine = line;
        list.error = what;
        return list;
    };
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::vector<std::string> fields;
        std::size_t at = 0;
        while (true) {
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
                ++at;
            if (at == line.size() || (fields.empty() && line[at] == '#'))
                break;
            std::string field;
            if (line[at] == '"') {
                ++at;
                bool closed = false;
                while (at < line.size()) {
                    char c = line[at++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\'))
                        c = line[at++];
                    field += c;
                }
                if (!closed)
                    return refuse(number, "a quote is not closed");
            } else {
                while (at < line.size() && line[at] != ' ' && line[at] != '\t')
                    field += line[at++];
            }
            fields.push_back(std::move(field));
        }
        if (fields.empty())
            continue;
        SequenceLine entry;
        entry.line = number;
        entry.picture = fields[0];
        std::size_t next = 1;
        if (next < fields.size() && fields[next].rfind("--", 0) != 0)
            entry.media = fields[next++];
        entry.options.assign(fields.begin() + static_cast<std::ptrdiff_t>(next), fields.end());
        if (entry.picture.empty() || entry.picture.rfind("--", 0) == 0)
            return refuse(number, "it does not begin with a picture");
        list.lines.push_back(std::move(entry));
    }
    return list;
}

namespace {

// The Windows-1252 letters beyond ASCII: the accented and other Latin letters,
// and the few in the 0x80 row; not the signs, and not × and ÷ amid the letters.
bool IsWindowsLetter(unsigned char byte)
{
    switch (byte) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB5:
    case 0xBA: return true;
    default: return byte >= 0xC0 && byte != 0xD7 && byte != 0xF7;
    }
}

// The length of the UTF-8 sequence at `at`: 1 for a byte that opens none, or
// whose sequence is malformed or cut short, so that each stray byte stands for itself.
std::size_t SequenceLength(std::string_view text, std::size_t at)
{
    char32_t ch = 0;
    return std::max<std::size_t>(w16::DecodeUtf8(text, at, ch), 1);
}

} // namespace

std::string SequenceCopyName(std::string_view pictureStem)
{
    std::string name;
    for (std::size_t at = 0; at < pictureStem.size();) {
        const std::string_view character = pictureStem.substr(at, SequenceLength(pictureStem, at));
        at += character.size();
        // A character the code page lacks, or a byte that is not UTF-8, is no letter.
        const w16::AnsiConversion ansi = w16::Utf8ToAnsi(character);
        const unsigned char byte = ansi.ok ? static_cast<unsigned char>(ansi.text[0]) : 0;
        const bool kept = (byte < 0x80 && (std::isalnum(byte) != 0 || byte == '-' || byte == '_' || byte == '.'))
            || IsWindowsLetter(byte);
        name += kept ? character : std::string_view("_");
    }
    return name.empty() ? "picture" : name;
}

} // namespace mkview
