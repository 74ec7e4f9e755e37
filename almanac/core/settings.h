// The almanac's settings: the colour scheme, the control font's face and the
// closing delay, and the file "KELDOWAN.INI" in the Windows directory that keeps them.
#pragma once

#include "kernel/types.h"

#include <cstdio>

// One colour role: three 16-bit settings of which only the low 8 bits make the colour.
struct RoleSettings {
    w16::WORD Red;
    w16::WORD Green;
    w16::WORD Blue;
};

struct ColourScheme {
    RoleSettings Back;     // the main screen and its picture panel
    RoleSettings Text;     // the main screen's texts; festival days in the calendar
    RoleSettings DarkBack; // the calendar, setup, colour and font boxes
    RoleSettings DarkText; // those boxes' texts
};

enum ColourRole { Back, Text, DarkBack, DarkText };

inline constexpr int ControlFontNameSize = 130; // 129 characters and the terminator

struct SettingsRecord {
    char ControlFontName[ControlFontNameSize];
    ColourScheme Colours;
    w16::WORD DelayTime; // seconds until the main screen closes itself; 0 never
};

// The one record of the program, holding the defaults until LoadSettings runs.
extern SettingsRecord CurrentSettings;

struct SettingsTableEntry {
    const char* name;
    bool isText;
    w16::WORD* number; // for a number setting
    char* text;        // for a text setting
};
inline constexpr int SettingsCount = 14;
// Reading takes the first entry that matches a key; writing follows this order.
extern const SettingsTableEntry SettingsTable[SettingsCount];

// The colour of a role: the low 8 bits of each of its settings.
w16::COLORREF RoleColour(ColourRole role);
RoleSettings& RoleOf(ColourRole role);

void LoadSettings();
void SaveSettings();

// The reader and writer on their own, for LoadSettings, SaveSettings and tests.
void ReadSettingsFrom(std::FILE* file);
bool WriteSettingsTo(std::FILE* file);
// Puts the built-in defaults back.
void ResetSettings();

// The run-time library's decimal reading, as the file's numbers and the setup
// dialog's delay are read: white space, one sign, digits up to the first other
// character; formed in 32 bits, of which callers keep the low 16.
w16::DWORD ReadDecimal(const char* text);
