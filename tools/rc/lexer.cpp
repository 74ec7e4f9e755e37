// Tokens of one script line, and numbers.
#include "lexer.h"

#include "kernel/codepage.h"

#include <charconv>
#include <cstdio>

namespace w16rc {

namespace {

// Turns text into lines, lines into tokens, and number words into range-checked values. SplitLines
// hands out views into the caller's text, and LexLine walks one such line from left to right,
// choosing by the character it meets: blank, comment, pipe, string or word. Quoted text gathers as
// UTF-8 and goes through Flush, which brings it to the wanted form, while \x bytes bypass that
// step. LexLine reports a mistake itself and gives up the line; ParseNumber and the word tests
// report nothing and leave the message to their caller.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character at the start of `utf8`, named for a message: "U+2713", or the
// offending byte when the text is not UTF-8 at all.
std::string DescribeCharacter(std::string_view utf8)
{
    const auto lead = static_cast<unsigned char>(utf8[0]);
    char buffer[48];
    char32_t ch = 0;
    if (lead >= 0x80 && w16::DecodeUtf8(utf8, 0, ch) > 0) {
        std::snprintf(buffer, sizeof buffer, "character U+%04X has no Windows-1252 form", static_cast<unsigned>(ch));
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "byte 0x%02X is not UTF-8 text", static_cast<unsigned>(lead));
    return buffer;
}

// Turns the literal UTF-8 run of a string into its final form and appends it.
bool Flush(std::string& literal, std::string& out, StringForm form, const Location& where, Diagnostics& diagnostics)
{
    // Appended byte for byte, so a conversion error can arise only in the Ansi form.
    if (form == StringForm::Utf8) {
        out += literal;
        literal.clear();
        return true;
    }
    w16::AnsiConversion ansi = w16::Utf8ToAnsi(literal);
    // On failure `out` is left as it was, and `badOffset` picks the character to name in the
    // message.
    if (!ansi.ok) {
        diagnostics.Error(where.file, where.line,
            "in string: " + DescribeCharacter(std::string_view(literal).substr(ansi.badOffset)));
        return false;
    }
    out += ansi.text;
    literal.clear();
    return true;
}

} // namespace

std::string Quoted(std::string_view word)
{
    return "'" + std::string(word) + "'";
}

std::optional<std::vector<Token>> LexLine(std::string_view line, StringForm form, const Location& where,
    Diagnostics& diagnostics)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    // Returns nullopt so that a caller can report and leave LexLine in one statement.
    auto fail = [&](const std::string& message) {
        diagnostics.Error(where.file, where.line, message);
        return std::nullopt;
    };
    // Tested over the whole line at once, so a zero byte is refused even in a comment.
    if (line.find('\0') != std::string_view::npos)
        return fail("a zero byte in the line");
    while (i < line.size()) {
        const char c = line[i];
        if (IsBlank(c)) {
            ++i;
        } else if (c == '#') {
            // A '#' inside quotes does not get here, because the string branch consumes everything
            // up to the closing quote.
            break;
        } else if (c == '|') {
            tokens.push_back({Token::Kind::Pipe, "|"});
            ++i;
        } else if (c == '"') {
            ++i;
            // `literal` holds UTF-8 still to be converted, `text` the bytes already in final form.
            // In the Ansi form an é typed as C3 A9 and followed by \xE9 ends as E9 E9.
            std::string literal;
            std::string text;
            bool closed = false;
            while (i < line.size()) {
                const char s = line[i++];
                if (s == '"') {
                    closed = true;
                    break;
                }
                if (s != '\\') {
                    literal += s;
                    continue;
                }
                // A backslash at the very end of the line leaves `closed` false, so it is reported
                // as an unterminated string.
                if (i >= line.size())
                    break;
                const char e = line[i++];
                switch (e) {
                case 'n': literal += '\n'; break;
                case 'r': literal += '\r'; break;
                case 't': literal += '\t'; break;
                case '"': literal += '"'; break;
                case '\\': literal += '\\'; break;
                case 'x': {
                    // A missing digit counts as -1, the same as a wrong one. Only two digits are
                    // taken, so \x414 is the byte 0x41 followed by an ordinary '4'.
                    const int high = i < line.size() ? HexDigit(line[i]) : -1;
                    const int low = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                    if (high < 0 || low < 0)
                        return fail("in string: \\x takes exactly two hex digits");
                    i += 2;
                    const int value = high * 16 + low;
                    if (value == 0)
                        return fail("in string: \\x00 cannot be stored, as strings end at a zero byte");
                    // The byte is already in its final form: no code-page conversion.
                    if (!Flush(literal, text, form, where, diagnostics))
                        return std::nullopt;
                    text += static_cast<char>(value);
                    break;
                }
                default:
                    return fail("in string: unknown escape " + Quoted(std::string("\\") + e)
                        + " (known: \\n \\r \\t \\\" \\\\ \\xNN)");
                }
            }
            if (!closed)
                return fail("unterminated string");
            if (!Flush(literal, text, form, where, diagnostics))
                return std::nullopt;
            tokens.push_back({Token::Kind::String, std::move(text)});
        } else {
            // The word has at least one character, since the branches above took everything that
            // stops this loop. A quote ends a word, so ab"c" gives a word and a string.
            const std::size_t start = i;
            while (i < line.size() && !IsBlank(line[i]) && line[i] != '|' && line[i] != '"' && line[i] != '#')
                ++i;
            tokens.push_back({Token::Kind::Word, std::string(line.substr(start, i - start))});
        }
    }
    return tokens;
}

// Looks at the first digit alone, so 12ab counts as a number here and ParseNumber then refuses it.
// That lets the caller complain about a bad number and not about a bad name.
bool LooksLikeNumber(std::string_view word)
{
    if (!word.empty() && word[0] == '-')
        word.remove_prefix(1);
    return !word.empty() && word[0] >= '0' && word[0] <= '9';
}

// An empty word fails, which is how IsSymbol turns down a name such as "app::" with an empty last
// piece.
bool IsIdentifier(std::string_view word)
{
    if (word.empty() || (word[0] >= '0' && word[0] <= '9'))
        return false;
    for (char c : word)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::optional<long long> ParseNumber(std::string_view word, long long min, long long max)
{
    bool negative = false;
    if (!word.empty() && word[0] == '-') {
        negative = true;
        word.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for this branch; it is read as decimal and refused at the 'x'. A
    // leading zero alone does not change the base, so 010 is ten.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    // Refuses a second sign, as in --5 or 0x-5.
    if (word.empty() || word[0] == '-' || word[0] == '+')
        return std::nullopt;
    unsigned long long magnitude = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), magnitude, base);
    // Stopping short of the end means stray characters, as in 12ab. The limit of 2^62 lets the
    // magnitude be cast to long long and negated without overflow.
    if (error != std::errc() || end != word.data() + word.size() || magnitude > (1ull << 62))
        return std::nullopt;
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// The views point into `text`, which must outlive them. Empty lines are kept so that callers can
// count lines, but a final line end adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        // Without this exit, `end + 1` would wrap to 0, nothing would be removed and the loop
        // would not end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace w16rc
