// Control and command numbers of the almanac program's dialogs.
#pragma once

// The main screen's texts.
inline constexpr int IdDateText = 101;
inline constexpr int IdObservanceText = 102;
inline constexpr int IdTimeText = 103;
inline constexpr int IdTideText = 104;
inline constexpr int IdLoreText = 105;

// The main screen's commands, and the system-menu entries that send them.
inline constexpr int CmdClose = 1;
inline constexpr int CmdAbout = 201;
inline constexpr int CmdSetup = 202;
inline constexpr int CmdCalendar = 203;
inline constexpr unsigned MenuAbout = 100;
inline constexpr unsigned MenuSetup = 101;
inline constexpr unsigned MenuCalendar = 102;

inline constexpr unsigned MainScreenTimer = 1;
