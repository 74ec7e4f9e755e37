// A DDE peer for the transport's tests, run as a separate program.
//
//   dde_peer server APP TOPIC   answers initiates for APP/TOPIC and executes:
//                               "[hang]" is never acknowledged, "[reject]" is
//                               refused, "[state]" is acknowledged with the
//                               window's state in the low byte (bits 0-5 the
//                               atoms held, bit 6 enabled, bit 7 visible),
//                               "[quit]" is acknowledged and ends the program,
//                               anything else is acknowledged positively.
//   dde_peer server APP TOPIC hang   ... and acknowledges no execute at all.
//                               It prints "initiate APP TOPIC" for each initiate
//                               it answers and "terminate" for each terminate;
//                               after "[creategroup(Bye)]" it ends the
//                               conversation itself.
//   dde_peer silent             joins the directory and never takes a message.
//   dde_peer client APP TOPIC   a client run by lines on its standard input:
//                               "connect" initiates (again and again for up to
//                               ten seconds, as a server may still be starting)
//                               and prints "connected" or "unanswered";
//                               "disable" disables the server's window and
//                               prints "disabled"; any other line is sent as an
//                               execute, and "ack 1", "ack 0" or "terminated"
//                               printed; the end of the input terminates and ends.
//
// Prints "ready" once it can be reached.
#include "dde/dde.h"
#include "kernel/atom.h"
#include "kernel/memory.h"
#include "user/program.h"
#include "user/user.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace w16;

namespace {

std::string App;
std::string Topic;
bool Hang = false;

// The client's side.
bool Initiating = false;
HWND Server;
std::optional<WORD> Ack;
bool Terminated = false;

std::string AtomName(ATOM atom)
{
    char name[256];
    UINT n = GlobalGetAtomName(atom, name, sizeof name);
    return std::string(name, n);
}

LRESULT ServerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DDE_INITIATE: {
        ATOM app = LOWORD(static_cast<DWORD>(lParam));
        ATOM topic = HIWORD(static_cast<DWORD>(lParam));
        bool appMatches = !app || AtomName(app) == App;
        bool topicMatches = !topic || AtomName(topic) == Topic;
        if (appMatches && topicMatches) {
            std::printf("initiate %s %s\n", AtomName(app).c_str(), AtomName(topic).c_str());
            std::fflush(stdout);
            SendMessage(HWND{wParam}, WM_DDE_ACK, hwnd.value,
                MAKELPARAM(GlobalAddAtom(App.c_str()), GlobalAddAtom(Topic.c_str())));
        }
        return 0;
    }
    case WM_DDE_EXECUTE: {
        HGLOBAL block{HIWORD(static_cast<DWORD>(lParam))};
        const char* text = static_cast<const char*>(GlobalLock(block));
        std::string command = text ? std::string(text, strnlen(text, GlobalSize(block))) : std::string();
        GlobalUnlock(block);
        std::printf("execute %s\n", command.c_str());
        std::fflush(stdout);
        if (command == "[hang]" || Hang)
            return 0;
        WORD status = 0x8000;
        if (command == "[reject]")
            status = 0;
        if (command == "[state]")
            status = static_cast<WORD>(0x8000 | (GlobalAtomCount() & 0x3F) | (IsWindowEnabled(hwnd) ? 0x40 : 0)
                | (IsWindowVisible(hwnd) ? 0x80 : 0) | (GetActiveWindow() == hwnd ? 0x100 : 0));
        PostMessage(HWND{wParam}, WM_DDE_ACK, hwnd.value, MAKELPARAM(status, block.value));
        if (command == "[quit]")
            PostQuitMessage(0);
        if (command == "[creategroup(Bye)]")
            PostMessage(HWND{wParam}, WM_DDE_TERMINATE, hwnd.value, 0);
        return 0;
    }
    case WM_DDE_TERMINATE:
        std::printf("terminate\n");
        std::fflush(stdout);
        PostMessage(HWND{wParam}, WM_DDE_TERMINATE, hwnd.value, 0);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DDE_ACK:
        if (Initiating) {
            if (!Server)
                Server = HWND{wParam};
            GlobalDeleteAtom(LOWORD(static_cast<DWORD>(lParam)));
            GlobalDeleteAtom(HIWORD(static_cast<DWORD>(lParam)));
        } else {
            Ack = static_cast<WORD>(LOWORD(static_cast<DWORD>(lParam)));
        }
        return 0;
    case WM_DDE_TERMINATE:
        if (HWND{wParam} == Server)
            Terminated = true;
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void Print(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The next line of standard input; the DDE messages that reach us meanwhile
// are served, so that the other programs' broadcasts are answered at once.
std::optional<std::string> NextInputLine()
{
    static std::string pending;
    for (;;) {
        if (std::size_t end = pending.find('\n'); end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        pollfd input{0, POLLIN, 0};
        if (poll(&input, 1, 10) > 0) {
            char bytes[4096];
            ssize_t n = read(0, bytes, sizeof bytes);
            if (n <= 0)
                return std::nullopt;
            pending.append(bytes, static_cast<std::size_t>(n));
            continue;
        }
        MSG msg;
        while (PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return std::nullopt;
            DispatchMessage(&msg);
        }
    }
}

int ClientMain(HINSTANCE instance)
{
    WNDCLASS wc;
    wc.lpfnWndProc = ClientProc;
    wc.hInstance = instance;
    wc.lpszClassName = "DdePeerClient";
    RegisterClass(&wc);
    HWND hwnd = CreateWindow("DdePeerClient", "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, instance, nullptr);
    if (!hwnd || !StartDdeTransport())
        return 1;
    Print("ready");
    while (std::optional<std::string> next = NextInputLine()) {
        const std::string& line = *next;
        if (line == "connect") {
            for (int tries = 0; tries < 200 && !Server; ++tries) {
                if (tries > 0)
                    usleep(50 * 1000);
                ATOM app = GlobalAddAtom(App.c_str());
                ATOM topic = GlobalAddAtom(Topic.c_str());
                Initiating = true;
                SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, hwnd.value, MAKELPARAM(app, topic));
                Initiating = false;
                GlobalDeleteAtom(app);
                GlobalDeleteAtom(topic);
            }
            Print(Server ? "connected" : "unanswered");
            continue;
        }
        if (line == "disable") {
            EnableWindow(Server, FALSE);
            Print("disabled");
            continue;
        }
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(line.size() + 1));
        std::memcpy(GlobalLock(block), line.c_str(), line.size() + 1);
        GlobalUnlock(block);
        Ack.reset();
        PostMessage(Server, WM_DDE_EXECUTE, hwnd.value, MAKELPARAM(0, block.value));
        MSG msg;
        while (!Ack && !Terminated && GetMessage(&msg, HWND{}, WM_DDE_FIRST, WM_DDE_LAST))
            DispatchMessage(&msg);
        GlobalFree(block);
        Print(Terminated ? "terminated" : (*Ack & 0x8000) ? "ack 1" : "ack 0");
    }
    if (Server && !Terminated)
        PostMessage(Server, WM_DDE_TERMINATE, hwnd.value, 0);
    StopDdeTransport();
    return 0;
}

int PeerMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int)
{
    std::string line = commandLine;
    bool silent = line.rfind("silent", 0) == 0;
    if (line.rfind("client", 0) == 0) {
        char app[64] = "";
        char topic[64] = "";
        if (std::sscanf(commandLine, "client %63s %63s", app, topic) != 2)
            return 2;
        App = app;
        Topic = topic;
        return ClientMain(instance);
    }
    if (!silent) {
        char app[64] = "";
        char topic[64] = "";
        char hang[8] = "";
        int words = std::sscanf(commandLine, "server %63s %63s %7s", app, topic, hang);
        Hang = words == 3 && std::strcmp(hang, "hang") == 0;
        if (words < 2) {
            std::fprintf(stderr, "usage: dde_peer server APP TOPIC | silent\n");
            return 2;
        }
        App = app;
        Topic = topic;
    }
    WNDCLASS wc;
    wc.lpfnWndProc = ServerProc;
    wc.hInstance = instance;
    wc.lpszClassName = "DdePeer";
    RegisterClass(&wc);
    HWND hwnd =
        CreateWindow("DdePeer", "DDE peer", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, HWND{}, HMENU{}, instance, nullptr);
    if (!hwnd || !StartDdeTransport())
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    if (silent) {
        for (;;)
            pause();
    }
    MSG msg;
    while (GetMessage(&msg, HWND{}, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    StopDdeTransport();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return RunWindowsProgram(argc, argv, {}, PeerMain);
}
