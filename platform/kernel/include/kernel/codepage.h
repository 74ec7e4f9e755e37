// Windows-1252 ("ANSI") text to and from Unicode and UTF-8.
//
// Program texts are Windows-1252 bytes; the layer turns them into Unicode only
// where they leave the program: when a font draws them, or a terminal shows them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace w16 {

// The Unicode character of one ANSI byte. The five bytes that Windows-1252
// leaves undefined map to the C1 controls of the same value, as the platform does.
char32_t AnsiToUnicode(unsigned char byte);
// The ANSI byte of a Unicode character, if the code page has one.
std::optional<unsigned char> UnicodeToAnsi(char32_t ch);

std::string AnsiToUtf8(std::string_view ansi);

struct AnsiConversion {
    std::string text; // the ANSI bytes, when ok
    bool ok = false;
    std::size_t badOffset = 0; // byte offset of the first invalid or unmappable sequence
};
AnsiConversion Utf8ToAnsi(std::string_view utf8);

// Appends the UTF-8 form of one character.
void AppendUtf8(std::string& out, char32_t ch);

// Decodes the one UTF-8 sequence at `at` into `ch`; returns its length, or 0 when
// it is malformed or cut short. Only the shortest form of a Unicode scalar value
// passes: every check of host names and texts goes through it, so what one part
// of the system writes another (a launcher, iconv, a desktop-file reader) reads.
std::size_t DecodeUtf8(std::string_view s, std::size_t at, char32_t& ch);
// The whole text is well-formed UTF-8, by the same rule.
bool IsValidUtf8(std::string_view text);

// The lower-case form of a Windows-1252 letter (the code page's own pairs, beyond
// ASCII too); other bytes are their own fold. Every case-blind comparison in the
// layer goes through it, so class names, file names, resource names, list-box
// entries and mnemonics agree on which letters are the same.
unsigned char FoldCase(unsigned char byte);
// Equal after folding each byte.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
// Orders as the folded bytes do: below zero, zero or above zero, as strcmp does.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace w16
