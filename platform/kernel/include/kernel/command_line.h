// Command lines as WinExec and Program Manager items carry them: one line of
// text, split here into the program and its arguments without any shell.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace w16 {

struct CommandLineParts {
    std::string program;   // the first word, without the quotes that may surround it
    std::string arguments; // the rest, leading blanks dropped, otherwise as written
};

// The program is the first word: up to the first blank or tab, or, when the
// line opens with a double quote, up to the closing one (so a path with blanks
// can be named); an unterminated quote runs to the end of the line.
CommandLineParts SplitCommandLine(std::string_view line);

// Argument text into words, as the C run-time splits a command line: blanks and
// tabs separate, double quotes group (a blank inside them is kept), a backslash
// before a quote makes it a plain quote, and "" inside quotes is one quote.
// Other backslashes are kept as they are, for DOS paths.
std::vector<std::string> SplitArguments(std::string_view text);

// The two sides of a started program's words. The host's argv is UTF-8, as its
// file names are; the program's command line is Windows-1252, as all its texts.

// The host's arguments as the one line of text a program is given: each word
// turned into Windows-1252, and quoted and escaped where it must be so that
// SplitArguments gives the same words back (the shell has split them already,
// and a word may hold a blank). nullopt when a word is not UTF-8 or holds a
// character that the code page lacks: the program would be given another name
// than the user's, so `refused` is set to that word instead.
std::optional<std::string> CommandLineFromHost(std::span<const char* const> words, std::string& refused);
// Argument text, split as SplitArguments does, as the host's argv takes it: in UTF-8.
std::vector<std::string> HostArguments(std::string_view text);

} // namespace w16
