// Windows-1252 to and from Unicode and UTF-8.
#include "kernel/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace w16 {

namespace {

// 0x80..0x9F are the only bytes that differ from ISO 8859-1.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

} // namespace

// Every byte has a result. The table maps 0x81, 0x8D, 0x8F, 0x90 and 0x9D to themselves, so they
// survive a round trip through UnicodeToAnsi.
char32_t AnsiToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    return byte;
}

std::optional<unsigned char> UnicodeToAnsi(char32_t ch)
{
    // U+0080 to U+009F must go through the table: U+0081 is in it, but U+0080 is not and has no
    // byte.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<unsigned char>(ch);
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == ch)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

// The value is not checked, so the caller must pass a valid character. Those from AnsiToUnicode
// end at 0x2122 and take three bytes at most.
void AppendUtf8(std::string& out, char32_t ch)
{
    auto put = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
    if (ch < 0x80) {
        put(ch);
    } else if (ch < 0x800) {
        put(0xC0 | (ch >> 6));
        put(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        put(0xE0 | (ch >> 12));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    } else {
        put(0xF0 | (ch >> 18));
        put(0x80 | ((ch >> 12) & 0x3F));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    }
}

std::string AnsiToUtf8(std::string_view ansi)
{
    std::string out;
    // The extra eighth is only a guess that saves regrowth; 80 euro signs need 240 bytes and the
    // string grows past the 90 reserved.
    out.reserve(ansi.size() + ansi.size() / 8);
    for (char c : ansi)
        AppendUtf8(out, AnsiToUnicode(static_cast<unsigned char>(c)));
    return out;
}

unsigned char FoldCase(unsigned char byte)
{
    // A-Z, and the Latin-1 capitals but the multiplication sign (0xD7), which has no pair.
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7))
        return static_cast<unsigned char>(byte + 0x20);
    // These pairs lie outside the 0x20 distance: 0x8A to 0x9A is 0x10 apart, 0x9F to 0xFF is 0x60.
    switch (byte) {
    case 0x8A: return 0x9A; // S caron
    case 0x8C: return 0x9C; // OE
    case 0x8E: return 0x9E; // Z caron
    case 0x9F: return 0xFF; // Y diaeresis
    default: return byte;
    }
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    // Folding maps one byte to one byte, so texts of different lengths can never match.
    return a.size() == b.size() && CompareTextIgnoringCase(a, b) == 0;
}

// Orders by folded byte value, not by any language's alphabet; when one text is the beginning of
// the other, the shorter comes first.
int CompareTextIgnoringCase(std::string_view a, std::string_view b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::size_t DecodeUtf8(std::string_view s, std::size_t at, char32_t& ch)
{
    if (at >= s.size())
        return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(at);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        ch = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, ch = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, ch = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, ch = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > s.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        ch = (ch << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms (C0, C1, E0 80-9F, F0 80-8F), surrogates (ED A0-BF) and values
    // past the last plane (F4 90 and up, F5-F7) are not characters, only byte patterns.
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return 0;
    return length;
}

bool IsValidUtf8(std::string_view text)
{
    char32_t ch = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = DecodeUtf8(text, at, ch);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// All or nothing: the first malformed sequence or character without a byte empties the text and
// leaves its byte offset in badOffset. Empty input succeeds.
AnsiConversion Utf8ToAnsi(std::string_view utf8)
{
    AnsiConversion result;
    result.text.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t ch = 0;
        std::size_t length = DecodeUtf8(utf8, at, ch);
        std::optional<unsigned char> byte = length ? UnicodeToAnsi(ch) : std::nullopt;
        if (!byte) {
            result.text.clear();
            result.badOffset = at;
            return result;
        }
        result.text.push_back(static_cast<char>(*byte));
        at += length;
    }
    result.ok = true;
    return result;
}

} // namespace w16
