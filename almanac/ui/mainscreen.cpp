// The almanac's start and its main screen.
//
// Sections: the texts; opening; the tick; painting and colours; commands; start.
#include "almanac/ui/mainscreen.h"

#include "almanac/core/calendar.h"
#include "almanac/core/datepics.h"
#include "almanac/core/settings.h"
#include "almanac/core/todayview.h"
#include "almanac/ui/aboutbox.h"
#include "almanac/ui/calendarbox.h"
#include "almanac/ui/keldowan_ids.h"
#include "almanac/ui/look.h"
#include "almanac/ui/pictures.h"
#include "almanac/ui/setupbox.h"
#include "common/centre.h"
#include "common/dialog_run.h"
#include "gdi/gdi.h"
#include "kernel/icon.h"
#include "user/menu.h"

#include <cstring>

using namespace w16;

static bool TimeoutEnabled = true;
static WORD ElapsedSeconds = 0;
static char TodayPictureName[9] = "";
static HBRUSH BackBrush;

static TodayView MainTodayView;
static HICON MainIcon;

// --- The texts ---------------------------------------------------------------------------

static void WriteTexts(HWND dialog, const TodayUpdate& update)
{
    if (update.hasDateGroup) {
        SetDlgItemText(dialog, IdDateText, update.dateText);
        SetDlgItemText(dialog, IdObservanceText, update.observanceText);
        SetDlgItemText(dialog, IdLoreText, update.loreText);
    }
    if (update.hasTimeGroup) {
        SetDlgItemText(dialog, IdTimeText, update.timeText);
        SetDlgItemText(dialog, IdTideText, update.tideText);
    }
}

static void SetFontOnTexts(HWND dialog, BOOL redraw)
{
    if (!ControlFont)
        return;
    for (int id = IdDateText; id <= IdLoreText; ++id)
        SendDlgItemMessage(dialog, id, WM_SETFONT, HandleWord(ControlFont), MAKELPARAM(static_cast<WORD>(redraw), 0));
}

// --- Opening --------------------------------------------------------------------------

static void OnInitDialog(HWND dialog)
{
    ControlFont = MakeControlFont();
    BackBrush = MakePureBrush(dialog, RoleColour(Back));
    MainIcon = LoadIcon(AlmanacInstance, "Keldowan");
    if (MainIcon)
        SetClassWord(dialog, GCW_HICON, HandleWord(MainIcon));
    CentreWindow(dialog);
    MainTodayView = TodayView{};
    WriteTexts(dialog, RefreshTodayView(MainTodayView, ReadClock()));
    SetFontOnTexts(dialog, FALSE);
    ElapsedSeconds = 0;
    SetTimer(dialog, MainScreenTimer, 1000, nullptr);
    HMENU menu = GetSystemMenu(dialog, FALSE);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, MenuAbout, "&About");
    AppendMenu(menu, MF_STRING, MenuSetup, "&Setup");
    AppendMenu(menu, MF_STRING, MenuCalendar, "Ca&lendar");
    std::strcpy(TodayPictureName, DatePictureName(ReadClock().date));
}

// --- The tick ---------------------------------------------------------------------------

static void OnTimer(HWND dialog)
{
    ClockReading reading = ReadClock();
    TodayUpdate update = RefreshTodayView(MainTodayView, reading);
    WriteTexts(dialog, update);
    if (update.dayChanged) {
        std::strcpy(TodayPictureName, DatePictureName(reading.date));
        InvalidateRect(dialog, nullptr, TRUE);
    }
    if (CurrentSettings.DelayTime > 0 && TimeoutEnabled) {
        ++ElapsedSeconds;
        if (ElapsedSeconds >= CurrentSettings.DelayTime)
            PostMessage(dialog, WM_COMMAND, CmdClose, 0);
    }
}

// --- Painting and colours ---------------------------------------------------------------

static void OnPaint(HWND dialog)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    RECT client;
    GetClientRect(dialog, &client);
    DrawPicturePanel(dc, client.bottom, BackBrush, TodayPictureName, true);
    EndPaint(dialog, &ps);
}

static BOOL OnControlColour(HWND dialog, HDC dc, UINT kind)
{
    if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC)
        return FALSE;
    SetBkColor(dc, RoleColour(Back));
    SetTextColor(dc, RoleColour(Text));
    return AnswerWithAlignedBrush(dialog, dc, BackBrush);
}

// --- Commands ------------------------------------------------------------------------------

static void OnSystemCommand(HWND dialog, WPARAM command)
{
    if ((command & 0xFFF0) == SC_CLOSE)
        SendMessage(dialog, WM_COMMAND, CmdClose, 0);
    else if (command == MenuAbout)
        SendMessage(dialog, WM_COMMAND, CmdAbout, 0);
    else if (command == MenuSetup)
        SendMessage(dialog, WM_COMMAND, CmdSetup, 0);
    else if (command == MenuCalendar)
        SendMessage(dialog, WM_COMMAND, CmdCalendar, 0);
}

static void OnCommand(HWND dialog, WPARAM command)
{
    switch (command) {
    case CmdClose:
        KillTimer(dialog, MainScreenTimer);
        PostQuitMessage(0);
        break;
    case CmdAbout: ShowAboutBox(dialog); break;
    case CmdCalendar: ShowCalendarBox(dialog); break;
    case CmdSetup:
        // No tick while the settings change; the seconds already counted are kept.
        KillTimer(dialog, MainScreenTimer);
        RunSetupBox(dialog);
        DeleteObject(BackBrush);
        BackBrush = MakePureBrush(dialog, RoleColour(Back));
        for (int id = IdDateText; id <= IdLoreText; ++id)
            SendDlgItemMessage(dialog, id, WM_SETFONT, HandleWord(ControlFont), FALSE);
        ReleaseRetiredControlFonts();
        InvalidateRect(dialog, nullptr, TRUE);
        SetTimer(dialog, MainScreenTimer, 1000, nullptr);
        break;
    default: break;
    }
}

static void OnDestroy(HWND dialog)
{
    DeleteControlFont();
    DeleteObject(BackBrush);
    BackBrush = nullptr;
    if (MainIcon) {
        SetClassWord(dialog, GCW_HICON, 0);
        DestroyIcon(MainIcon);
        MainIcon = nullptr;
    }
}

BOOL MainScreenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog); return TRUE;
    case WM_TIMER: OnTimer(dialog); return TRUE;
    case WM_PAINT: OnPaint(dialog); return TRUE;
    case WM_CTLCOLOR: return OnControlColour(dialog, HandleFromWord<HDC>(wParam), HIWORD(static_cast<DWORD>(lParam)));
    case WM_SYSCOMMAND:
        OnSystemCommand(dialog, wParam);
        return FALSE; // every system command also gets the platform's own handling
    case WM_COMMAND: OnCommand(dialog, wParam); return TRUE;
    case WM_DESTROY: OnDestroy(dialog); return FALSE;
    default: return FALSE;
    }
}

// --- Start -----------------------------------------------------------------------------------

int KeldowanMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int)
{
    AlmanacInstance = instance;
    LoadSettings();
    TimeoutEnabled = !(commandLine && *commandLine && std::strcmp(commandLine, "/NOTIMEOUT") == 0);
    int result = RunAlmanacDialog("MainScreen", nullptr, MainScreenProc);
    SaveSettings();
    return result < 0 ? 0 : result;
}

WORD MainScreenElapsedSeconds()
{
    return ElapsedSeconds;
}

const char* MainScreenPictureName()
{
    return TodayPictureName;
}
