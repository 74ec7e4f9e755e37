// The installer's control numbers, read by its code, its tests and the resource compiler.
#pragma once

// The main box.
inline constexpr int IdDestinationField = 101;
inline constexpr int IdMainPanel = 102;
inline constexpr int IdStatusLine = 103;
inline constexpr int IdDestinationLabel = 201;

// The message and yes/no boxes.
inline constexpr int IdBoxText = 101;
inline constexpr int IdBoxPanel = 102;
