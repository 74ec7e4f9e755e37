// The calendar dialog.
//
// Sections: state; the grid; opening; painting; clicks; scrolling; the procedure.
#include "almanac/ui/calendarbox.h"

#include "almanac/core/calendar.h"
#include "almanac/core/datepics.h"
#include "almanac/core/layout.h"
#include "almanac/core/settings.h"
#include "almanac/core/tables.h"
#include "almanac/ui/keldowan_ids.h"
#include "almanac/ui/look.h"
#include "almanac/ui/pictures.h"
#include "common/centre.h"
#include "gdi/gdi.h"
#include "user/controls.h"

#include <cstdio>
#include <cstring>

using namespace w16;

// Shows one month as a grid with a picture panel, and lets the user pick a day or scroll to
// another month or year. Year, month and chosen day live in one static record that clicks and
// scrolling change before they invalidate the window; painting then reads it back. The grid is
// redrawn at each paint, while the panel is redrawn only when its picture's name differs from the
// remembered one or that name was cleared. Clearing the name is thus how other handlers force the
// panel to be drawn.
static const std::int16_t FirstYear = 1583;
static const std::int16_t LastYear = 4045;

// --- State ------------------------------------------------------------------------------

struct CalendarView {
    // Kept within FirstYear..LastYear by scrolling; opening takes the clock's year as it is.
    std::int16_t year;
    int month; // month index
    // Counts from 1 and must exist in the current month, which is why scrolling sets it back to 1.
    int selectedDay;
    // Room for a name of eight characters and the terminator.
    char cachedPicture[9]; // empty: the next paint draws the panel
    // Owned by the dialog from WM_INITDIALOG until OK deletes it; it colours the controls and the
    // picture panel.
    HBRUSH brush;
};

static CalendarView ShownCalendar;

// --- The grid ------------------------------------------------------------------------------

void DrawCalendarGrid(HDC dc, std::int16_t year, int monthIndex, int x0, int y0)
{
    // The same nearest colour is used for this fill and for the text background below, so the
    // opaque boxes behind the texts blend into the grid.
    HBRUSH brush = CreateSolidBrush(GetNearestColor(dc, RoleColour(DarkBack)));
    HBRUSH oldBrush = SelectObject(dc, brush);
    // With the null pen the rectangle gets no outline.
    HPEN oldPen = SelectObject(dc, HPEN{GetStockObject(NULL_PEN)});
    Rectangle(dc, x0 + GridBackLeft, y0 + GridBackTop, x0 + GridBackRight, y0 + GridBackBottom);
    HFONT oldFont{};
    if (ControlFont)
        oldFont = SelectObject(dc, ControlFont);
    SetBkColor(dc, GetNearestColor(dc, RoleColour(DarkBack)));
    SetBkMode(dc, OPAQUE);

    char text[32];
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    int length = std::snprintf(text, sizeof text, "%s %u", MonthName(monthIndex), static_cast<unsigned>(year));
    TextOut(dc, x0 + GridNumbersRight, y0 + GridTitleTop, text, length);

    // From here x is the right edge of a text, so one-digit and two-digit days line up on their
    // last digit.
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (int j = 0; j < GridColumns; ++j)
        TextOut(dc, x0 + GridColumnRight(j), y0 + GridWeekdaysTop, WeekdayAbbreviation(j), 3);

    int row = 0;
    // The first day's weekday is its starting column. If that is 3, day 4 stands in column 6, and
    // day 5 would reach column 7, so it moves to row 1, column 0. OnClick undoes this same
    // arithmetic.
    int column = FirstWeekdayOfMonth(year, monthIndex);
    for (int day = 1; day <= DaysInMonth(year, monthIndex); ++day) {
        if (column >= GridColumns) {
            ++row;
            column = 0;
        }
        SetTextColor(dc, RoleColour(IsFestivalDay(monthIndex, day) ? Text : DarkText));
        length = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(day));
        TextOut(dc, x0 + GridColumnRight(column), y0 + GridRowTop(row), text, length);
        ++column;
    }
    if (ControlFont)
        SelectObject(dc, oldFont);
    // The old objects go back first, because GDI must not be asked to delete a brush that is still
    // selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
}

// --- Opening ----------------------------------------------------------------------------------

static void OnInitDialog(HWND dialog)
{
    ShownCalendar.cachedPicture[0] = '\0';
    ShownCalendar.brush = MakePureBrush(dialog, RoleColour(DarkBack));
    SetControlFont(dialog, {IdCalendarHelp, IdCalendarObservance, IdCalendarDay});
    ClockReading today = ReadClock();
    ShownCalendar.year = today.date.year;
    ShownCalendar.month = today.date.month - 1;
    SetDlgItemText(dialog, IdCalendarObservance, FindObservance(ShownCalendar.month, today.date.day));
    // The year's bar runs one past the last year: a thumb dropped there comes back.
    SetScrollRange(GetDlgItem(dialog, IdYearBar), SB_CTL, FirstYear, LastYear + 1, FALSE);
    SetScrollPos(GetDlgItem(dialog, IdYearBar), SB_CTL, ShownCalendar.year, TRUE);
    SetScrollRange(GetDlgItem(dialog, IdMonthBar), SB_CTL, 0, 11, FALSE);
    SetScrollPos(GetDlgItem(dialog, IdMonthBar), SB_CTL, ShownCalendar.month, TRUE);
    SetControlFont(dialog, {IDOK});
    ShownCalendar.selectedDay = today.date.day;
    CentreWindow(dialog);
}

// --- Painting -----------------------------------------------------------------------------------

static void OnPaint(HWND dialog)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    RECT client;
    GetClientRect(dialog, &client);
    DrawCalendarGrid(dc, ShownCalendar.year, ShownCalendar.month, client.left, client.top);
    CalendarDate shown{ShownCalendar.year, static_cast<std::uint8_t>(ShownCalendar.month + 1),
        static_cast<std::uint8_t>(ShownCalendar.selectedDay)};
    char name[9];
    std::strcpy(name, DatePictureName(shown));
    if (!ShownCalendar.cachedPicture[0] || std::strcmp(ShownCalendar.cachedPicture, name) != 0)
        DrawPicturePanel(dc, client.bottom, ShownCalendar.brush, name, false);
    std::strcpy(ShownCalendar.cachedPicture, name);
    EndPaint(dialog, &ps);
}

// --- Clicks ---------------------------------------------------------------------------------------

static void OnClick(HWND dialog, POINT click)
{
    int column, row;
    if (!GridCellAt(click.x, click.y, &column, &row))
        return;
    int day = row * GridColumns + column - FirstWeekdayOfMonth(ShownCalendar.year, ShownCalendar.month) + 1;
    if (day < 1 || day > DaysInMonth(ShownCalendar.year, ShownCalendar.month))
        return;
    SetDlgItemText(dialog, IdCalendarObservance, FindObservance(ShownCalendar.month, day));
    ShownCalendar.selectedDay = day;
    RECT client;
    GetClientRect(dialog, &client);
    RECT panel = PicturePanelRect(client.bottom);
    InvalidateRect(dialog, &panel, FALSE);
    char text[512];
    std::snprintf(text, sizeof text, "%s %u, %u\n\n%s", MonthName(ShownCalendar.month), static_cast<unsigned>(day),
        static_cast<unsigned>(ShownCalendar.year), WeekdayLoreTable[column]);
    SetDlgItemText(dialog, IdCalendarDay, text);
}

// --- Scrolling ------------------------------------------------------------------------------------

static void OnScroll(HWND dialog, bool years, WPARAM code, LPARAM lParam)
{
    int value = years ? ShownCalendar.year : ShownCalendar.month;
    int line = 1, page = years ? 10 : 3;
    switch (code) {
    case SB_LINEUP: value -= line; break;
    case SB_LINEDOWN: value += line; break;
    case SB_PAGEUP: value -= page; break;
    case SB_PAGEDOWN: value += page; break;
    case SB_THUMBPOSITION: value = static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lParam))); break;
    default: break;
    }
    // The month stops at January and December: it does not run into another year.
    if (years)
        value = value < FirstYear ? FirstYear : value > LastYear ? LastYear : value;
    else
        value = value < 0 ? 0 : value > 11 ? 11 : value;
    HWND bar = GetDlgItem(dialog, years ? IdYearBar : IdMonthBar);
    if (GetScrollPos(bar, SB_CTL) != value) {
        SetScrollPos(bar, SB_CTL, value, TRUE);
        if (years)
            ShownCalendar.year = static_cast<std::int16_t>(value);
        else
            ShownCalendar.month = value;
        ShownCalendar.selectedDay = 1;
        SetDlgItemText(dialog, IdCalendarDay, "");
        InvalidateRect(dialog, nullptr, FALSE);
        ShownCalendar.cachedPicture[0] = '\0';
    }
    SetDlgItemText(dialog, IdCalendarObservance, "");
}

// Every way out comes here, OK or the end of the program while the calendar is open.
static void OnDestroy()
{
    DeleteObject(ShownCalendar.brush);
    ShownCalendar.brush = nullptr;
}

// --- The procedure --------------------------------------------------------------------------

BOOL CalendarBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog); return TRUE;
    case WM_PAINT: OnPaint(dialog); return TRUE;
    case WM_ACTIVATE: ShownCalendar.cachedPicture[0] = '\0'; return FALSE;
    case WM_CTLCOLOR:
        return AnswerDarkColours(dialog, HandleFromWord<HDC>(wParam), HIWORD(static_cast<DWORD>(lParam)),
            ShownCalendar.brush);
    case WM_LBUTTONDOWN: OnClick(dialog, PointFromLParam(lParam)); return TRUE;
    case WM_VSCROLL: OnScroll(dialog, true, wParam, lParam); return TRUE;
    case WM_HSCROLL: OnScroll(dialog, false, wParam, lParam); return TRUE;
    case WM_DESTROY: OnDestroy(); return FALSE;
    case WM_COMMAND:
        if (wParam == IDOK) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

void ShowCalendarBox(HWND owner)
{
    RunAlmanacDialog("CalendarBox", owner, CalendarBoxProc);
}
