// Splitting command lines into the program and its words.
#include "kernel/command_line.h"

#include "kernel/codepage.h"

namespace w16 {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

} // namespace

// The program comes back without its quotes, while the arguments stay one raw string, with quotes
// and backslashes left for SplitArguments.
CommandLineParts SplitCommandLine(std::string_view line)
{
    line = TrimLeft(line);
    CommandLineParts parts;
    std::size_t end = 0;
    if (!line.empty() && line.front() == '"') {
        std::size_t close = line.find('"', 1);
        // For "a b" c the closing quote is at 4, so three characters from 1 are the program and
        // the arguments start after 5. An unclosed quote takes the whole rest.
        parts.program =
            std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        end = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (end < line.size() && !IsBlank(line[end]))
            ++end;
        parts.program = std::string(line.substr(0, end));
    }
    parts.arguments = std::string(TrimLeft(line.substr(end)));
    return parts;
}

std::vector<std::string> SplitArguments(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size())
            return words;
        std::string word;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            char c = text[i];
            // A backslash is special only before a quote, in or out of quotes, so C:\DIR keeps its
            // own.
            if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
                word += '"';
                ++i;
            } else if (c == '"') {
                // Inside quotes a doubled quote stands for one and the quoting goes on.
                if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    word += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (IsBlank(c) && !quoted) {
                break;
            } else {
                word += c;
            }
        }
        // Pushed even when empty, so a lone "" still counts as a word.
        words.push_back(std::move(word));
    }
}

namespace {

// One host word as SplitArguments reads it back: quotes only round a word that
// holds a blank (or is empty), each '"' escaped. A backslash never stands
// before a closing quote, where it would make that quote plain; the word's
// last backslashes follow the quotes instead, and count as plain there.
void AppendQuotedWord(std::string& line, std::string_view word)
{
    const bool quote = word.empty() || word.find_first_of(" \t") != std::string_view::npos;
    std::size_t body = word.size();
    if (quote) {
        while (body > 0 && word[body - 1] == '\\')
            --body;
        line += '"';
    }
    for (char c : word.substr(0, body)) {
        if (c == '"')
            line += '\\';
        line += c;
    }
    if (quote) {
        line += '"';
        line += word.substr(body);
    }
}

} // namespace

std::optional<std::string> CommandLineFromHost(std::span<const char* const> words, std::string& refused)
{
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char* word = words[i] ? words[i] : "";
        const AnsiConversion ansi = Utf8ToAnsi(word);
        if (!ansi.ok) {
            refused = word;
            return std::nullopt;
        }
        if (i > 0)
            line += ' ';
        AppendQuotedWord(line, ansi.text);
    }
    return line;
}

std::vector<std::string> HostArguments(std::string_view text)
{
    std::vector<std::string> words = SplitArguments(text);
    for (std::string& word : words)
        word = AnsiToUtf8(word);
    return words;
}

} // namespace w16
