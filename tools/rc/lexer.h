// Splits one line of a resource script or dialog file into tokens.
//
// A line holds bare words (runs of anything but blanks, '|', '"' and '#'),
// quoted strings with C escapes, and '|'. A '#' outside a string ends the line.
#pragma once

#include "diagnostics.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace w16rc {

struct Token {
    enum class Kind { Word, String, Pipe };
    Kind kind;
    std::string text; // a word as written; a string with its escapes resolved
};

// What the bytes of a quoted string become. Texts that programs show are
// Windows-1252; file names stay as the host's UTF-8 bytes.
enum class StringForm { Ansi, Utf8 };

// nullopt after reporting the mistake.
std::optional<std::vector<Token>> LexLine(std::string_view line, StringForm form, const Location& where,
    Diagnostics& diagnostics);

// A number in decimal or 0x hexadecimal, with an optional minus sign; nullopt
// for anything else, or outside [min, max].
std::optional<long long> ParseNumber(std::string_view word, long long min, long long max);
bool LooksLikeNumber(std::string_view word);

// A C++ identifier: letters, digits and '_', not starting with a digit.
bool IsIdentifier(std::string_view word);

// Splits a file into lines, dropping the line ends ("\n" or "\r\n").
std::vector<std::string_view> SplitLines(std::string_view text);

// The word as a message quotes it.
std::string Quoted(std::string_view word);

} // namespace w16rc
