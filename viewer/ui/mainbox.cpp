// The picture window: set-up, background, painting, the close countdown, clicks,
// the system menu, the end of playback, the session's end and the close.
//
// Sections: state; set-up; background and painting; input and commands; the
// dialog procedure.
#include "viewer/ui/mainbox.h"

#include "gdi/gdi.h"
#include "kernel/icon.h"
#include "kernel/memory.h"
#include "kernel/resource.h"
#include "mmsystem/mmsystem.h"
#include "user/menu.h"
#include "viewer/ui/aboutbox.h"
#include "viewer/ui/media.h"
#include "viewer/ui/messagebox.h"
#include "viewer/ui/viewer_state.h"
#include "viewer/ui/volmirex_ids.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace w16;

// --- State ---------------------------------------------------------------------------------

static const UINT CountdownTimer = 1;
static const char AbortQuestion[] = "Do you want to abort the current image sequence?";
static const COLORREF LightGrey = RGB(192, 192, 192);

// The record's Flags, less PaletteBackground when its brush could not be made.
static DWORD WorkingFlags;
static COLORREF BackgroundColour;
static HBRUSH BackgroundBrush;
static HICON ViewerIcon;
static int MediaDevice = NoMediaDevice;
static WORD CloseCountdown;
// Set by the first close: later requests (a queued tick, a click after an abort) do nothing.
static bool Closing;

// --- Set-up --------------------------------------------------------------------------------

static const char* PlayMenuText(MediaType type)
{
    switch (type) {
    case MediaType::Wave: return "&Sound";
    case MediaType::Midi: return "&Music";
    case MediaType::Movie: return "&Movie";
    case MediaType::None: break;
    }
    return nullptr;
}

// Centred on the picture's height alone, so a captioned window sits half a caption
// below the middle; a picture larger than the screen hangs over both edges alike.
static void PlaceWindow(HWND window)
{
    const int width = std::max<int>(PictureRecord.Width(), 0);
    const int height = std::max<int>(PictureRecord.Height(), 0);
    const int caption = (PictureRecord.Flags() & NoBorder) ? 0 : GetSystemMetrics(SM_CYCAPTION);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MoveWindow(window, x, y, width, height + caption, TRUE);
}

static void MakeBackgroundBrush()
{
    const PaletteColour entry = PictureRecord.PaletteEntry(PictureRecord.BackgroundIndex());
    BackgroundColour = RGB(entry.red, entry.green, entry.blue);
    BackgroundBrush = CreateSolidBrush(BackgroundColour);
    if (!BackgroundBrush)
        WorkingFlags &= ~PaletteBackground;
}

static void ExtendSystemMenu(HWND window)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, CmdAbout, "&About...");
    if (const char* text = PlayMenuText(MediaTypeOf(MediaFileName)))
        AppendMenu(menu, MF_STRING, CmdPlayMedia, text);
}

static void GreyPlayCommand(HWND window, bool grey)
{
    EnableMenuItem(GetSystemMenu(window, FALSE), CmdPlayMedia, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}

static void OnInitDialog(HWND window)
{
    WorkingFlags = 0;
    BackgroundBrush = nullptr;
    Closing = false;
    SetWindowText(window, "Picture");
    WorkingFlags = PictureRecord.Flags();
    const std::string mediaFile = PictureRecord.MediaFile();
    if (!mediaFile.empty()) {
        // A field that fills its whole width loses its last character to the NUL.
        const std::size_t length = std::min(mediaFile.size(), MediaFileNameSize - 1);
        std::memcpy(MediaFileName, mediaFile.data(), length);
        MediaFileName[length] = '\0';
    }
    PlaceWindow(window);
    const std::string title = PictureRecord.Title();
    if (!title.empty())
        SetWindowText(window, title.c_str());
    if (WorkingFlags & PaletteBackground)
        MakeBackgroundBrush();
    ViewerIcon = LoadIcon(ViewerInstance, "VOLMIREX");
    SetClassWord(window, GCW_HICON, ViewerIcon.value);
    ExtendSystemMenu(window);
    MediaDevice = NoMediaDevice;
    if (WorkingFlags & StartMaximised)
        SendMessage(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    if ((WorkingFlags & PlayAtStart) && MediaFileName[0]) {
        MediaDevice = PlayMediaFile(window, MediaFileName);
        if (MediaDevice != NoMediaDevice)
            GreyPlayCommand(window, true);
    }
    if (WorkingFlags & CloseAfterDelay) {
        CloseCountdown = PictureRecord.DelaySeconds();
        SetTimer(window, CountdownTimer, 1000, nullptr);
    }
    SetFocus(window);
}

// --- Background and painting ---------------------------------------------------------------

static BOOL OnCtlColor(HWND window, WPARAM wParam, LPARAM lParam)
{
    const UINT kind = HIWORD(static_cast<DWORD>(lParam));
    if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC)
        return FALSE;
    HDC dc = HandleFromWord<HDC>(wParam);
    if (WorkingFlags & PaletteBackground)
        return AnswerControlColour(window, dc, BackgroundColour, BackgroundBrush);
    return AnswerControlColour(window, dc, LightGrey, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
}

// Entries of a picture with a colour table: 2, 16 or 256; none for 24 bits or a
// bit count the viewer does not draw.
static int ColourCount(int bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 ? 1 << bitCount : 0;
}

// The record's palette for the picture, made through a block of room for a
// palette header and 256 entries, as the program always did.
static HPALETTE MakeRecordPalette(int colours)
{
    const DWORD blockSize =
        static_cast<DWORD>(offsetof(LOGPALETTE, palPalEntry) + PaletteEntries * sizeof(PALETTEENTRY));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, blockSize);
    if (!block)
        return nullptr;
    HPALETTE palette{};
    if (auto* header = static_cast<LOGPALETTE*>(GlobalLock(block))) {
        header->palVersion = 0x300;
        header->palNumEntries = static_cast<WORD>(colours);
        // The entries run on past the declared one, through the rest of the block.
        auto* entries =
            reinterpret_cast<PALETTEENTRY*>(reinterpret_cast<BYTE*>(header) + offsetof(LOGPALETTE, palPalEntry));
        for (int i = 0; i < colours; ++i) {
            const PaletteColour colour = PictureRecord.PaletteEntry(static_cast<std::size_t>(i));
            entries[i] = {colour.red, colour.green, colour.blue, 0};
        }
        palette = CreatePalette(header);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return palette;
}

void PaintPicture(HWND window, HDC dc, HGLOBAL picture, int width, int height, int bitCount)
{
    if (!picture)
        return;
    const auto* bytes = static_cast<const BYTE*>(LockResource(picture));
    if (!bytes)
        return;
    // The record, not the bitmap's header, says how the rows are laid out; a record
    // that disagrees with its bitmap is drawn as far as the resource goes and no
    // further. The header handed on is our own, so nothing in the resource's
    // header can send the decoder past the rows that are there.
    const std::size_t available = BytesAvailableAt(bytes).value_or(0);
    const int bits = bitCount & 0xFF;
    const bool drawable = bits == 1 || bits == 4 || bits == 8 || bits == 24;
    const std::size_t colours = static_cast<std::size_t>(ColourCount(bits));
    const std::size_t tableSize = 4 * colours;
    const std::size_t rowsAt = sizeof(BITMAPINFOHEADER) + tableSize;
    if (drawable && width > 0 && height > 0 && available >= sizeof(BITMAPINFOHEADER) && available > rowsAt) {
        const std::size_t stride = DibStride(static_cast<std::size_t>(width), static_cast<std::size_t>(bits));
        // Rows are stored bottom-up: the ones a short resource holds are the lowest.
        const int rows =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(height), (available - rowsAt) / stride));
        std::vector<BYTE> info(rowsAt, 0);
        BITMAPINFOHEADER header{};
        header.biWidth = width;
        header.biHeight = rows;
        header.biBitCount = static_cast<WORD>(bits);
        std::memcpy(info.data(), &header, sizeof header);
        std::memcpy(info.data() + sizeof header, bytes + sizeof header, tableSize);
        int x = 0;
        int y = 0;
        if ((WorkingFlags & CentreWhenMaximised) && IsZoomed(window)) {
            RECT client;
            GetClientRect(window, &client);
            x = std::max(0, (client.right - width) / 2);
            y = std::max(0, (client.bottom - height) / 2);
        }
        HBITMAP bitmap = rows > 0 ? CreateDIBitmap(dc, &header, CBM_INIT, bytes + rowsAt,
                             reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS)
                                  : HBITMAP{};
        if (bitmap) {
            HDC memory = CreateCompatibleDC(dc);
            if (memory) {
                HBITMAP previous = SelectObject(memory, bitmap);
                if (previous) {
                    BitBlt(dc, x, y + height - rows, width, rows, memory, 0, 0, SRCCOPY);
                    SelectObject(memory, previous);
                }
                DeleteDC(memory);
            }
            DeleteObject(bitmap);
        }
    }
    GlobalUnlock(picture);
}

static void OnPaint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    const int bitCount = PictureRecord.BitCount();
    HPALETTE palette = MakeRecordPalette(ColourCount(bitCount));
    HPALETTE previousPalette{};
    if (palette) {
        previousPalette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    HRSRC info = FindResource(ViewerInstance, "Picture", RT_BITMAP);
    HGLOBAL picture = info ? LoadResource(ViewerInstance, info) : HGLOBAL{};
    if (picture) {
        PaintPicture(window, dc, picture, PictureRecord.Width(), PictureRecord.Height(), bitCount);
        FreeResource(picture);
    }
    if (palette) {
        SelectPalette(dc, previousPalette, FALSE);
        DeleteObject(palette);
    }
    EndPaint(window, &ps);
}

// --- Input and commands --------------------------------------------------------------------

void CloseViewer(HWND window)
{
    if (Closing)
        return;
    Closing = true;
    if (BackgroundBrush) {
        DeleteObject(BackgroundBrush);
        BackgroundBrush = nullptr;
    }
    if (MediaDevice != NoMediaDevice)
        StopMedia(window, MediaDevice);
    if (WorkingFlags & CloseAfterDelay)
        KillTimer(window, CountdownTimer);
    if (ViewerIcon)
        DestroyIcon(ViewerIcon);
    ViewerIcon = nullptr;
    PostQuitMessage(0);
}

static void OnTimer(HWND window)
{
    if (CloseCountdown != 0)
        --CloseCountdown;
    else
        PostMessage(window, WM_COMMAND, CmdClose, 0);
}

static void OnLeftButtonDown(HWND window, WPARAM keys)
{
    if ((keys & MK_RBUTTON) && !PictureRecord.NextProgram().empty()) {
        if (AskYesNo(ViewerBoxes(), window, AbortQuestion) == IDYES) {
            PictureRecord.ClearNextProgram();
            SendMessage(window, WM_COMMAND, CmdClose, 0);
        }
    }
    if ((WorkingFlags & CloseOnClick) && !Closing)
        SendMessage(window, WM_COMMAND, CmdClose, 0);
}

static void OnSysCommand(HWND window, WPARAM command)
{
    if ((command & 0xFFF0) == SC_CLOSE) {
        SendMessage(window, WM_COMMAND, CmdClose, 0);
    } else if (command == CmdAbout) {
        // The device stays ours until the stop's notification arrives.
        if (MediaDevice != NoMediaDevice)
            StopMedia(window, MediaDevice);
        RunAboutBox(window);
    } else if (command == CmdPlayMedia) {
        MediaDevice = PlayMediaFile(window, MediaFileName);
        if (MediaDevice != NoMediaDevice)
            GreyPlayCommand(window, true);
    }
}

// The session ends (the desktop's logout, a closed terminal, Ctrl+C, a kill, the
// display gone): the picture closes as it does for the user, but the sequence
// ends with it. Starting the next copy now would only put it in a session of
// its own, out of reach of whatever is ending this one, and a looping sequence
// could then never be stopped from outside.
static void OnEndSession(HWND window, WPARAM ending)
{
    if (!ending)
        return;
    PictureRecord.ClearNextProgram();
    CloseViewer(window);
}

// Whatever ended the playback (its end, a stop, another play), the device is let go.
static void OnMediaNotify(HWND window, LPARAM lParam)
{
    CloseNotifiedMedia(lParam);
    GreyPlayCommand(window, false);
    InvalidateRect(window, nullptr, FALSE);
    MediaDevice = NoMediaDevice;
}

// --- The dialog procedure ------------------------------------------------------------------

BOOL PictureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(window); return FALSE;
    case WM_SIZE: InvalidateRect(window, nullptr, TRUE); return FALSE;
    case WM_PAINT: OnPaint(window); return FALSE;
    case WM_CTLCOLOR: return OnCtlColor(window, wParam, lParam);
    case WM_TIMER: OnTimer(window); return FALSE;
    case WM_LBUTTONDOWN: OnLeftButtonDown(window, wParam); return FALSE;
    case WM_SYSCOMMAND: OnSysCommand(window, wParam); return FALSE;
    case WM_COMMAND:
        if (wParam == CmdClose)
            CloseViewer(window);
        return FALSE;
    case MM_MCINOTIFY: OnMediaNotify(window, lParam); return FALSE;
    case WM_ENDSESSION: OnEndSession(window, wParam); return FALSE;
    default: return FALSE;
    }
}
