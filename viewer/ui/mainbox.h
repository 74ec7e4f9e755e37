// The picture window: the viewer's one main window, a modal dialog without controls.
#pragma once

#include "user/user.h"

w16::BOOL PictureWindowProc(w16::HWND window, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
// Draws width x height pixels of the BITMAP resource, laid out as the record's
// bit count says, at the window's top-left corner (or centred in it when
// maximised with CentreWhenMaximised). Reads nothing outside the resource: a
// picture shorter than its size shows the rows it has.
void PaintPicture(w16::HWND window, w16::HDC dc, w16::HGLOBAL picture, int width, int height, int bitCount);
// Ends the window's run, once: brush, media, timer and icon are let go.
void CloseViewer(w16::HWND window);
