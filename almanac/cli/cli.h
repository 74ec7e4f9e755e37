// keldowan-cli: the almanac's texts for a terminal, as plain text, JSON or iCalendar.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct CliEnvironment {
    std::size_t wrapWidth = 0; // wrap plain text to this many columns; 0 leaves it unwrapped
    bool terminal = false;     // standard output is a terminal: today is shown in reverse video
    std::string utcStamp;      // DTSTAMP for --ics, YYYYMMDDTHHMMSSZ
};

// Runs the command line (the program's own name not included). Returns the exit
// status: 0 on success, 1 when the output cannot be written, 2 for a bad argument.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliEnvironment& env);

// The columns that plain text is wrapped to: the COLUMNS variable's (`columns`,
// or nullptr when unset) when it is a number, else the terminal's (`terminalColumns`,
// 0 when the output is none), else 80; never below 20.
std::size_t ChooseWrapWidth(const char* columns, int terminalColumns);
