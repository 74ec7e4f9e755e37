// The setup script "SETUP.SCR" and its interpreter: the pre-pass that reads the
// product name and the proposed destination, and the main pass that copies
// files and fills a Program Manager group. Window-free: what a line does to a
// window or to Program Manager goes through the caller's ScriptEffects.
#pragma once

#include "kernel/types.h"

#include <cstdio>

// Buffer sizes, terminator included. A chunk of the file holds 143 characters;
// expansion stops once 144 are written, but a replacement value is appended
// whole as far as its buffer goes (145).
inline constexpr int RawLineSize = 144;
inline constexpr int ExpandedLineSize = 146;
inline constexpr int ExpandStopLength = 144;
inline constexpr int ScriptWordSize = 145;
inline constexpr int ScriptWordCount = 4;
inline constexpr int StatusTextSize = 146;
inline constexpr int ProductNameSize = 145;
inline constexpr int DefaultPathSize = 145;
inline constexpr int DestinationPathSize = 120;
inline constexpr int WindowsDirectorySize = 144;
inline constexpr int DirectoryChainSize = 146;

inline constexpr char SetupScriptName[] = "SETUP.SCR";

// The installer-wide values, one set per process.
extern char ProductName[ProductNameSize];           // "setname"; "Untitled" until then
extern char DefaultPath[DefaultPathSize];           // "setpath"; empty until then
extern char DestinationPath[DestinationPathSize];   // as the user left it in the main box; "%1"
extern char WindowsDirectory[WindowsDirectorySize]; // lower-cased at start-up; "%2"

// The outcome of the run's last "copy" (0 copied, 1 failed) or "groupcreate"
// (the Program Manager window, 0 when it could not be reached); what "onerror"
// looks at. Each run starts it at 0, so an "onerror" before either shows nothing.
extern short StepStatus;

// What a script line does outside the interpreter. The installer's window code
// points these at the status line (control 103), its message box, the Program
// Manager conversation and CopyExpandedFile; tests and the fuzzer record them.
// A missing entry does nothing, and a missing copy or group counts as failed.
struct ScriptEffects {
    void (*SetStatusLine)(w16::HWND mainBox, const char* text);
    void (*ShowMessage)(w16::HWND owner, const char* text);
    w16::HWND (*OpenProgmanGroup)(const char* groupName);
    void (*AddProgmanItem)(const char* commandLine, const char* title, const char* iconFile);
    void (*CloseProgman)();
    int (*CopyExpandedFile)(const char* source, const char* destination);
    // Nonzero once the program is to end (a signal, the display gone): the
    // run stops before its next line.
    int (*EndAsked)();
};
extern ScriptEffects SetupScriptEffects;

// 1 when the script was read, 0 when it could not be opened (the values are then
// left alone). Only a regular file is read, and none is waited for: a FIFO in
// the script's place counts as no script.
int ReadScriptSettings(w16::HWND mainBox);
// 1 when the script was read to its end (or to where the program was asked to
// end), however many copies failed; 0, with nothing done, when it could not be
// opened.
int RunSetupScript(w16::HWND mainBox, const char* destinationPath, const char* windowsDirectory);

// The passes over an open script, for the two above, tests and the fuzzer. The file is not closed.
void ReadScriptSettingsFrom(std::FILE* script);
void RunSetupScriptFrom(std::FILE* script, w16::HWND mainBox, const char* destinationPath,
    const char* windowsDirectory);

// One line's steps. ExpandScriptLine writes at most ExpandedLineSize bytes;
// SplitScriptWords sets all four words, each at most ScriptWordSize bytes.
void ExpandScriptLine(const char* line, char* expanded, const char* destinationPath, const char* windowsDirectory);
void SplitScriptWords(const char* line, char words[ScriptWordCount][ScriptWordSize]);

// Copies one file through the expansion library: 0 when a positive size was
// written, 1 otherwise. Lives apart (copy_file.cpp), over LZEXPAND.
int CopyExpandedFile(const char* source, const char* destination);

// Makes each directory named before a "\" in the path, ignoring failures; only
// the first DirectoryChainSize - 1 characters are walked.
void CreateDirectoryChain(const char* path);
