// JSON strings and word wrapping for the terminal view.
#include "almanac/cli/textout.h"

#include <cstdio>

std::string JsonString(std::string_view utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

static std::size_t Characters(std::string_view utf8)
{
    std::size_t count = 0;
    for (char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string WrapText(std::string_view utf8, std::size_t width)
{
    if (width == 0)
        return std::string(utf8);
    std::string out;
    std::size_t lineStart = 0;
    while (lineStart <= utf8.size()) {
        std::size_t lineEnd = utf8.find('\n', lineStart);
        std::string_view line =
            utf8.substr(lineStart, lineEnd == std::string_view::npos ? lineEnd : lineEnd - lineStart);
        std::size_t column = 0;
        std::size_t at = 0;
        while (at < line.size()) {
            std::size_t wordEnd = line.find(' ', at);
            std::string_view word = line.substr(at, wordEnd == std::string_view::npos ? wordEnd : wordEnd - at);
            std::size_t length = Characters(word);
            if (column > 0 && column + 1 + length > width) {
                out += '\n';
                column = 0;
            } else if (column > 0) {
                out += ' ';
                ++column;
            }
            out += word;
            column += length;
            at = wordEnd == std::string_view::npos ? line.size() : wordEnd + 1;
        }
        if (lineEnd == std::string_view::npos)
            break;
        out += '\n';
        lineStart = lineEnd + 1;
    }
    return out;
}
