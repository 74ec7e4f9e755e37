// Starting another program: WinExec over the host's ordinary executables.
#pragma once

#include "kernel/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace w16 {

// Starts the program that `commandLine` names, with the rest of the line as its
// arguments, and hands it `show` as the nCmdShow of its WinMain.
//
// The line is split without any shell (kernel/command_line.h): the first word
// is the program, the rest become its argv[1..] word by word. A program named
// with a directory part ("\", "/" or a drive "x:") is taken from that path
// (kernel/files.h); a bare name is looked for beside the running program, then
// in the Windows directory, then in each absolute directory of PATH. Names are
// matched without regard to case, and a name ending in ".exe" or ".com" also
// finds the file without that ending, since our programs carry none.
//
// The program runs detached: in a session of its own, not our child, holding
// none of our descriptors. A program on the layer carries a mark in its file
// (an ELF note, kernel/ready_mark.h) that says it will tell us when it is
// ready: for such a program WinExec returns once it first waits for messages,
// or has ended, or after a bounded wait (5 seconds; W16_WINEXEC_WAIT_MS sets
// it). Any other program (a script, a host program) never says, and WinExec
// returns as soon as the host has started it.
//
// Returns, as the platform does, a value above 31 when the program was started
// (33), else:
//   0  no descriptors for the start (the process or the system has run out)
//   2  file not found: no such program, or the line names none
//   3  path not found: the directory part does not exist, or names a drive
//      that is not mapped
//   5  the program file is busy being written
//   8  not enough memory to start the program (the process could not be made)
//  11  not a valid program: the file exists but may not be run, or is not in a
//      format the host can run
UINT WinExec(const char* commandLine, UINT show);

// The window class a program on the layer gives its windows, by which a dock
// matches them to a desktop entry (StartupWMClass): its file's name with an
// ASCII first letter in upper case ("keldowan", "Keldowan").
std::string ProgramClassName(std::string_view fileName);

// The class the program at `hostPath` will give its windows, when it is a
// program on the layer (its file carries the layer's mark); nothing for any
// other file, whose windows' class is its own affair.
std::optional<std::string> WindowClassOfProgram(const std::string& hostPath);

} // namespace w16
