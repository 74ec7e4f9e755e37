// Command lines split into program and words, without a shell.
#include "kernel/command_line.h"

#include <gtest/gtest.h>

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
