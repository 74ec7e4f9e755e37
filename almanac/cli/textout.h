// Small output helpers of the terminal view: JSON strings and word wrapping.
#pragma once

#include <string>
#include <string_view>

// A JSON string literal, quotes included, of UTF-8 text.
std::string JsonString(std::string_view utf8);
// Wraps each line of UTF-8 text at word boundaries to at most `width` characters;
// a width of 0 leaves the text as it is. Words longer than the width stand alone.
std::string WrapText(std::string_view utf8, std::size_t width);
// UTF-8 text folded for a search that is blind to case and accents: ASCII
// letters in lower case, the Latin letters with marks (U+00C0 to U+017F) as
// their bare letters (æ as "ae", ß as "ss"), combining marks dropped.
std::string FoldForSearch(std::string_view utf8);
// Every line of `text` wrapped to `width` less the indent and indented by it;
// empty lines stay empty.
std::string IndentText(std::string_view utf8, std::size_t width, std::size_t indent);
