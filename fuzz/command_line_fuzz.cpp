// Fuzzes the command-line splitter that WinExec and Program Manager's items go
// through, and the turning of the host's words into a program's command line
// and back. Any text splits into a program and arguments that came from it (a
// bare program holds no blank, a quoted one no quote, the arguments start with
// none), into words no longer than the text, and into host words that are
// UTF-8; the host's words (the input split at NULs) become one line that turns
// back into them, or the word refused is one of them.
#include "kernel/codepage.h"
#include "kernel/command_line.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace w16;

namespace {

fuzzreach::Reach Quoted("a quoted program");
fuzzreach::Reach Words("arguments split into two words or more");
fuzzreach::Reach Taken("host words taken as a command line");
fuzzreach::Reach Refused("a host word refused");

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const CommandLineParts parts = SplitCommandLine(text);
    const std::size_t start = text.find_first_not_of(" \t");
    const bool quoted = start != std::string_view::npos && text[start] == '"';
    if (parts.program.size() + parts.arguments.size() > text.size()
        || (!parts.arguments.empty() && IsBlank(parts.arguments.front()))
        || (!quoted && parts.program.find_first_of(" \t") != std::string::npos)
        || (quoted && parts.program.find('"') != std::string::npos)
        || text.find(parts.arguments) == std::string_view::npos)
        std::abort();
    if (quoted)
        Quoted.Hit();

    const std::vector<std::string> words = SplitArguments(text);
    std::size_t total = 0;
    for (const std::string& word : words)
        total += word.size();
    if (total > text.size())
        std::abort();
    if (words.size() >= 2)
        Words.Hit();
    const std::vector<std::string> host = HostArguments(text);
    if (host.size() != words.size())
        std::abort();
    for (const std::string& word : host) {
        if (!IsValidUtf8(word))
            std::abort();
    }

    // argv as the host hands it over: words that hold no NUL.
    std::vector<std::string> argv;
    for (std::size_t at = 0;;) {
        const std::size_t nul = text.find('\0', at);
        argv.emplace_back(text.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
        if (nul == std::string_view::npos)
            break;
        at = nul + 1;
    }
    std::vector<const char*> pointers;
    for (const std::string& word : argv)
        pointers.push_back(word.c_str());
    std::string refused;
    if (std::optional<std::string> line = CommandLineFromHost(pointers, refused)) {
        if (HostArguments(*line) != argv)
            std::abort();
        Taken.Hit();
    } else {
        bool named = false;
        for (const std::string& word : argv)
            named = named || word == refused;
        if (!named || Utf8ToAnsi(refused).ok)
            std::abort();
        Refused.Hit();
    }
    return 0;
}
