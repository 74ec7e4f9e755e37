// The names of control numbers: the platform's, and those read from a program's header.
#include "symbols.h"

#include "lexer.h"
#include "user/user.h"

#include <optional>
#include <vector>

namespace w16rc {

namespace {

// The dialog results the dialog manager and message boxes return. Each value
// is user.h's constant, so that the names here cannot drift from the platform's.
struct PlatformName {
    std::string_view name;
    int value;
};

constexpr PlatformName PlatformNames[] = {
    {"IDOK", w16::IDOK},
    {"IDCANCEL", w16::IDCANCEL},
    {"IDABORT", w16::IDABORT},
    {"IDRETRY", w16::IDRETRY},
    {"IDIGNORE", w16::IDIGNORE},
    {"IDYES", w16::IDYES},
    {"IDNO", w16::IDNO},
};

// The line without its comments; `open` carries a "/*" that the line leaves open
// into the next one. A comment counts as a blank, as it does to the C++ compiler.
std::string WithoutComments(std::string_view line, bool& open)
{
    std::string code;
    std::size_t i = 0;
    while (i < line.size()) {
        if (open) {
            const std::size_t end = line.find("*/", i);
            if (end == std::string_view::npos)
                break;
            open = false;
            i = end + 2;
            code += ' ';
        } else if (line.compare(i, 2, "//") == 0) {
            break;
        } else if (line.compare(i, 2, "/*") == 0) {
            open = true;
            i += 2;
        } else {
            code += line[i++];
        }
    }
    return code;
}

bool IsWordCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Words (runs of letters, digits and '_') and every other character on its own.
std::vector<std::string> Pieces(std::string_view code)
{
    // "Id = -5;" gives "Id", "=", "-", "5", ";", so the spacing of a line never matters to the
    // callers, while "0x7F" stays one word.
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
        } else if (IsWordCharacter(c)) {
            const std::size_t start = i;
            while (i < code.size() && IsWordCharacter(code[i]))
                ++i;
            pieces.emplace_back(code.substr(start, i - start));
        } else {
            pieces.emplace_back(1, c);
            ++i;
        }
    }
    return pieces;
}

// One constant line taken apart; nullopt when the line is not one.
struct Constant {
    std::string name;
    bool isUnsigned = false;
    std::string number; // with its minus sign
};

std::optional<Constant> ParseConstant(const std::vector<std::string>& pieces)
{
    std::size_t at = 0;
    // Moves on only when the piece matches, so a failed take leaves the place unchanged for the
    // next alternative.
    auto take = [&](std::string_view wanted) {
        if (at < pieces.size() && pieces[at] == wanted) {
            ++at;
            return true;
        }
        return false;
    };
    Constant c;
    if (!take("inline") || !take("constexpr"))
        return std::nullopt;
    if (take("unsigned")) {
        c.isUnsigned = true;
        // The result is ignored on purpose: "unsigned" and "unsigned int" mean the same.
        take("int");
    } else if (!take("int")) {
        return std::nullopt;
    }
    if (at >= pieces.size() || !IsIdentifier(pieces[at]))
        return std::nullopt;
    c.name = pieces[at++];
    if (!take("="))
        return std::nullopt;
    // Pieces has split the minus sign from its digits; it is joined on again here so that
    // ParseNumber sees the signed value.
    if (take("-"))
        c.number = "-";
    if (at >= pieces.size() || !LooksLikeNumber(pieces[at]))
        return std::nullopt;
    c.number += pieces[at++];
    // Nothing may follow the semicolon, so two constants on one line are refused rather than the
    // second being lost.
    if (!take(";") || at != pieces.size())
        return std::nullopt;
    return c;
}

std::string Place(const Location& where)
{
    return where.line > 0 ? "at " + where.file + ":" + std::to_string(where.line) : "by the platform";
}

} // namespace

Symbols::Symbols()
{
    for (const PlatformName& p : PlatformNames)
        m_names.emplace(std::string(p.name), Symbol{p.value, {}});
}

bool Symbols::ReadHeader(std::string_view text, std::string_view file, Diagnostics& diagnostics)
{
    // The diagnostics may already hold errors from elsewhere, so success is judged by whether the
    // count grew during this call.
    const std::size_t errorsBefore = diagnostics.ErrorCount();
    bool commentOpen = false;
    int commentLine = 0;
    std::vector<int> namespaceLines; // where each namespace still open began
    int lineNumber = 0;
    for (std::string_view line : SplitLines(text)) {
        ++lineNumber;
        auto fail = [&](const std::string& message) { diagnostics.Error(file, lineNumber, message); };
        if (!commentOpen)
            commentLine = lineNumber;
        const std::vector<std::string> pieces = Pieces(WithoutComments(line, commentOpen));
        if (pieces.empty() || pieces == std::vector<std::string>{"#", "pragma", "once"})
            continue;
        // Exactly three pieces are wanted, so an unnamed namespace or "a::b" falls through to the
        // error for an unknown line.
        if (pieces.size() == 3 && pieces[0] == "namespace" && IsIdentifier(pieces[1]) && pieces[2] == "{") {
            namespaceLines.push_back(lineNumber);
            continue;
        }
        if (pieces == std::vector<std::string>{"}"}) {
            if (namespaceLines.empty())
                fail("a '}' that closes no namespace");
            else
                namespaceLines.pop_back();
            continue;
        }
        std::optional<Constant> c = ParseConstant(pieces);
        if (!c) {
            fail(
                "expected a constant such as 'inline constexpr int IdName = 101;' (a SYMBOLS header holds only "
                "those, namespaces, '#pragma once' and comments)");
            continue;
        }
        // A long long holds both ranges in full, so the check happens before anything is narrowed.
        // The zero minimum refuses any negative unsigned value.
        const long long min = c->isUnsigned ? 0 : -2147483648ll;
        const long long max = c->isUnsigned ? 4294967295ll : 2147483647ll;
        std::optional<long long> value = ParseNumber(c->number, min, max);
        if (!value) {
            // Tries again with far wider limits only to choose the message: 2147483648 for an int
            // is a number that does not fit, not a malformed one.
            if (ParseNumber(c->number, -(1ll << 62), 1ll << 62))
                fail(c->name + " = " + c->number + " does not fit " + (c->isUnsigned ? "an unsigned" : "an int"));
            else
                fail(c->name + ": " + Quoted(c->number) + " is not a number");
            continue;
        }
        const Location where{std::string(file), lineNumber};
        // The first definition stays in the map, and emplace hands back that entry for the
        // message. Namespaces are not part of the key, so the same name in two of them clashes,
        // even with equal values.
        if (auto [it, fresh] = m_names.emplace(c->name, Symbol{*value, where}); !fresh)
            fail(Quoted(c->name) + " is already defined " + Place(it->second.where));
    }
    if (commentOpen)
        diagnostics.Error(file, commentLine, "a comment opened with /* is never closed");
    for (int line : namespaceLines)
        diagnostics.Error(file, line, "the namespace is never closed");
    // Constants read before or after a mistake stay in the map even when this returns false.
    return diagnostics.ErrorCount() == errorsBefore;
}

const Symbol* Symbols::Find(std::string_view name) const
{
    // The map's std::less<> lets a string_view be looked up without building a string. Entries are
    // never erased, so the returned pointer holds as long as this object does; an unknown name
    // gives null.
    auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : &it->second;
}

} // namespace w16rc
