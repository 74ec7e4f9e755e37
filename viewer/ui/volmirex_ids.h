// The picture viewer's control and command numbers, read by its code, its tests
// and the resource compiler.
#pragma once

// The picture window's system menu, and the command it sends itself to close.
inline constexpr int CmdAbout = 101;
inline constexpr int CmdPlayMedia = 102;
inline constexpr int CmdClose = 501;

// The About box.
inline constexpr int IdAboutText = 101;
inline constexpr int IdAboutEffect = 201;

// The message and question boxes.
inline constexpr int IdBoxText = 101;
