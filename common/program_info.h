// ProgramInfo: every program's answer to --help and --version, with the
// version named once, by the build (project() in the top CMakeLists.txt).
#pragma once

#include <optional>
#include <string>

// The version line, "NAME VERSION" and a newline: "keldowan 1.0.0\n".
std::string ProgramInfoVersionLine(const char* name);

// Writes `text` to standard output and returns the exit status: 0, or 1 with
// one line on standard error when standard output cannot be written (a full
// disk, a closed pipe), as GNU tools do.
int ProgramInfoWrite(const char* name, const std::string& text);

// The windowed programs' first step in main. When the only argument is exactly
// "--help" or "--version", writes the help text or the version line and returns
// the exit status, before any window, display or DDE transport exists, so that
// both work on a machine without a screen. Any other command line, one with
// "--help" among other words included, belongs to the program: nullopt.
std::optional<int> ProgramInfoAnswer(int argc, char** argv, const char* name, const char* helpText);
