// Control and command numbers of the demonstration program's dialog.
#pragma once

// The texts: three alignments, and two that report what the user did.
inline constexpr int IdLeftText = 101;
inline constexpr int IdCentredText = 102;
inline constexpr int IdRightText = 103;
inline constexpr int IdPositionText = 104;
inline constexpr int IdFaceText = 105;

// The controls that take input.
inline constexpr int IdNameField = 201;
inline constexpr int IdHorzBar = 202;
inline constexpr int IdVertBar = 203;
inline constexpr int IdFaceList = 204;
inline constexpr int IdBeepButton = 206;

// The entry the demo adds to its system menu.
inline constexpr unsigned MenuAbout = 100;
