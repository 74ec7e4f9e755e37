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

// The calendar.
inline constexpr int IdCalendarHelp = 101;
inline constexpr int IdCalendarObservance = 102;
inline constexpr int IdCalendarDay = 103;
inline constexpr int IdYearBar = 201;
inline constexpr int IdMonthBar = 202;

// The About box.
inline constexpr int IdVersionText = 101;

// Setup.
inline constexpr int IdBackgroundButton = 101;
inline constexpr int IdTextButton = 102;
inline constexpr int IdDarkBackgroundButton = 103;
inline constexpr int IdDarkTextButton = 104;
inline constexpr int IdFontButton = 105;
inline constexpr int IdDelayField = 201;
inline constexpr int IdSecondsLabel = 202;
inline constexpr int IdDelayHelp = 203;

// The font box.
inline constexpr int IdFaceList = 101;
inline constexpr int IdSampleLabel = 102;
inline constexpr int IdSample = 103;
