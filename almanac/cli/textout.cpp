// JSON strings, word wrapping and search folding for the terminal view.
#include "almanac/cli/textout.h"

#include "kernel/codepage.h"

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

namespace {

// The bare letter of each of U+00C0..U+017F; '*' for a letter that folds to
// two, '-' for a sign that is no letter (the multiplication and division signs).
constexpr char LatinBase[] =
    "aaaaaa*ceeeeiiiidnooooo-ouuuuy**"
    "aaaaaa*ceeeeiiiidnooooo-ouuuuy*y"
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii**jjkkkllllllllll"
    "nnnnnnnnnoooooo**rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(sizeof LatinBase - 1 == 0x180 - 0xC0);

const char* TwoLetterFold(char32_t ch)
{
    switch (ch) {
    case 0xC6:
    case 0xE6: return "ae";
    case 0xDE:
    case 0xFE: return "th";
    case 0xDF: return "ss";
    case 0x132:
    case 0x133: return "ij";
    case 0x152:
    case 0x153: return "oe";
    default: return nullptr;
    }
}

// The next character of UTF-8 text; a byte that starts no good sequence is taken alone.
char32_t NextCharacter(std::string_view utf8, std::size_t& at)
{
    const unsigned char lead = static_cast<unsigned char>(utf8[at++]);
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead < 0x80 || more == 0 || at + static_cast<std::size_t>(more) > utf8.size())
        return lead;
    char32_t ch = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        const unsigned char next = static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return lead;
        ch = (ch << 6) | (next & 0x3F);
    }
    at += static_cast<std::size_t>(more);
    return ch;
}

} // namespace

std::string FoldForSearch(std::string_view utf8)
{
    std::string out;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const char32_t ch = NextCharacter(utf8, at);
        if (ch >= 0x300 && ch < 0x370)
            continue; // a combining mark, as a decomposed "é" carries
        if (ch < 0x80) {
            out += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch);
        } else if (const char* two = TwoLetterFold(ch)) {
            out += two;
        } else if (ch >= 0xC0 && ch < 0x180 && LatinBase[ch - 0xC0] != '-') {
            out += LatinBase[ch - 0xC0];
        } else {
            w16::AppendUtf8(out, ch);
        }
    }
    return out;
}

std::string IndentText(std::string_view utf8, std::size_t width, std::size_t indent)
{
    const std::string wrapped = WrapText(utf8, width > indent + 10 ? width - indent : (width ? 10 : 0));
    std::string out;
    std::size_t lineStart = 0;
    while (lineStart <= wrapped.size()) {
        std::size_t lineEnd = wrapped.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = wrapped.size();
        if (lineEnd > lineStart)
            out.append(indent, ' ').append(wrapped, lineStart, lineEnd - lineStart);
        if (lineEnd == wrapped.size())
            break;
        out += '\n';
        lineStart = lineEnd + 1;
    }
    return out;
}
