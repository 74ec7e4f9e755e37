// DDE between two real processes: initiate, execute, acknowledge, terminate;
// what a client does to the server's window; a server that dies or never
// answers; programs of other sessions; hostile connections and a stale socket;
// the runtime directory's checks.
#include "backend/headless/headless_backend.h"
#include "dde/dde.h"
#include "dde/frame.h"
#include "dde/runtime_dir.h"
#include "dde/session.h"
#include "kernel/atom.h"
#include "kernel/clock.h"
#include "kernel/handles.h"
#include "kernel/memory.h"
#include "peer_process.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace w16;
using namespace std::chrono_literals;

namespace {

fs::path RuntimeRoot()
{
    static const fs::path root = [] {
        fs::path dir = fs::path(::testing::TempDir()) / ("w16-dde-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
        return dir;
    }();
    return root;
}

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Received> Inbox;

LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_DDE_FIRST && message <= WM_DDE_LAST) {
        Inbox.push_back({message, wParam, lParam});
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

std::string AtomName(ATOM atom)
{
    char name[256];
    return std::string(name, GlobalGetAtomName(atom, name, sizeof name));
}

std::string OurSession();
fs::path SocketOf(pid_t pid, const std::string& session);

class DdeTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("W16_BACKEND", "headless", 1);
        setenv("XDG_RUNTIME_DIR", RuntimeRoot().c_str(), 1);
        // The session is ours to choose, whatever display the tests run beside.
        setenv("DISPLAY", ":5", 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(StartDdeTransport());
        WNDCLASS wc;
        wc.lpfnWndProc = ClientProc;
        wc.lpszClassName = "DdeTestClient";
        RegisterClass(&wc);
    }
    static void TearDownTestSuite() { StopDdeTransport(); }

    void SetUp() override
    {
        Inbox.clear();
        client = CreateWindow("DdeTestClient", "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
        ASSERT_TRUE(client);
    }
    void TearDown() override
    {
        for (PeerProcess* c : {&server, &other})
            c->Finish(SIGKILL);
        // A peer's end reaches us through the loop.
        PumpUntil([] { return LiveHandleCount(HandleKind::RemoteWindow) == 0; }, 3s);
        DestroyWindow(client);
    }

    // Takes messages until `done` holds or the time is up; a timer keeps the loop looking.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        SetTimer(client, 1, 20, nullptr);
        MSG msg;
        while (!done() && std::chrono::steady_clock::now() < deadline && GetMessage(&msg, HWND{}, 0, 0))
            DispatchMessage(&msg);
        KillTimer(client, 1);
        return done();
    }

    // A connection of our own to the transport's socket, speaking frames by hand.
    static int ConnectRaw()
    {
        const fs::path ours = SocketOf(getpid(), OurSession());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, ours.c_str());
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
    // Reads whatever the transport says until it closes the connection.
    bool ClosedByUs(int fd)
    {
        return PumpUntil(
            [&] {
                pollfd p{fd, POLLIN, 0};
                while (poll(&p, 1, 0) > 0) {
                    char buffer[256];
                    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n == 0)
                        return true;
                    if (n < 0)
                        return errno != EAGAIN;
                }
                return false;
            },
            3s);
    }
    static std::vector<BYTE> Greeting(const std::string& session, std::uint32_t version = dde::ProtocolVersion)
    {
        dde::Frame frame;
        frame.kind = dde::FrameKind::Hello;
        frame.version = version;
        frame.program = "hostile";
        frame.session = session;
        return dde::EncodeFrame(frame);
    }

    // Broadcasts the initiate and returns the server that answered, its atoms checked and deleted.
    HWND Initiate(const char* app, const char* topic)
    {
        ATOM appAtom = GlobalAddAtom(app);
        ATOM topicAtom = GlobalAddAtom(topic);
        SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, client.value, MAKELPARAM(appAtom, topicAtom));
        GlobalDeleteAtom(appAtom);
        GlobalDeleteAtom(topicAtom);
        HWND answered;
        for (const Received& r : Inbox) {
            if (r.message != WM_DDE_ACK)
                continue;
            EXPECT_EQ(AtomName(LOWORD(static_cast<DWORD>(r.lParam))), app);
            EXPECT_EQ(AtomName(HIWORD(static_cast<DWORD>(r.lParam))), topic);
            GlobalDeleteAtom(LOWORD(static_cast<DWORD>(r.lParam)));
            GlobalDeleteAtom(HIWORD(static_cast<DWORD>(r.lParam)));
            answered = HWND{r.wParam};
        }
        Inbox.clear();
        return answered;
    }

    // Posts an execute and waits for its acknowledgement; the block is ours to free after.
    std::optional<Received> Execute(HWND peer, const std::string& command)
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(command.size() + 1));
        std::memcpy(GlobalLock(block), command.c_str(), command.size() + 1);
        GlobalUnlock(block);
        EXPECT_TRUE(PostMessage(peer, WM_DDE_EXECUTE, client.value, MAKELPARAM(0, block.value)));
        std::optional<Received> ack;
        PumpUntil(
            [&] {
                for (const Received& r : Inbox) {
                    if (r.message == WM_DDE_ACK || r.message == WM_DDE_TERMINATE)
                        ack = r;
                }
                return ack.has_value();
            },
            5s);
        Inbox.clear();
        if (ack && ack->message == WM_DDE_ACK) {
            EXPECT_EQ(HIWORD(static_cast<DWORD>(ack->lParam)), block.value)
                << "the acknowledgement names our own block";
        }
        EXPECT_FALSE(GlobalFree(block));
        return ack;
    }

    HWND client;
    PeerProcess server;
    PeerProcess other;
};

// True once a line from a peer can be read without blocking.
bool Readable(FILE* out)
{
    pollfd ready{fileno(out), POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
}

WORD Status(const std::optional<Received>& ack)
{
    return ack && ack->message == WM_DDE_ACK ? LOWORD(static_cast<DWORD>(ack->lParam)) : 0xFFFF;
}

std::string OurSession()
{
    return dde::SessionName(dde::ProcessSessionEnvironment());
}

// The socket a program of `session` listens on.
fs::path SocketOf(pid_t pid, const std::string& session)
{
    return RuntimeRoot() / "w16" / ("p" + std::to_string(pid) + "-" + dde::SessionTag(session) + ".sock");
}

// A socket as a program that crashed leaves it: bound, and nobody listening.
void LeaveStaleSocket(const fs::path& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

} // namespace

TEST_F(DdeTransport, ConversationWithAnotherProgram)
{
    server = StartPeer({"server", "TESTAPP", "TESTTOPIC"});
    unsigned atomsBefore = GlobalAtomCount();
    HWND peer = Initiate("TESTAPP", "TESTTOPIC");
    ASSERT_TRUE(peer) << "the server's sent acknowledgement reached us during the broadcast";
    EXPECT_EQ(GlobalAtomCount(), atomsBefore) << "every atom reference was given back";
    EXPECT_TRUE(IsWindow(peer));
    EXPECT_FALSE(Initiate("OTHERAPP", "TESTTOPIC")) << "a server for another application does not answer";

    EXPECT_EQ(Status(Execute(peer, "[hello]")), 0x8000);
    EXPECT_EQ(server.ReadLineStartingWith("execute"), "execute [hello]") << "the block arrived whole";
    EXPECT_EQ(Status(Execute(peer, "[reject]")), 0) << "a negative acknowledgement";

    // The server's own atoms were all let go: the initiate's lent, the answer's given to us.
    WORD state = Status(Execute(peer, "[state]"));
    EXPECT_EQ(state & 0x3F, 0) << "the server still holds atoms";
    EXPECT_TRUE(state & 0x40) << "enabled";
    EXPECT_FALSE(state & 0x80) << "not yet shown";

    // What a client does to the server's window reaches the real window.
    EnableWindow(peer, FALSE);
    EXPECT_TRUE(ShowWindow(peer, SW_RESTORE));
    EXPECT_TRUE(BringWindowToTop(peer));
    state = Status(Execute(peer, "[state]"));
    EXPECT_FALSE(state & 0x40) << "disabled by us";
    EXPECT_TRUE(state & 0x80) << "restored by us";
    EnableWindow(peer, TRUE);
    EXPECT_TRUE(Status(Execute(peer, "[state]")) & 0x40);

    // A terminate is answered by one.
    PostMessage(peer, WM_DDE_TERMINATE, client.value, 0);
    EXPECT_TRUE(PumpUntil([&] { return !Inbox.empty(); }, 5s));
    ASSERT_FALSE(Inbox.empty());
    EXPECT_EQ(Inbox[0].message, WM_DDE_TERMINATE);
    EXPECT_EQ(Inbox[0].wParam, peer.value);
    Inbox.clear();

    // The server ends: its window reads as terminated, and its proxy is no window any more.
    EXPECT_EQ(Status(Execute(peer, "[quit]")), 0x8000);
    auto terminated = [&] {
        for (const Received& r : Inbox) {
            if (r.message == WM_DDE_TERMINATE && r.wParam == peer.value)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(PumpUntil(terminated, 5s));
    EXPECT_EQ(LiveHandleCount(HandleKind::RemoteWindow), 0u);
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_FALSE(PostMessage(peer, WM_DDE_EXECUTE, client.value, 0));
}

// A window that another program disables and holds in front, as an installer
// holds Program Manager while it works, is not its program's active window:
// the activation is the other program's. Given back, it may be activated again.
TEST_F(DdeTransport, AWindowThatAPeerDisablesGivesUpTheActivation)
{
    server = StartPeer({"server", "TESTAPP", "TESTTOPIC"});
    HWND peer = Initiate("TESTAPP", "TESTTOPIC");
    ASSERT_TRUE(peer);
    constexpr WORD Active = 0x100;
    EXPECT_TRUE(ShowWindow(peer, SW_SHOW));
    EXPECT_TRUE(Status(Execute(peer, "[state]")) & Active) << "shown, and so active in its program";
    // The installer's order: forward, restored, disabled; then forward again.
    EXPECT_TRUE(BringWindowToTop(peer));
    EXPECT_TRUE(ShowWindow(peer, SW_RESTORE));
    EnableWindow(peer, FALSE);
    EXPECT_FALSE(Status(Execute(peer, "[state]")) & Active) << "disabled by us";
    EXPECT_TRUE(BringWindowToTop(peer));
    EXPECT_TRUE(ShowWindow(peer, SW_RESTORE));
    EXPECT_FALSE(Status(Execute(peer, "[state]")) & Active) << "brought forward while disabled";
    EnableWindow(peer, TRUE);
    EXPECT_TRUE(Status(Execute(peer, "[state]")) & 0x40);
    EXPECT_EQ(Status(Execute(peer, "[quit]")), 0x8000);
}

TEST_F(DdeTransport, AServerThatDiesDuringTheWaitEndsIt)
{
    server = StartPeer({"server", "TESTAPP", "TESTTOPIC"});
    HWND peer = Initiate("TESTAPP", "TESTTOPIC");
    ASSERT_TRUE(peer);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 8);
    std::strcpy(static_cast<char*>(GlobalLock(block)), "[hang]");
    GlobalUnlock(block);
    PostMessage(peer, WM_DDE_EXECUTE, client.value, MAKELPARAM(0, block.value));
    ASSERT_EQ(server.ReadLineStartingWith("execute"), "execute [hang]");
    kill(server.pid, SIGKILL);
    EXPECT_TRUE(PumpUntil(
        [&] { return !Inbox.empty() && Inbox.back().message == WM_DDE_TERMINATE && Inbox.back().wParam == peer.value; },
        5s));
    EXPECT_FALSE(IsWindow(peer));
    GlobalFree(block);
}

TEST_F(DdeTransport, AProgramThatVanishesGivesBackTheWindowItDisabled)
{
    server = StartPeer({"server", "TESTAPP", "TESTTOPIC"});
    HWND peer = Initiate("TESTAPP", "TESTTOPIC");
    ASSERT_TRUE(peer);
    auto enabled = [&] { return (Status(Execute(peer, "[state]")) & 0x40) != 0; };
    // Two installers hold the server's window; it comes back once neither is left.
    PeerProcess second;
    for (PeerProcess* holder : {&other, &second}) {
        *holder = StartPeer({"client", "TESTAPP", "TESTTOPIC"});
        holder->Say("connect");
        // Its broadcast reaches us too, and is answered while we wait.
        PumpUntil([&] { return Readable(holder->out); }, 5s);
        ASSERT_EQ(holder->ReadLine(), "connected");
        holder->Say("disable");
        ASSERT_EQ(holder->ReadLine(), "disabled");
    }
    EXPECT_FALSE(enabled());
    other.Finish(SIGKILL);
    // The server hears of the end as a terminate from the one that vanished.
    ASSERT_EQ(server.ReadLineStartingWith("terminate"), "terminate");
    EXPECT_FALSE(enabled()) << "the second installer still holds the window";
    second.Finish(SIGKILL);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    bool back = enabled();
    while (!back && std::chrono::steady_clock::now() < deadline)
        back = enabled();
    EXPECT_TRUE(back) << "the window was given back when the last holder vanished";
}

TEST_F(DdeTransport, APeerThatNeverAnswersIsSkipped)
{
    other = StartPeer({"silent"});
    server = StartPeer({"server", "TESTAPP", "TESTTOPIC"});
    auto start = std::chrono::steady_clock::now();
    HWND peer = Initiate("TESTAPP", "TESTTOPIC");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(peer) << "the answering server was heard in spite of the silent one";
    EXPECT_LT(took, 10s) << "the broadcast waited without bound";
}

TEST_F(DdeTransport, OnlyProgramsOfTheSameSessionAreMet)
{
    // We are on the headless back end with DISPLAY=:5.
    struct Case {
        const char* what;
        std::vector<PeerVariable> environment;
        bool met;
    } cases[] = {
        {"the same display", {}, true},
        {"another screen of the same display", {{"DISPLAY", ":5.1"}}, true},
        {"the same display named as the local server", {{"DISPLAY", "unix:5"}}, true},
        {"another display", {{"DISPLAY", ":6"}}, false},
        {"the same display on another host", {{"DISPLAY", "elsewhere:5"}}, false},
        {"no display", {{"DISPLAY", std::nullopt}}, false},
        {"a Wayland display", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-5"}}, false},
    };
    for (const Case& c : cases) {
        server = StartPeer({"server", "TESTAPP", "TESTTOPIC"}, c.environment);
        EXPECT_EQ(static_cast<bool>(Initiate("TESTAPP", "TESTTOPIC")), c.met) << c.what;
        std::vector<std::string> heard = server.Finish(SIGKILL);
        bool initiated = std::find(heard.begin(), heard.end(), "initiate TESTAPP TESTTOPIC") != heard.end();
        EXPECT_EQ(initiated, c.met) << c.what << ": what the peer was told";
        PumpUntil([] { return LiveHandleCount(HandleKind::RemoteWindow) == 0; }, 3s);
    }
}

TEST_F(DdeTransport, HostileConnectionsCostOnlyTheirConnection)
{
    auto connectRaw = [&] { return ConnectRaw(); };
    auto closedByUs = [&](int fd) { return ClosedByUs(fd); };
    auto greeting = [](const std::string& session, std::uint32_t version = dde::ProtocolVersion) {
        return Greeting(session, version);
    };
    const std::vector<BYTE> hello = greeting(OurSession());
    // A sent initiate for a window we do not have, after a greeting.
    auto greetingThenSend = [](std::vector<BYTE> bytes) {
        bytes.insert(bytes.end(), {17, 0, 0, 0, 2, 5, 0, 0, 0, 0xFE, 0xFF, 0xE0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"a length far over the limit", {0xFF, 0xFF, 0xFF, 0xFF, 1}},
        {"a message before the greeting", {8, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"an unknown frame after the greeting", {}},
        {"an unfinished frame and then the end", {}},
        {"a greeting from another session", greetingThenSend(greeting("display :6"))},
        {"a greeting from the headless programs of another display",
            greetingThenSend(greeting("headless on display :6"))},
        {"a greeting of the first version", greetingThenSend(greeting("", 1))},
    };
    cases[2].bytes = hello;
    cases[2].bytes.insert(cases[2].bytes.end(), {0, 0, 0, 0, 42});
    cases[3].bytes = hello;
    cases[3].bytes.insert(cases[3].bytes.end(), {100, 0, 0, 0, 2, 1});
    for (const Case& c : cases) {
        int fd = connectRaw();
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        if (std::string(c.what).find("end") != std::string::npos)
            shutdown(fd, SHUT_WR);
        EXPECT_TRUE(closedByUs(fd)) << c.what;
        close(fd);
    }
    // A sent message for a window we do not have is answered with 0, and the connection stays.
    int fd = connectRaw();
    // Send number 5 of WM_DDE_INITIATE to window 0xFFFE, no window, two raw words.
    std::vector<BYTE> bytes = greetingThenSend(hello);
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    std::vector<BYTE> heard;
    PumpUntil(
        [&] {
            char buffer[256];
            ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                heard.insert(heard.end(), buffer, buffer + n);
            return heard.size() >= 5 + 12 && heard[heard.size() - 13 + 4] == 3;
        },
        3s);
    ASSERT_GE(heard.size(), 13u);
    std::vector<BYTE> reply(heard.end() - 13, heard.end());
    EXPECT_EQ(reply, (std::vector<BYTE>{8, 0, 0, 0, 3, 5, 0, 0, 0, 0, 0, 0, 0}));
    close(fd);

    // A posted initiate would lend atoms that nobody deletes: it is not delivered.
    const unsigned atoms = GlobalAtomCount();
    dde::Frame initiate;
    initiate.kind = dde::FrameKind::Post;
    initiate.target = client.value;
    initiate.message = WM_DDE_INITIATE;
    initiate.low = {dde::MessageWord::Kind::Atom, 0, "POSTEDAPP", {}};
    initiate.high = {dde::MessageWord::Kind::Atom, 0, "POSTEDTOPIC", {}};
    bytes = hello;
    const std::vector<BYTE> posted = dde::EncodeFrame(initiate);
    bytes.insert(bytes.end(), posted.begin(), posted.end());
    fd = connectRaw();
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    shutdown(fd, SHUT_WR);
    EXPECT_TRUE(closedByUs(fd));
    close(fd);
    PumpUntil([] { return false; }, 50ms);
    EXPECT_TRUE(
        std::none_of(Inbox.begin(), Inbox.end(), [](const Received& r) { return r.message == WM_DDE_INITIATE; }));
    EXPECT_EQ(GlobalAtomCount(), atoms);

    // The transport still works for honest peers.
    server = StartPeer({"server", "TESTAPP", "TESTTOPIC"});
    EXPECT_TRUE(Initiate("TESTAPP", "TESTTOPIC"));
}

// Each word is taken by the kind its message carries there; a frame whose words
// are of other kinds is not delivered (a sent one is answered 0), and what the
// peer's words would have made is never made: an atom where a number belongs
// would never be deleted, a number where an atom belongs would have the window
// delete one of ours. The last case, of the right kinds, is delivered.
TEST_F(DdeTransport, WordsOfKindsTheirMessageDoesNotCarryAreRefused)
{
    using Kind = dde::MessageWord::Kind;
    const ATOM ours = GlobalAddAtom("OURS");
    struct Case {
        const char* what;
        dde::FrameKind kind;
        WORD message;
        dde::MessageWord low;
        dde::MessageWord high;
        bool delivered;
    };
    const std::vector<BYTE> bytes = {'c', 'm', 'd', 0};
    const Case cases[] = {
        {"an atom in a terminate", dde::FrameKind::Post, WM_DDE_TERMINATE, {Kind::Atom, 0, "LEAK", {}}, {}, false},
        {"a block as an execute's first word", dde::FrameKind::Post, WM_DDE_EXECUTE, {Kind::Block, 9, {}, bytes},
            {Kind::Block, 9, {}, bytes}, false},
        {"a number of ours in a poke's atom", dde::FrameKind::Post, WM_DDE_POKE, {Kind::Block, 9, {}, bytes},
            {Kind::Raw, ours, {}, {}}, false},
        {"a number in a data's block", dde::FrameKind::Post, WM_DDE_DATA, {Kind::Raw, 5, {}, {}},
            {Kind::Atom, 0, "ITEM", {}}, false},
        {"a block given back that is none of ours", dde::FrameKind::Post, WM_DDE_ACK, {},
            {Kind::ReceiversHandle, 0x1234, {}, {}}, false},
        {"a block in a sent initiate", dde::FrameKind::Send, WM_DDE_INITIATE, {Kind::Block, 9, {}, bytes},
            {Kind::Atom, 0, "TOPIC", {}}, false},
        {"a request of the right kinds", dde::FrameKind::Post, WM_DDE_REQUEST, {Kind::Raw, 1, {}, {}},
            {Kind::Atom, 0, "ITEM", {}}, true},
    };
    for (const Case& c : cases) {
        const unsigned atoms = GlobalAtomCount();
        const std::size_t blocks = LiveHandleCount(HandleKind::GlobalMemory);
        Inbox.clear();
        dde::Frame frame;
        frame.kind = c.kind;
        frame.sequence = 7;
        frame.target = client.value;
        frame.message = c.message;
        frame.low = c.low;
        frame.high = c.high;
        std::vector<BYTE> said = Greeting(OurSession());
        const std::vector<BYTE> encoded = dde::EncodeFrame(frame);
        ASSERT_FALSE(encoded.empty()) << c.what;
        said.insert(said.end(), encoded.begin(), encoded.end());
        int fd = ConnectRaw();
        ASSERT_EQ(send(fd, said.data(), said.size(), MSG_NOSIGNAL), static_cast<ssize_t>(said.size()));
        shutdown(fd, SHUT_WR);
        EXPECT_TRUE(ClosedByUs(fd)) << c.what;
        close(fd);
        PumpUntil([] { return !Inbox.empty(); }, c.delivered ? 3000ms : 50ms);
        EXPECT_EQ(Inbox.size(), c.delivered ? 1u : 0u) << c.what;
        for (const Received& r : Inbox)
            GlobalDeleteAtom(HIWORD(static_cast<DWORD>(r.lParam)));
        EXPECT_EQ(GlobalAtomCount(), atoms) << c.what;
        EXPECT_EQ(LiveHandleCount(HandleKind::GlobalMemory), blocks) << c.what;
    }
    EXPECT_EQ(AtomName(ours), "OURS") << "our atom is still there";
    GlobalDeleteAtom(ours);
}

TEST_F(DdeTransport, AStaleSocketIsClearedAway)
{
    fs::path stale = SocketOf(2147483000, OurSession());
    // Another session's is never even connected to: its own programs clear it.
    fs::path othersStale = SocketOf(2147483001, "display :6");
    LeaveStaleSocket(stale);
    LeaveStaleSocket(othersStale);
    ASSERT_TRUE(fs::exists(stale));
    EXPECT_FALSE(Initiate("NOBODY", "NOTHING"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(othersStale));
    fs::remove(othersStale);
}

TEST(DdeRuntimeDirectory, RefusedUnlessPrivate)
{
    fs::path root = fs::path(::testing::TempDir()) / ("w16-rundir-" + std::to_string(getpid()));
    fs::remove_all(root);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string keep = saved ? saved : "";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* complaint; // nullptr: accepted
    } cases[] = {
        {"fresh", [](const fs::path&) {}, nullptr},
        {"open",
            [](const fs::path& d) {
                fs::create_directories(d / "w16");
                chmod((d / "w16").c_str(), 0755);
            },
            "open to others"},
        {"link",
            [](const fs::path& d) {
                fs::create_directories(d / "elsewhere");
                fs::create_symlink(d / "elsewhere", d / "w16");
            },
            "not a directory"},
        {"file",
            [](const fs::path& d) {
                fs::create_directories(d);
                std::fclose(std::fopen((d / "w16").c_str(), "w"));
            },
            "not a directory"},
    };
    for (const Case& c : cases) {
        fs::path dir = root / c.name;
        fs::create_directories(dir);
        c.prepare(dir);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        std::string error;
        std::optional<std::string> found = dde::RuntimeDirectory(error);
        if (!c.complaint) {
            ASSERT_TRUE(found) << error;
            EXPECT_EQ(*found, (dir / "w16").string());
            struct stat info {};
            ASSERT_EQ(stat(found->c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        } else {
            EXPECT_FALSE(found) << c.name;
            EXPECT_NE(error.find(c.complaint), std::string::npos) << error;
        }
    }
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    fs::remove_all(root);
}

// --- A process out of descriptors -------------------------------------------------------

namespace {

// The headless screen, counting how often the loop waited on it.
class CountingScreen final : public Backend {
public:
    SIZE ScreenSize() const override { return m_screen.ScreenSize(); }
    void TopLevelsChanged(const std::vector<TopLevelView>& windows) override { m_screen.TopLevelsChanged(windows); }
    void Present(WORD window, const RECT& dirty) override { m_screen.Present(window, dirty); }
    void WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
        const std::vector<WatchedDescriptor>& watched) override
    {
        ++waits;
        m_screen.WaitForEvents(timeout, out, watched);
    }
    void Wake() override { m_screen.Wake(); }
    void Beep() override {}
    void SetCursor(CursorShape) override {}
    AudioOutputKind AudioOutput() const override { return AudioOutputKind::Null; }

    int waits = 0;

private:
    HeadlessBackend m_screen{{640, 480}, false};
};

// Takes messages for `limit` of a thread timer, or until `done` holds, which is
// asked every 20 ms.
void LoopFor(std::chrono::milliseconds limit, const std::function<bool()>& done = nullptr)
{
    UINT end = SetTimer(HWND{}, 0, static_cast<UINT>(limit.count()), nullptr);
    UINT tick = done ? SetTimer(HWND{}, 0, 20, nullptr) : 0;
    MSG msg;
    while (!(done && done()) && GetMessage(&msg, HWND{}, 0, 0)) {
        if (msg.message == WM_TIMER && msg.wParam == end)
            break;
        DispatchMessage(&msg);
    }
    KillTimer(HWND{}, end);
    if (tick)
        KillTimer(HWND{}, tick);
}

struct CrowdedRun {
    int clients = 0;           // connections waiting when the descriptors ran out
    bool ranOut = false;       // the last socket was refused for want of descriptors
    int waitsCrowded = 0;      // the loop's waits in half a second with every descriptor taken
    bool greetedLater = false; // a waiting program was greeted once descriptors came free
};

} // namespace

// With every descriptor taken, connections wait in the listener's backlog and it
// stays readable: the loop rests it rather than spinning, says so once, and takes
// connections again once descriptors come free.
TEST(DdeTransportCrowded, OutOfDescriptorsTheListenerRestsAndServesAgainLater)
{
#ifdef W16_UNDEFINED_SANITIZER
    // The sanitizer's check of a virtual call opens a pipe to test the object's
    // memory; with every descriptor taken it finds none and reports a fault
    // that is not there. The normal build runs this test.
    GTEST_SKIP() << "needs descriptors to spare under the undefined-behaviour sanitizer";
#endif
    fs::path runtime = RuntimeRoot() / "crowded";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::path log = RuntimeRoot() / "crowded-stderr.txt";
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(results[0]);
        int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(logFd, STDERR_FILENO);
        close(logFd);
        setenv("W16_BACKEND", "headless", 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("DISPLAY", ":5", 1);
        unsetenv("WAYLAND_DISPLAY");
        auto screen = std::make_unique<CountingScreen>();
        CountingScreen* counter = screen.get();
        InstallBackend(std::move(screen));
        InstallClock(nullptr);
        if (!StartDdeTransport())
            _exit(2);
        fs::path ours =
            runtime / "w16" / ("p" + std::to_string(getpid()) + "-" + dde::SessionTag(OurSession()) + ".sock");
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(3);
        CrowdedRun run;
        std::vector<int> clients;
        for (;;) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) {
                run.ranOut = errno == EMFILE;
                break;
            }
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, ours.c_str());
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(fd);
                break;
            }
            clients.push_back(fd);
        }
        run.clients = static_cast<int>(clients.size());
        int before = counter->waits;
        LoopFor(500ms);
        run.waitsCrowded = counter->waits - before;
        // The oldest waiting programs give up: their descriptors go, and the
        // listener takes the next ones, which are greeted.
        const std::size_t freed = std::min<std::size_t>(8, clients.size());
        for (std::size_t i = 0; i < freed; ++i)
            close(clients[i]);
        LoopFor(3s, [&] {
            for (std::size_t i = freed; i < clients.size(); ++i) {
                pollfd p{clients[i], POLLIN, 0};
                if (poll(&p, 1, 0) > 0)
                    run.greetedLater = true;
            }
            return run.greetedLater;
        });
        ssize_t written = write(results[1], &run, sizeof run);
        _exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 4);
    }
    close(results[1]);
    CrowdedRun run;
    ssize_t got = read(results[0], &run, sizeof run);
    close(results[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status " << status;
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof run));
    EXPECT_TRUE(run.ranOut) << "the descriptors did not run out before the backlog filled";
    EXPECT_GT(run.clients, 10);
    // A loop that spins waits many thousand times in half a second; one that rests
    // its listener, from 50 ms up, about five.
    EXPECT_LT(run.waitsCrowded, 50);
    EXPECT_TRUE(run.greetedLater);
    std::string said;
    {
        std::FILE* f = std::fopen(log.c_str(), "r");
        ASSERT_TRUE(f);
        char line[512];
        while (std::fgets(line, sizeof line, f))
            said += line;
        std::fclose(f);
    }
    std::size_t told = 0;
    for (std::size_t at = 0; (at = said.find("cannot take a connection", at)) != std::string::npos; ++at)
        ++told;
    EXPECT_EQ(told, 1u) << said;
    fs::remove(log);
}
