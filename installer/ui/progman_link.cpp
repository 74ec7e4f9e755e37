// ProgmanLink: the Program Manager DDE client.
#include "installer/ui/progman_link.h"

#include "installer/core/progman_commands.h"
#include "kernel/atom.h"
#include "kernel/exec.h"
#include "kernel/memory.h"

#include <cstring>

using namespace w16;

HWND DdeClientWindow;
HWND ProgmanWindow;
HWND AnsweringServer;
bool Initiating;
WORD AckStatus;
UINT AckTimeout = DefaultAckTimeout;
// False after a group command that could not be sent, so that the items that
// follow go nowhere rather than into the group opened before it.
static bool GroupOpen;
// True once a command went unanswered or the session ended: Program Manager
// is not asked again in this run.
static bool GivenUp;
static bool SessionEnded;

// The timer of a wait: its limit, or the end of the session waking it at once.
static const UINT AckTimerId = 1;
static const UINT WakeTimerId = 2;

HWND CreateDdeClientWindow(HINSTANCE instance, HINSTANCE previous)
{
    if (!previous) {
        WNDCLASS wc;
        wc.style = 0;
        wc.lpfnWndProc = DdeClientProc;
        wc.hInstance = instance;
        wc.lpszClassName = DdeClassName;
        if (!RegisterClass(&wc))
            return nullptr;
    }
    DdeClientWindow = CreateWindow(DdeClassName, "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, instance, nullptr);
    return DdeClientWindow;
}

HWND InitiateConversation(ATOM application, ATOM topic)
{
    AnsweringServer = nullptr;
    Initiating = true;
    SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, DdeClientWindow.value, MAKELPARAM(application, topic));
    Initiating = false;
    return AnsweringServer;
}

HWND ConnectToProgman()
{
    ATOM application = GlobalAddAtom(ProgmanName);
    ATOM topic = GlobalAddAtom(ProgmanName);
    HWND server = InitiateConversation(application, topic);
    if (!server) {
        // WinExec returns once Program Manager takes messages, so one more
        // broadcast right away finds it.
        WinExec(ProgmanName, SW_SHOWNORMAL);
        server = InitiateConversation(application, topic);
    }
    GlobalDeleteAtom(application);
    GlobalDeleteAtom(topic);
    return server;
}

// Ends a conversation that can no longer be had: the server is told, as by a
// terminate, and gets its window back.
static void GiveUpConversation()
{
    GivenUp = true;
    GroupOpen = false;
    if (!ProgmanWindow)
        return;
    PostMessage(ProgmanWindow, WM_DDE_TERMINATE, DdeClientWindow.value, 0);
    if (!SessionEnded)
        EnableWindow(ProgmanWindow, TRUE);
    ProgmanWindow = nullptr;
    AnsweringServer = nullptr;
}

WORD WaitForAck(HWND server)
{
    if (SessionEnded)
        return 0;
    // Only the DDE window's messages of the DDE range and its timers are taken:
    // the installer's windows neither repaint nor react until the answer is in.
    SetTimer(DdeClientWindow, AckTimerId, AckTimeout, nullptr);
    WORD result = 0;
    MSG msg;
    while (GetMessage(&msg, DdeClientWindow, WM_TIMER, WM_DDE_EXECUTE)) {
        if (msg.message == WM_TIMER) {
            if (SessionEnded || msg.wParam == AckTimerId)
                break;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        if (msg.wParam != server.value)
            continue;
        if (msg.message == WM_DDE_ACK) {
            result = AckStatus;
            break;
        }
        if (msg.message == WM_DDE_DATA) {
            result = 1;
            break;
        }
        // A server that ends the conversation, or ends altogether (the
        // layer reads that as a terminate), will not answer any more.
        if (msg.message == WM_DDE_TERMINATE)
            break;
    }
    bool timedOut = msg.message == WM_TIMER && msg.wParam == AckTimerId && !SessionEnded;
    KillTimer(DdeClientWindow, AckTimerId);
    KillTimer(DdeClientWindow, WakeTimerId);
    if (timedOut || SessionEnded)
        GiveUpConversation();
    return result;
}

WORD ExecuteDdeCommand(HWND server, const char* command)
{
    std::size_t length = std::strlen(command);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(length + 1));
    if (!block)
        return 0;
    char* text = static_cast<char*>(GlobalLock(block));
    if (!text) {
        GlobalFree(block);
        return 0;
    }
    std::memcpy(text, command, length + 1);
    GlobalUnlock(block);
    WORD result = 0;
    if (PostMessage(server, WM_DDE_EXECUTE, DdeClientWindow.value, MAKELPARAM(0, block.value)))
        result = WaitForAck(server);
    GlobalFree(block);
    return result;
}

HWND OpenProgmanGroup(const char* groupName)
{
    char deleteCommand[GroupCommandSize];
    char createCommand[GroupCommandSize];
    GroupOpen = false;
    if (GivenUp || SessionEnded)
        return nullptr;
    if (!FormatDeleteGroup(deleteCommand, sizeof deleteCommand, groupName)
        || !FormatCreateGroup(createCommand, sizeof createCommand, groupName))
        return nullptr;
    if (!ProgmanWindow) {
        HWND server = ConnectToProgman();
        if (!server)
            return nullptr;
        ProgmanWindow = server;
        BringWindowToTop(ProgmanWindow);
        ShowWindow(ProgmanWindow, SW_RESTORE);
        EnableWindow(ProgmanWindow, FALSE);
    }
    // Whatever was there of the same name goes first; neither answer changes
    // the run, unless the conversation ended on the way.
    ExecuteDdeCommand(ProgmanWindow, deleteCommand);
    if (ProgmanWindow)
        ExecuteDdeCommand(ProgmanWindow, createCommand);
    GroupOpen = ProgmanWindow != nullptr;
    return ProgmanWindow;
}

void AddProgmanItem(const char* commandLine, const char* title, const char* iconFile)
{
    if (!ProgmanWindow || !GroupOpen)
        return;
    char command[ItemCommandSize];
    if (FormatAddItem(command, sizeof command, commandLine, title, iconFile))
        ExecuteDdeCommand(ProgmanWindow, command);
}

void CloseProgman()
{
    if (!ProgmanWindow)
        return;
    EnableWindow(ProgmanWindow, TRUE);
    ExecuteDdeCommand(ProgmanWindow, ExitProgmanCommand);
    ProgmanWindow = nullptr;
    AnsweringServer = nullptr;
    GroupOpen = false;
}

LRESULT DdeClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DDE_ACK:
        if (Initiating) {
            // The answer to the broadcast: the server's atoms are ours to delete.
            AnsweringServer = HWND{wParam};
            GlobalDeleteAtom(LOWORD(static_cast<DWORD>(lParam)));
            GlobalDeleteAtom(HIWORD(static_cast<DWORD>(lParam)));
        } else {
            AckStatus = static_cast<WORD>(LOWORD(static_cast<DWORD>(lParam)) & 0x8000);
        }
        return 0;
    case WM_DDE_TERMINATE:
        PostMessage(HWND{wParam}, WM_DDE_TERMINATE, DdeClientWindow.value, 0);
        if (HWND{wParam} == AnsweringServer)
            AnsweringServer = nullptr;
        return 0;
    case WM_ENDSESSION:
        // A signal or the display's end: a wait for Program Manager ends now,
        // and none begins after.
        if (wParam) {
            SessionEnded = true;
            SetTimer(hwnd, WakeTimerId, 1, nullptr);
        }
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void ResetProgmanLink()
{
    ProgmanWindow = nullptr;
    AnsweringServer = nullptr;
    Initiating = false;
    AckStatus = 0;
    GroupOpen = false;
    GivenUp = false;
    SessionEnded = false;
    AckTimeout = DefaultAckTimeout;
}
