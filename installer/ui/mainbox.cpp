// The installer's start-up and its main box.
//
// Sections: start-up; the script's effects on the windows; the main box.
#include "installer/ui/mainbox.h"

#include "bwcc/bwcc.h"
#include "common/centre.h"
#include "common/dialog_run.h"
#include "gdi/gdi.h"
#include "installer/core/setup_script.h"
#include "installer/ui/installer.h"
#include "installer/ui/messagebox.h"
#include "installer/ui/progman_link.h"
#include "installer/ui/quillix_ids.h"
#include "kernel/files.h"
#include "kernel/icon.h"
#include "user/controls.h"

#include <cstdio>
#include <cstring>

using namespace w16;

HINSTANCE InstallerInstance;
WORD ScriptRunResult;
static HICON InstallerIcon;

static const char LabelText[] = "Your software will be installed in:";
static const char InstalledFormat[] =
    "%s has been installed. Click on the Documentation icon for additional instructions.";
static const char QuitFormat[] = "Do you want to quit without installing %s?";
// Both final texts are made in a buffer of this size.
static const int FinalTextSize = 192;

// --- The script's effects on the windows ----------------------------------------------

static void SetStatusLine(HWND box, const char* text)
{
    SetDlgItemText(box, IdStatusLine, text);
}

// Looking is what lets the layer act on a signal that came during a copy,
// which takes no messages: the end it starts leaves the quit message waiting.
static int EndAsked()
{
    MSG msg;
    return PeekMessage(&msg, HWND{}, WM_QUIT, WM_QUIT, PM_NOREMOVE) ? 1 : 0;
}

static void WireScriptEffects()
{
    SetupScriptEffects.SetStatusLine = SetStatusLine;
    SetupScriptEffects.ShowMessage = InstallerShowMessage;
    SetupScriptEffects.OpenProgmanGroup = OpenProgmanGroup;
    SetupScriptEffects.AddProgmanItem = AddProgmanItem;
    SetupScriptEffects.CloseProgman = CloseProgman;
    SetupScriptEffects.CopyExpandedFile = CopyExpandedFile;
    SetupScriptEffects.EndAsked = EndAsked;
}

// --- Start-up -------------------------------------------------------------------------------

static void LowerAsciiLetters(char* text)
{
    for (; *text; ++text) {
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text - 'A' + 'a');
    }
}

int QuillixMain(HINSTANCE instance, HINSTANCE previous, const char*, int)
{
    InstallerInstance = instance;
    BWCCInitialise();
    GetWindowsDirectory(WindowsDirectory, sizeof WindowsDirectory);
    LowerAsciiLetters(WindowsDirectory);
    if (!CreateDdeClientWindow(instance, previous))
        return 0;
    WireScriptEffects();
    return RunDialog(instance, "MainBox", HWND{}, MainBoxProc, 0, BWCCDialogBox);
}

// --- The main box ---------------------------------------------------------------------------

static void OnInitDialog(HWND box)
{
    ReadScriptSettings(box);
    CentreWindow(box);
    InstallerIcon = LoadIcon(InstallerInstance, "Quillix");
    SetClassWord(box, GCW_HICON, InstallerIcon.value);
    char proposal[2 + DefaultPathSize];
    std::snprintf(proposal, sizeof proposal, "%c:%s", WindowsDirectory[0], DefaultPath);
    SetDlgItemText(box, IdDestinationField, proposal);
    SetDlgItemText(box, IdDestinationLabel, LabelText);
}

static void OnPaint(HWND box)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(box, &ps);
    // Loaded, drawn and let go at every paint.
    HBITMAP unicorn = LoadBitmap(InstallerInstance, "Unicorn");
    HDC memory = unicorn ? CreateCompatibleDC(dc) : HDC{};
    if (memory) {
        HGDIOBJ old = SelectObject(memory, unicorn);
        if (old) {
            BITMAP info{};
            GetObject(unicorn, sizeof info, &info);
            RECT client;
            GetClientRect(box, &client);
            BitBlt(dc, 0, client.bottom - info.bmHeight, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
        }
        DeleteDC(memory);
    }
    if (unicorn)
        DeleteObject(unicorn);
    EndPaint(box, &ps);
}

static void EndInstaller()
{
    if (InstallerIcon)
        DestroyIcon(InstallerIcon);
    InstallerIcon = nullptr;
    PostQuitMessage(0);
}

static void CloseOrAsk(HWND box)
{
    // A product name of up to 107 characters fits the final texts; a longer one
    // is cut there, so that the sentence stays whole.
    char name[108];
    std::size_t length = strnlen(ProductName, sizeof name - 1);
    std::memcpy(name, ProductName, length);
    name[length] = '\0';
    char text[FinalTextSize];
    if (ScriptRunResult) {
        std::snprintf(text, sizeof text, InstalledFormat, name);
        InstallerShowMessage(box, text);
        EndInstaller();
        return;
    }
    std::snprintf(text, sizeof text, QuitFormat, name);
    if (AskYesNo(InstallerBoxes(), box, text) == IDYES)
        EndInstaller();
}

// The first character of a destination that DOS paths cannot hold and the
// script could not pass on whole, or -1. "%1" is put into a line before the line
// is split into words, so a blank or a control character would end the word
// there and a "$" would become a blank.
static int FirstUnfitCharacter(const char* path)
{
    for (int at = 0; path[at]; ++at) {
        auto c = static_cast<unsigned char>(path[at]);
        if (c <= ' ' || c == '$')
            return at;
    }
    return -1;
}

// Whether the status line holds the reason for a refused destination, which a
// run that the script does not fill with copies would otherwise leave standing.
static bool RefusalShown;

// The reason goes into the status line under the field: a beep alone is lost on a
// machine without sound, and a selected blank is hard to see. Each text fits the
// line's 132 dialog units.
static const char* RefusalReason(char c)
{
    if (c == ' ')
        return "The folder cannot hold a blank.";
    if (c == '$')
        return "The folder cannot hold a $.";
    return "The folder cannot hold that sign.";
}

// Refused like any input the box cannot take: a beep, the reason, and the field
// as typed with the focus in it and the offending character selected, for the
// user to mend.
static void RefuseDestination(HWND box, const char* typed, int at)
{
    MessageBeep(0);
    SetStatusLine(box, RefusalReason(typed[at]));
    RefusalShown = true;
    HWND field = GetDlgItem(box, IdDestinationField);
    SetFocus(field);
    SendMessage(field, EM_SETSEL, 0, MAKELPARAM(at, at + 1));
}

static void OnOk(HWND box)
{
    char typed[DestinationPathSize];
    GetDlgItemText(box, IdDestinationField, typed, DestinationPathSize);
    if (int at = FirstUnfitCharacter(typed); at >= 0) {
        RefuseDestination(box, typed, at);
        return;
    }
    if (RefusalShown) {
        SetStatusLine(box, "");
        RefusalShown = false;
    }
    std::strcpy(DestinationPath, typed);
    char workingPath[DestinationPathSize + 1];
    std::strcpy(workingPath, DestinationPath);
    std::size_t length = std::strlen(workingPath);
    if (length > 0 && workingPath[length - 1] != '\\')
        std::strcat(workingPath, "\\");
    CreateDirectoryChain(workingPath);
    HCURSOR previous = SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
    ScriptRunResult = static_cast<WORD>(RunSetupScript(box, DestinationPath, WindowsDirectory));
    SetCursor(previous);
    // A run cut short installed nothing whole: no final text, the quit ends the box.
    if (!EndAsked())
        CloseOrAsk(box);
}

static BOOL OnCtlColor(HWND box, WPARAM wParam, LPARAM lParam)
{
    HDC dc = HandleFromWord<HDC>(wParam);
    switch (HIWORD(static_cast<DWORD>(lParam))) {
    case CTLCOLOR_DLG:
    case CTLCOLOR_STATIC:
        SetBkColor(dc, RGB(192, 192, 192));
        SetTextColor(dc, RGB(0, 0, 0));
        return AnswerWithAlignedBrush(box, dc, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
    case CTLCOLOR_BTN:
        SetBkColor(dc, RGB(192, 192, 192));
        SetTextColor(dc, RGB(0, 0, 0));
        return AnswerWithAlignedBrush(box, dc, HBRUSH(GetStockObject(BLACK_BRUSH)));
    default: return FALSE;
    }
}

BOOL MainBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(box); return FALSE;
    case WM_PAINT: OnPaint(box); return FALSE;
    case WM_CTLCOLOR: return OnCtlColor(box, wParam, lParam);
    case WM_COMMAND:
        if (wParam == IDOK)
            OnOk(box);
        else if (wParam == IDCANCEL)
            CloseOrAsk(box);
        return FALSE;
    case WM_SYSCOMMAND:
        // Handled here, or the default closing would send its own Cancel and
        // ask a second time after a No.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessage(box, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}
