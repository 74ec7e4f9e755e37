// ProgmanLink: the installer's side of its DDE conversation with Program Manager.
//
// A hidden window of class "ddeClass" names the installer in every message.
// The first group the script creates opens the conversation (starting Program
// Manager when nobody answers); each command then waits for its
// acknowledgement in a loop of its own, for AckTimeout at most; the end of the
// run closes it. A command left unanswered that long, or the end of the session
// (a signal, the display gone) during the wait, ends the conversation as a
// terminate does, and the rest of the run sends nothing more.
#pragma once

#include "user/user.h"

// The conversation, one per installer process (window handles are 0 when absent).
extern w16::HWND DdeClientWindow;
extern w16::HWND ProgmanWindow;   // the server window of the open conversation
extern w16::HWND AnsweringServer; // the window that answered the last initiate
extern bool Initiating;           // true only while the initiate broadcast is sent
extern w16::WORD AckStatus;       // the positive bit (0x8000) of the last command's acknowledgement
// Milliseconds a command's acknowledgement is waited for: far beyond what a
// slow but live Program Manager takes (it answers in milliseconds, a few
// seconds on a loaded machine), short enough that a hung one does not hold
// the install for good. Tests shorten it.
extern w16::UINT AckTimeout;
inline constexpr w16::UINT DefaultAckTimeout = 30000;

inline constexpr char DdeClassName[] = "ddeClass";
inline constexpr char ProgmanName[] = "PROGMAN";

// Registers "ddeClass" (unless a previous instance has) and makes the hidden
// window; 0 when either fails.
w16::HWND CreateDdeClientWindow(w16::HINSTANCE instance, w16::HINSTANCE previous);
// Opens the conversation if need be, then deletes and creates the group.
// Returns ProgmanWindow, or 0 when Program Manager could not be reached (or the
// group's name does not fit a command, in which case nothing is sent and the
// items that follow are not added to another group).
w16::HWND OpenProgmanGroup(const char* groupName);
// Adds an item to the group last opened; an empty icon file stands for the command line.
void AddProgmanItem(const char* commandLine, const char* title, const char* iconFile);
// Gives Program Manager its window back and asks it to save and end.
void CloseProgman();

// The inner steps.
w16::HWND ConnectToProgman();
w16::HWND InitiateConversation(w16::ATOM application, w16::ATOM topic);
w16::WORD ExecuteDdeCommand(w16::HWND server, const char* command);
w16::WORD WaitForAck(w16::HWND server);
w16::LRESULT DdeClientProc(w16::HWND hwnd, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);

// For tests: back to the state of a fresh start (the window is not destroyed).
void ResetProgmanLink();
