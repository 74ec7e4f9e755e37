// Fuzzes the DDE transport's turning of a peer's frames into messages for our
// windows: atoms made from names, shared blocks from bytes, and the windows a
// frame names (the peer's, as proxies, or ours, only when they are ours). A
// peer connects to the transport's socket, greets it and says what the input
// holds; the messages reach a window of ours, which takes what each gives it
// as a receiver does (by what the message carries in its words) and lets it
// go. Every window a message names must be ours or a proxy, and
// once the peer has gone, every atom, block and proxy made for it must be gone
// too: a decoding that makes handles nobody owns is a leak a peer can repeat.
//
// The input is frames as the transport reads them (dde_frame_fuzz holds the
// syntax); each is sent as the kind its own kind picks, to our window or to a
// number of its own, with the words the message carries in their own kinds, so
// that the frames get past the checks and into the decoding; or, when the
// target's second bit is set, with the words' kinds as the input has them, which a hostile
// peer may send: an atom where a number belongs, a number in a block's place.
// Those the transport must refuse, or take in a way that the receiver, taking
// the words by the message alone, lets go of whole.
#include "dde/dde.h"
#include "dde/frame.h"
#include "dde/session.h"
#include "kernel/atom.h"
#include "kernel/handles.h"
#include "kernel/memory.h"
#include "reach.h"
#include "user/user.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace w16;
using namespace w16::dde;

namespace {

fuzzreach::Reach Atoms("an atom made from a peer's name");
fuzzreach::Reach Blocks("a block made from a peer's bytes");
fuzzreach::Reach Proxies("a peer's window named in a message");
fuzzreach::Reach Broadcasts("a broadcast message delivered");
fuzzreach::Reach IllKinded("a message sent with words of kinds it does not carry");

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;
};
std::vector<Received> Inbox;

LRESULT ServerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_DDE_FIRST && message <= WM_DDE_LAST) {
        // The window a message names is ours, or a proxy for the peer's (which
        // may have gone stale if the peer went before the message arrived),
        // never a handle of another kind.
        if (wParam && wParam != hwnd.value) {
            const HandleObject* named = LookupHandle(static_cast<WORD>(wParam));
            if (named && named->Kind() != HandleKind::RemoteWindow)
                std::abort();
            Proxies.Hit();
        }
        Inbox.push_back({message, wParam, lParam, InSendMessage() != FALSE});
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

struct Setup {
    fs::path runtime;
    HWND server;
    fs::path socket;
    std::string session;
};

const Setup& TheSetup()
{
    static const Setup setup = [] {
        Setup s;
        std::string pattern = (fs::temp_directory_path() / "dde-decode-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        s.runtime = pattern;
        setenv("W16_BACKEND", "headless", 1);
        setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
        // The session is ours to choose, whatever display the run is beside.
        setenv("DISPLAY", ":5", 1);
        unsetenv("WAYLAND_DISPLAY");
        if (!StartDdeTransport())
            std::abort();
        WNDCLASS wc{};
        wc.lpfnWndProc = ServerProc;
        wc.lpszClassName = "DdeDecodeFuzz";
        RegisterClass(&wc);
        s.server = CreateWindow("DdeDecodeFuzz", "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
        s.session = SessionName(ProcessSessionEnvironment());
        s.socket = s.runtime / "w16" / ("p" + std::to_string(getpid()) + "-" + SessionTag(s.session) + ".sock");
        std::atexit([] {
            StopDdeTransport();
            std::error_code error;
            fs::remove_all(TheSetup().runtime, error);
        });
        return s;
    }();
    return setup;
}

// The kinds each message's words have, as the transport writes them.
void GiveWordsTheirKinds(Frame& frame)
{
    using Kind = MessageWord::Kind;
    auto atom = [](MessageWord& word) {
        word.kind = Kind::Atom;
        if (word.name.empty())
            word.name = "topic";
        for (char& c : word.name) {
            if (c == '\0')
                c = '0';
        }
    };
    auto block = [](MessageWord& word) { word.kind = Kind::Block; };
    auto raw = [](MessageWord& word) {
        word.kind = Kind::Raw;
        word.name.clear();
        word.bytes.clear();
    };
    switch (frame.message) {
    case WM_DDE_INITIATE: atom(frame.low), atom(frame.high); break;
    case WM_DDE_ACK: raw(frame.low), atom(frame.high); break;
    case WM_DDE_EXECUTE: raw(frame.low), block(frame.high); break;
    case WM_DDE_ADVISE:
    case WM_DDE_DATA:
    case WM_DDE_POKE: block(frame.low), atom(frame.high); break;
    case WM_DDE_REQUEST:
    case WM_DDE_UNADVISE: raw(frame.low), atom(frame.high); break;
    default: raw(frame.low), raw(frame.high); break;
    }
}

// What a receiver does with what a message gave it, once it is done with it.
void LetGo(const Received& r)
{
    const WORD low = LOWORD(static_cast<DWORD>(r.lParam));
    const WORD high = HIWORD(static_cast<DWORD>(r.lParam));
    switch (r.message) {
    case WM_DDE_INITIATE: break; // lent for the call only
    case WM_DDE_EXECUTE: GlobalFree(HGLOBAL{high}); break;
    case WM_DDE_ADVISE:
    case WM_DDE_DATA:
    case WM_DDE_POKE:
        GlobalFree(HGLOBAL{low});
        GlobalDeleteAtom(high);
        break;
    case WM_DDE_ACK:
        // The answer to an initiate gives both its atoms to the initiator.
        if (r.sent)
            GlobalDeleteAtom(low);
        GlobalDeleteAtom(high);
        break;
    case WM_DDE_REQUEST:
    case WM_DDE_UNADVISE: GlobalDeleteAtom(high); break;
    default: break;
    }
}

int Connect(const fs::path& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    return fd;
}

bool SendAll(int fd, const std::vector<BYTE>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the transport has closed its end: what it wrote is read and dropped.
bool ClosedByTheTransport(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Setup& setup = TheSetup();
    fuzzreach::Input();
    const unsigned atomsBefore = GlobalAtomCount();
    const std::size_t blocksBefore = LiveHandleCount(HandleKind::GlobalMemory);

    Frame hello;
    hello.kind = FrameKind::Hello;
    hello.program = "fuzz";
    hello.session = setup.session;
    std::vector<BYTE> said = EncodeFrame(hello);
    const std::span<const BYTE> input(data, size);
    for (std::size_t at = 0; at < input.size();) {
        Frame frame;
        std::size_t used = 0;
        if (DecodeFrame(input.subspan(at), frame, used) != DecodeStatus::Complete)
            break;
        at += used;
        static const FrameKind kinds[] = {FrameKind::Post, FrameKind::Send, FrameKind::Broadcast, FrameKind::WindowOp};
        frame.kind = kinds[static_cast<unsigned>(frame.kind) % 4];
        frame.message = static_cast<WORD>(WM_DDE_FIRST + frame.message % (WM_DDE_LAST - WM_DDE_FIRST + 1));
        const bool kindsAsGiven = (frame.target & 2) != 0;
        if (frame.target & 1)
            frame.target = setup.server.value;
        if (frame.kind == FrameKind::Broadcast && frame.message != WM_DDE_INITIATE)
            frame.message = WM_DDE_INITIATE;
        Frame wellKinded = frame;
        GiveWordsTheirKinds(wellKinded);
        if (kindsAsGiven) {
            if (frame.low.kind != wellKinded.low.kind || frame.high.kind != wellKinded.high.kind)
                IllKinded.Hit();
        } else {
            frame = wellKinded;
        }
        for (const MessageWord* word : {&frame.low, &frame.high}) {
            if (word->kind == MessageWord::Kind::Atom)
                Atoms.Hit();
            if (word->kind == MessageWord::Kind::Block)
                Blocks.Hit();
        }
        if (frame.kind == FrameKind::Broadcast)
            Broadcasts.Hit();
        const std::vector<BYTE> bytes = EncodeFrame(frame);
        said.insert(said.end(), bytes.begin(), bytes.end());
    }

    const int fd = Connect(setup.socket);
    SendAll(fd, said);
    shutdown(fd, SHUT_WR);
    // The loop serves the connection until the transport has read all and let the peer go.
    Inbox.clear();
    SetTimer(setup.server, 1, 5, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
    MSG msg;
    while (!ClosedByTheTransport(fd) && GetMessage(&msg, HWND{}, 0, 0)) {
        DispatchMessage(&msg);
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the transport did not let a peer go that had ended\n");
            std::abort();
        }
    }
    KillTimer(setup.server, 1);
    while (PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    close(fd);

    for (const Received& r : Inbox)
        LetGo(r);
    if (LiveHandleCount(HandleKind::RemoteWindow) != 0)
        std::abort();
    if (GlobalAtomCount() != atomsBefore || LiveHandleCount(HandleKind::GlobalMemory) != blocksBefore) {
        std::fprintf(stderr, "left after the peer went: %d atoms, %d blocks\n",
            static_cast<int>(GlobalAtomCount()) - static_cast<int>(atomsBefore),
            static_cast<int>(LiveHandleCount(HandleKind::GlobalMemory)) - static_cast<int>(blocksBefore));
        std::abort();
    }
    return 0;
}
