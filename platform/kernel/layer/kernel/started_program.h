// The started side of WinExec: what the starting program handed over, and the
// signal that tells it this program now takes messages.
//
// WinExec passes two environment variables: W16_SHOW, the nCmdShow for WinMain
// (0..9), and W16_READY_FD, the descriptor on which the started program writes
// one byte, and which it then closes, the first time its message loop finds
// nothing to do. Both are taken out of the environment at the start, so that
// the programs this one starts do not inherit them, and the descriptor is made
// close-on-exec for the same reason.
#pragma once

#include <optional>
#include <string_view>

namespace w16 {

inline constexpr const char* StartShowVariable = "W16_SHOW";
inline constexpr const char* StartReadyVariable = "W16_READY_FD";

// The show state WinExec handed this program, or `fallback` when there is none
// or it is not 0..9. The first call (or the first signal) reads both variables
// and removes them from the environment; call it at the start, before any
// other thread runs.
int TakeStartShow(int fallback);

// Tells the program that started this one that its loop now waits for
// messages. Only the first call writes; it does nothing when this program was
// not started by WinExec.
void SignalStartedProgramReady();

// A decimal number of the start variables: digits only, at most `max`.
std::optional<int> ParseStartNumber(std::string_view text, int max);

} // namespace w16
