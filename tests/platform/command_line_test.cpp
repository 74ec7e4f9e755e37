// Command lines split into program and words, without a shell, and carried
// between the host's UTF-8 words and the programs' Windows-1252 line.
#include "kernel/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace w16;

TEST(CommandLine, ProgramAndArguments)
{
    struct Case {
        const char* line;
        const char* program;
        const char* arguments;
    } cases[] = {
        {"PROGMAN", "PROGMAN", ""},
        {"  c:\\keldowan\\keldowan.exe   /NOTIMEOUT  x", "c:\\keldowan\\keldowan.exe", "/NOTIMEOUT  x"},
        {"\"c:\\My Apps\\tool.exe\" a b", "c:\\My Apps\\tool.exe", "a b"},
        {"\"c:\\open ended", "c:\\open ended", ""},
        {"prog\targ", "prog", "arg"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        CommandLineParts parts = SplitCommandLine(c.line);
        EXPECT_EQ(parts.program, c.program) << c.line;
        EXPECT_EQ(parts.arguments, c.arguments) << c.line;
    }
}

TEST(CommandLine, ArgumentWords)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"a  b\tc", {"a", "b", "c"}},
        {"\"two words\" x", {"two words", "x"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"\"a \"\"quoted\"\" word\"", {"a \"quoted\" word"}},
        {"c:\\dir\\file.mid", {"c:\\dir\\file.mid"}},
        {"\"\"", {""}},
        {"\"unterminated text", {"unterminated text"}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitArguments(c.text), c.words) << c.text;
}

// The host's words are UTF-8 and the program's line Windows-1252, both ways.
TEST(CommandLine, FromTheHostInWindows1252)
{
    struct Case {
        std::vector<const char*> words;
        std::optional<std::string> line;
        const char* refused;
    } cases[] = {
        {{"chime été.wav"}, "\"chime \xe9t\xe9.wav\"", ""},
        {{"/NOTIMEOUT", "x"}, "/NOTIMEOUT x", ""},
        {{"€uro", "Œuvre", "naïve"}, "\x80uro \x8cuvre na\xefve", ""},
        {{}, "", ""},
        {{"ok", "Ωmega.wav"}, std::nullopt, "Ωmega.wav"}, // not in the code page
        {{"caf\xe9.wav"}, std::nullopt, "caf\xe9.wav"},   // not UTF-8: a Latin-1 name
        {{"a", "\xf0\x9f\x8e\xb5.mid"}, std::nullopt, "\xf0\x9f\x8e\xb5.mid"},
    };
    for (const Case& c : cases) {
        std::string refused;
        EXPECT_EQ(CommandLineFromHost(c.words, refused), c.line) << (c.words.empty() ? "" : c.words.back());
        EXPECT_EQ(refused, c.refused);
    }
}

// A word the shell kept whole, blanks, quotes and backslashes and all, is one
// word again when the program splits its line.
TEST(CommandLine, HostWordsSplitBackIntoTheSameWords)
{
    struct Case {
        std::vector<const char*> words;
        const char* line;
    } cases[] = {
        {{"two words", "x"}, "\"two words\" x"},
        {{"say \"hi\" there"}, "\"say \\\"hi\\\" there\""},
        {{"a\"b"}, "a\\\"b"},
        {{"c:\\my dir\\"}, "\"c:\\my dir\"\\"},
        {{"a\\\"b c"}, "\"a\\\\\"b c\""},
        {{"", "tab\there"}, "\"\" \"tab\there\""},
        {{"c:\\dir\\file.mid"}, "c:\\dir\\file.mid"},
    };
    for (const Case& c : cases) {
        std::string refused;
        std::optional<std::string> line = CommandLineFromHost(c.words, refused);
        ASSERT_TRUE(line) << c.line;
        EXPECT_EQ(*line, c.line);
        std::vector<std::string> back = SplitArguments(*line);
        EXPECT_EQ(back, std::vector<std::string>(c.words.begin(), c.words.end())) << *line;
    }
}

TEST(CommandLine, ArgumentsForTheHostInUtf8)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"\"chime \xe9t\xe9.wav\" \x80", {"chime été.wav", "€"}},
        {"c:\\dir\\file.mid", {"c:\\dir\\file.mid"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostArguments(c.text), c.words) << c.text;
}
