// The viewer's process-wide state that its windows share: the instance, the
// record, the media name and the one answer every box gives to a colour request.
// Apart from the start (viewer.h), so that the windows reach it without reaching
// the start that opens them.
#pragma once

#include "user/user.h"
#include "viewer/core/picture_info.h"

#include <cstddef>

inline constexpr std::size_t MediaFileNameSize = 144;

extern w16::HINSTANCE ViewerInstance;
// The record copy; only NextProgram changes during a run.
extern PictureInformation PictureRecord;
// The media file to play: the command line, replaced by the record's MediaFile
// when the picture window opens, if that is not empty.
extern char MediaFileName[MediaFileNameSize];

// Fills PictureRecord from the resource "PictureInformation"; all zero without one.
void LoadPictureInformation();

// Every box's answer to a control-colour request: the text's background and
// black text, and `brush` reset and aligned with the box's client area.
w16::BOOL AnswerControlColour(w16::HWND box, w16::HDC dc, w16::COLORREF background, w16::HBRUSH brush);
