// How WinExec waits for the program it started to say it is ready: a layer
// seam, so that the user module can keep the message loop's duties going
// meanwhile.
#pragma once

#include <chrono>

namespace w16 {

// Waits until `fd` can be read (a byte, or end of file) or `deadline` passes;
// false on the deadline.
using StartedProgramWait = bool (*)(int fd, std::chrono::steady_clock::time_point deadline);

// The plain wait: the descriptor alone, in poll().
bool WaitForDescriptor(int fd, std::chrono::steady_clock::time_point deadline);

// The wait WinExec uses from now on; nullptr puts back the plain one. The user
// module installs one that answers what other programs send to this one while
// it waits (RunWindowsProgram does), so that a started program that sends to us
// before its loop, as a DDE conversation opened at its start does, is answered
// rather than left to time out.
void SetStartedProgramWait(StartedProgramWait wait);

} // namespace w16
