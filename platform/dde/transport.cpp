// The DDE transport between programs: a listening socket in the runtime
// directory, one connection per peer, proxies for the peers' windows, and the
// broadcast that reaches every program of our session.
//
// Sections: peers and proxies; messages into frames and back; connections;
// frames from a peer; what we do to a peer's windows; the broadcast; start and stop.
//
// Everything here runs on the UI thread: the connections are event sources of
// the loop, and a send to a peer waits in WaitForReply, which serves the sent
// messages that reach us meanwhile (the peer may be sending to us at the same
// time, as a DDE server answers an initiate with a sent acknowledgement).
#include "dde/dde.h"
#include "dde/frame.h"
#include "dde/runtime_dir.h"
#include "dde/session.h"
#include "kernel/atom.h"
#include "kernel/handles.h"
#include "kernel/memory.h"
#include "user/desktop.h"
#include "user/event_sources.h"
#include "user/remote_windows.h"
#include "user/sent_messages.h"
#include "user/user.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace w16 {

namespace {

using namespace dde;

// A peer that does not answer in this time is given up on for this call: the
// sender goes on, as if the window had answered 0.
constexpr std::chrono::milliseconds SendTimeout{5000};
constexpr std::chrono::milliseconds BroadcastTimeout{3000};
// A peer that leaves this much of what we send it unread is taken for dead.
constexpr std::size_t MaxUnsentBytes = 8u << 20;
// Read at most this much in one go, so one chatty peer cannot hold the loop.
constexpr std::size_t MaxReadPerRound = 1u << 20;

bool IsDdeMessage(UINT message)
{
    return message >= WM_DDE_FIRST && message <= WM_DDE_LAST;
}

// One line on stderr, named for the program: what DDE did or could not do.
void LogDde(const std::string& text)
{
    std::fprintf(stderr, "%s: DDE: %s\n", program_invocation_short_name, text.c_str());
}

// --- Peers and proxies ------------------------------------------------------------

struct Peer {
    int fd = -1;
    EventSource source;
    bool watchingWrites = false;
    bool dead = false;
    bool greeted = false; // its Hello has come
    pid_t pid = 0;
    std::string program;
    std::vector<BYTE> input;
    std::vector<BYTE> output;
    std::size_t outputSent = 0;
    std::map<WORD, HWND> proxies;                  // its window -> our proxy for it
    std::set<std::pair<WORD, WORD>> conversations; // (our window, proxy) that have exchanged DDE messages
    std::map<WORD, WORD> executeCopies;            // our copy of an execute's commands -> its block
    std::set<WORD> disabled;                       // our windows it disabled and has not enabled again
    std::map<std::uint32_t, std::optional<LONG>> replies;
};

using PeerPtr = std::shared_ptr<Peer>;

LRESULT SendToPeer(const PeerPtr& peer, WORD remote, HWND self, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostToPeer(const PeerPtr& peer, WORD remote, HWND self, UINT message, WPARAM wParam, LPARAM lParam);
LONG WindowOpOnPeer(const PeerPtr& peer, WORD remote, WindowOpKind op, WORD argument);

class ProxyWindow final : public RemoteWindow {
public:
    ProxyWindow(std::weak_ptr<Peer> peer, WORD remote) : m_peer(std::move(peer)), m_remote(remote) {}

    // Each call takes what it needs before it can wait: a peer that ends during
    // the wait frees this proxy.
    BOOL Post(HWND self, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return PostToPeer(m_peer.lock(), m_remote, self, message, wParam, lParam);
    }
    LRESULT Send(HWND self, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return SendToPeer(m_peer.lock(), m_remote, self, message, wParam, lParam);
    }
    BOOL Exists(HWND) override { return Op(WindowOpKind::Exists, 0); }
    BOOL BringToTop(HWND) override { return Op(WindowOpKind::BringToTop, 0); }
    BOOL Show(HWND, UINT command) override { return Op(WindowOpKind::Show, command); }
    BOOL Enable(HWND, BOOL enable) override { return Op(WindowOpKind::Enable, enable ? 1 : 0); }

    const Peer* PeerOf() const { return m_peer.lock().get(); }
    WORD Remote() const { return m_remote; }

private:
    BOOL Op(WindowOpKind op, WORD argument)
    {
        return WindowOpOnPeer(m_peer.lock(), m_remote, op, argument) ? TRUE : FALSE;
    }

    std::weak_ptr<Peer> m_peer;
    WORD m_remote;
};

ProxyWindow* ProxyOf(HWND hwnd)
{
    return static_cast<ProxyWindow*>(Lookup<RemoteWindow>(hwnd));
}

HWND ProxyFor(const PeerPtr& peer, WORD remote)
{
    if (auto it = peer->proxies.find(remote); it != peer->proxies.end())
        return it->second;
    HWND proxy{AllocateHandle(std::make_unique<ProxyWindow>(peer, remote))};
    if (proxy)
        peer->proxies.emplace(remote, proxy);
    return proxy;
}

// A window of ours that a peer may name: a real one, not a proxy.
bool IsOurWindow(WORD value)
{
    HWND hwnd{value};
    return !Lookup<RemoteWindow>(hwnd) && IsWindow(hwnd);
}

struct TransportState {
    bool started = false;
    // Our session (dde/session.h): only its programs are met, in the name of
    // their sockets and again in their greeting.
    std::string session;
    std::string sessionTag;
    std::string socketPath;
    int listener = -1;
    EventSource listenerSource;
    // The listener's rest after an accept that failed for want of descriptors or
    // memory; zero while accepts succeed.
    std::chrono::milliseconds listenerRest{0};
    int tasksFd = -1;
    EventSource tasksSource;
    std::vector<std::function<void()>> tasks;
    std::vector<PeerPtr> peers;
    std::uint32_t nextSequence = 1;
};

TransportState& State()
{
    static TransportState state;
    return state;
}

std::uint32_t NextSequence()
{
    std::uint32_t& next = State().nextSequence;
    if (next == 0)
        next = 1;
    return next++;
}

// Work that calls window procedures is not done inside a connection's callback:
// it runs from a callback of its own, where a nested loop may poll the connections.
void RunLater(std::function<void()> task)
{
    TransportState& s = State();
    s.tasks.push_back(std::move(task));
    std::uint64_t one = 1;
    if (write(s.tasksFd, &one, sizeof one) < 0 && errno != EAGAIN)
        LogDde(std::string("cannot wake the task list: ") + std::strerror(errno));
}

void RunTasks(int fd, unsigned)
{
    std::uint64_t count = 0;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<std::function<void()>> tasks = std::move(State().tasks);
    State().tasks.clear();
    for (auto& task : tasks)
        task();
}

// --- Messages into frames and back --------------------------------------------------

// What becomes the peer's once a frame has gone out: atoms whose reference moves
// to the peer, and our copies of its blocks that go back to it.
struct Handover {
    std::vector<ATOM> atomsGiven;
    std::vector<WORD> copiesReturned;

    void Complete(Peer& peer) const
    {
        for (ATOM atom : atomsGiven)
            GlobalDeleteAtom(atom);
        for (WORD copy : copiesReturned) {
            GlobalFree(HGLOBAL{copy});
            peer.executeCopies.erase(copy);
        }
    }
};

WindowRef EncodeWindow(const Peer& peer, WPARAM wParam)
{
    HWND hwnd{wParam};
    if (!wParam)
        return {};
    if (ProxyWindow* proxy = ProxyOf(hwnd))
        return proxy->PeerOf() == &peer ? WindowRef{WindowRef::Kind::ReceiversWindow, proxy->Remote()} : WindowRef{};
    return IsWindow(hwnd) ? WindowRef{WindowRef::Kind::SendersWindow, wParam} : WindowRef{};
}

MessageWord RawWord(WORD value)
{
    return MessageWord{MessageWord::Kind::Raw, value, {}, {}};
}

// A string atom crosses as its name; `give` hands our reference to the peer.
MessageWord AtomWord(ATOM atom, bool give, Handover& handover)
{
    if (atom < MAXINTATOM)
        return RawWord(atom); // 0, or an integer atom, which is the same number everywhere
    char name[MaxAtomNameLength + 1];
    UINT length = GlobalGetAtomName(atom, name, sizeof name);
    if (length == 0)
        return RawWord(atom);
    if (give)
        handover.atomsGiven.push_back(atom);
    return MessageWord{MessageWord::Kind::Atom, 0, std::string(name, length), {}};
}

// A shared block crosses as its bytes; the sender keeps its own.
MessageWord BlockWord(WORD handle)
{
    HGLOBAL block{handle};
    const void* bytes = GlobalLock(block);
    if (!bytes)
        return RawWord(handle);
    DWORD size = GlobalSize(block);
    MessageWord word{MessageWord::Kind::Block, handle, {}, {}};
    if (size <= MaxFramePayload - 64) {
        const auto* begin = static_cast<const BYTE*>(bytes);
        word.bytes.assign(begin, begin + size);
    } else {
        word = RawWord(0);
    }
    GlobalUnlock(block);
    return word;
}

// The words of a DDE message's lParam, by what each message carries in them.
void EncodeWords(Peer& peer, UINT message, LPARAM lParam, bool sent, Frame& frame, Handover& handover)
{
    WORD low = LOWORD(static_cast<DWORD>(lParam));
    WORD high = HIWORD(static_cast<DWORD>(lParam));
    switch (message) {
    case WM_DDE_INITIATE:
        // The initiator keeps its atoms and deletes them after the broadcast.
        frame.low = AtomWord(low, false, handover);
        frame.high = AtomWord(high, false, handover);
        break;
    case WM_DDE_ACK:
        if (sent) {
            // The answer to an initiate: the initiator deletes these atoms.
            frame.low = AtomWord(low, true, handover);
            frame.high = AtomWord(high, true, handover);
        } else if (auto it = peer.executeCopies.find(high); it != peer.executeCopies.end()) {
            // The answer to an execute names the commands' block: the peer's own
            // goes back, and our copy is no longer needed.
            frame.low = RawWord(low);
            frame.high = MessageWord{MessageWord::Kind::ReceiversHandle, it->second, {}, {}};
            handover.copiesReturned.push_back(high);
        } else {
            frame.low = RawWord(low);
            frame.high = AtomWord(high, true, handover);
        }
        break;
    case WM_DDE_EXECUTE:
        frame.low = RawWord(low);
        frame.high = BlockWord(high);
        break;
    case WM_DDE_ADVISE:
    case WM_DDE_DATA:
    case WM_DDE_POKE:
        frame.low = BlockWord(low);
        frame.high = AtomWord(high, true, handover);
        break;
    case WM_DDE_REQUEST:
    case WM_DDE_UNADVISE:
        frame.low = RawWord(low);
        frame.high = AtomWord(high, true, handover);
        break;
    default:
        frame.low = RawWord(low);
        frame.high = RawWord(high);
        break;
    }
}

// Atoms made for a message that only lends them (an initiate), deleted once it is handled.
using LentAtoms = std::vector<ATOM>;

WORD DecodeWord(Peer& peer, UINT message, const MessageWord& word, LentAtoms* lent)
{
    switch (word.kind) {
    case MessageWord::Kind::Raw:
    case MessageWord::Kind::ReceiversHandle: return word.value;
    case MessageWord::Kind::Atom: {
        ATOM atom = GlobalAddAtom(word.name.c_str());
        if (atom && lent)
            lent->push_back(atom);
        return atom;
    }
    case MessageWord::Kind::Block: {
        HGLOBAL copy =
            GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(std::max<std::size_t>(word.bytes.size(), 1)));
        void* bytes = GlobalLock(copy);
        if (!bytes)
            return 0;
        if (!word.bytes.empty())
            std::memcpy(bytes, word.bytes.data(), word.bytes.size());
        GlobalUnlock(copy);
        if (message == WM_DDE_EXECUTE)
            peer.executeCopies[copy.value] = word.value;
        return copy.value;
    }
    }
    return 0;
}

// Our window for what the peer named: a proxy for one of its own, or one of ours.
WORD DecodeWindow(const PeerPtr& peer, const WindowRef& ref)
{
    switch (ref.kind) {
    case WindowRef::Kind::None: return 0;
    case WindowRef::Kind::SendersWindow: return ProxyFor(peer, ref.value).value;
    case WindowRef::Kind::ReceiversWindow: return IsOurWindow(ref.value) ? ref.value : 0;
    }
    return 0;
}

struct DecodedMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LentAtoms lent;
};

// What a word of a message may carry, as a sender's EncodeWords writes it.
enum WordFit : unsigned {
    AnyValue = 1,       // a number the receiver takes as it is
    NoAtom = 2,         // a number in an atom's place: 0 or an integer atom, never a string atom of ours
    NoBlock = 4,        // a number in a block's place: 0 only
    AtomName = 8,       // a string atom, as its name
    BlockBytes = 16,    // a shared block, as its bytes
    ReturnedBlock = 32, // one of our own blocks given back (an execute's answer)
};

struct MessageFit {
    unsigned low;
    unsigned high;
};

MessageFit FitOf(UINT message, bool sent)
{
    switch (message) {
    case WM_DDE_INITIATE: return {NoAtom | AtomName, NoAtom | AtomName};
    case WM_DDE_ACK:
        if (sent)
            return {NoAtom | AtomName, NoAtom | AtomName};
        return {AnyValue, NoAtom | AtomName | ReturnedBlock};
    case WM_DDE_EXECUTE: return {AnyValue, NoBlock | BlockBytes};
    case WM_DDE_ADVISE:
    case WM_DDE_DATA:
    case WM_DDE_POKE: return {NoBlock | BlockBytes, NoAtom | AtomName};
    case WM_DDE_REQUEST:
    case WM_DDE_UNADVISE: return {AnyValue, NoAtom | AtomName};
    default: return {AnyValue, AnyValue};
    }
}

bool WordFits(const MessageWord& word, unsigned fit)
{
    switch (word.kind) {
    case MessageWord::Kind::Raw:
        return (fit & AnyValue) || ((fit & NoAtom) && word.value < MAXINTATOM) || ((fit & NoBlock) && word.value == 0);
    case MessageWord::Kind::Atom: return (fit & AtomName) != 0;
    case MessageWord::Kind::Block: return (fit & BlockBytes) != 0;
    case MessageWord::Kind::ReceiversHandle: {
        const HandleObject* named = LookupHandle(word.value);
        return (fit & ReturnedBlock) && named && named->Kind() == HandleKind::GlobalMemory;
    }
    }
    return false;
}

// Whether each word of the frame is of a kind its message carries there. The
// receiving window takes the words by the message alone: an atom where it
// expects a number would never be deleted, a block never freed, and a number
// where it expects an atom or a block would have it delete or free one of ours.
bool WordsFit(const Frame& frame, bool sent)
{
    const MessageFit fit = FitOf(frame.message, sent);
    return WordFits(frame.low, fit.low) && WordFits(frame.high, fit.high);
}

DecodedMessage DecodeMessage(const PeerPtr& peer, const Frame& frame)
{
    DecodedMessage m;
    m.message = frame.message;
    m.wParam = DecodeWindow(peer, frame.wParam);
    LentAtoms* lent = frame.message == WM_DDE_INITIATE ? &m.lent : nullptr;
    WORD low = DecodeWord(*peer, frame.message, frame.low, lent);
    WORD high = DecodeWord(*peer, frame.message, frame.high, lent);
    m.lParam = MAKELPARAM(low, high);
    return m;
}

void ReleaseLent(const LentAtoms& lent)
{
    for (ATOM atom : lent)
        GlobalDeleteAtom(atom);
}

// --- Connections -----------------------------------------------------------------------

void OnPeerReady(const std::weak_ptr<Peer>& weak, unsigned ready);

void Watch(const PeerPtr& peer, bool writes)
{
    peer->source.Reset();
    std::weak_ptr<Peer> weak = peer;
    peer->source = RegisterEventSource(peer->fd, EventReadable | (writes ? EventWritable : 0),
        [weak](int, unsigned ready) { OnPeerReady(weak, ready); });
    peer->watchingWrites = writes;
}

// Ends a connection: the peer's windows we were talking to say WM_DDE_TERMINATE,
// its proxies become invalid handles, waits for its answers end.
void Drop(const PeerPtr& peer, const std::string& why)
{
    if (peer->dead)
        return;
    peer->dead = true;
    if (!why.empty())
        LogDde("closed the connection to " + (peer->program.empty() ? std::string("a program") : peer->program)
            + " (process " + std::to_string(peer->pid) + "): " + why);
    peer->source.Reset();
    close(peer->fd);
    peer->fd = -1;
    for (const auto& [local, proxy] : peer->conversations) {
        if (IsOurWindow(local))
            PostMessage(HWND{local}, WM_DDE_TERMINATE, proxy, 0);
    }
    for (const auto& [remote, proxy] : peer->proxies)
        FreeHandle(proxy.value);
    peer->proxies.clear();
    for (const auto& [copy, original] : peer->executeCopies)
        GlobalFree(HGLOBAL{copy});
    peer->executeCopies.clear();
    std::erase(State().peers, peer);
    // A program that disabled our window while it talked to us (an installer
    // holding Program Manager) and then vanished gives it back, unless another
    // still holds it.
    if (!peer->disabled.empty() && State().tasksFd >= 0) {
        RunLater([windows = std::move(peer->disabled)] {
            for (WORD window : windows) {
                bool held = false;
                for (const PeerPtr& other : State().peers)
                    held = held || other->disabled.count(window);
                if (!held && IsOurWindow(window))
                    EnableWindow(HWND{window}, TRUE);
            }
        });
    }
    WakeMessageLoop();
}

void Flush(const PeerPtr& peer)
{
    while (!peer->dead && peer->outputSent < peer->output.size()) {
        ssize_t n = send(peer->fd, peer->output.data() + peer->outputSent, peer->output.size() - peer->outputSent,
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            peer->outputSent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            Drop(peer,
                errno == EPIPE || errno == ECONNRESET ? "" : std::string("cannot write: ") + std::strerror(errno));
            return;
        }
    }
    if (peer->dead)
        return;
    if (peer->outputSent == peer->output.size()) {
        peer->output.clear();
        peer->outputSent = 0;
        if (peer->watchingWrites)
            Watch(peer, false);
    } else if (peer->output.size() - peer->outputSent > MaxUnsentBytes) {
        Drop(peer, "it does not read what we send");
    } else if (!peer->watchingWrites) {
        Watch(peer, true);
    }
}

bool WriteFrame(const PeerPtr& peer, const Frame& frame)
{
    if (!peer || peer->dead)
        return false;
    std::vector<BYTE> bytes = EncodeFrame(frame);
    if (bytes.empty())
        return false;
    peer->output.insert(peer->output.end(), bytes.begin(), bytes.end());
    Flush(peer);
    return !peer->dead;
}

void WriteReply(const PeerPtr& peer, std::uint32_t sequence, LONG result)
{
    Frame reply;
    reply.kind = FrameKind::Reply;
    reply.sequence = sequence;
    reply.result = result;
    WriteFrame(peer, reply);
}

PeerPtr AddPeer(int fd, pid_t pid)
{
    auto peer = std::make_shared<Peer>();
    peer->fd = fd;
    peer->pid = pid;
    Watch(peer, false);
    if (!peer->source) {
        close(fd);
        return nullptr;
    }
    State().peers.push_back(peer);
    Frame hello;
    hello.kind = FrameKind::Hello;
    hello.program = std::string(program_invocation_short_name).substr(0, MaxNameLength);
    hello.session = State().session;
    WriteFrame(peer, hello);
    return peer->dead ? nullptr : peer;
}

// The process at the other end, when it runs as this user; nullopt otherwise.
std::optional<pid_t> SameUserPeer(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != getuid())
        return std::nullopt;
    return credentials.pid;
}

// A connection that cannot be taken for want of descriptors or memory stays
// waiting, and the listener stays readable: looked at again at once, the loop
// would spin. The listener rests instead, longer each time up to a second while
// the shortage lasts. It is told once: a process at its limit comes back to it
// with every connection it takes.
void ListenerShort(int error)
{
    constexpr std::chrono::milliseconds FirstRest{50};
    constexpr std::chrono::milliseconds LongestRest{1000};
    TransportState& s = State();
    static bool told = false;
    if (!std::exchange(told, true))
        LogDde(std::string("cannot take a connection now (") + std::strerror(error)
            + "); programs that call wait until it can");
    s.listenerRest = std::clamp(s.listenerRest * 2, FirstRest, LongestRest);
    s.listenerSource.Rest(s.listenerRest);
}

void OnListenerReady(int fd, unsigned)
{
    for (;;) {
        int connection = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                ListenerShort(errno);
            return;
        }
        State().listenerRest = std::chrono::milliseconds{0};
        std::optional<pid_t> pid = SameUserPeer(connection);
        if (!pid) {
            LogDde("refused a connection from another user");
            close(connection);
            continue;
        }
        AddPeer(connection, *pid);
    }
}

// --- Frames from a peer --------------------------------------------------------------

void NoteConversation(Peer& peer, WORD ours, WPARAM theirs)
{
    if (ours && theirs && ProxyOf(HWND{theirs}))
        peer.conversations.emplace(ours, theirs);
}

void ReceiveSend(const PeerPtr& peer, const Frame& frame)
{
    if (!IsDdeMessage(frame.message) || !IsOurWindow(frame.target) || !WordsFit(frame, true)) {
        WriteReply(peer, frame.sequence, 0);
        return;
    }
    DecodedMessage m = DecodeMessage(peer, frame);
    NoteConversation(*peer, frame.target, m.wParam);
    std::weak_ptr<Peer> weak = peer;
    std::uint32_t sequence = frame.sequence;
    LentAtoms lent = std::move(m.lent);
    DeliverSentMessage(HWND{frame.target}, m.message, m.wParam, m.lParam, [weak, sequence, lent](LRESULT result) {
        ReleaseLent(lent);
        if (PeerPtr p = weak.lock())
            WriteReply(p, sequence, result);
    });
}

void ReceivePost(const PeerPtr& peer, const Frame& frame)
{
    // An initiate only lends its atoms for the length of a sent call; posted,
    // nobody would ever delete them, so a peer could fill the atom table.
    if (!IsDdeMessage(frame.message) || !IsOurWindow(frame.target) || frame.message == WM_DDE_INITIATE
        || !WordsFit(frame, false))
        return;
    DecodedMessage m = DecodeMessage(peer, frame);
    NoteConversation(*peer, frame.target, m.wParam);
    PostMessage(HWND{frame.target}, m.message, m.wParam, m.lParam);
}

void ReceiveBroadcast(const PeerPtr& peer, const Frame& frame)
{
    std::vector<HWND> tops = TopLevelWindows();
    if (!IsDdeMessage(frame.message) || tops.empty() || !WordsFit(frame, true)) {
        WriteReply(peer, frame.sequence, 0);
        return;
    }
    DecodedMessage m = DecodeMessage(peer, frame);
    // One answer for all our windows, once the last has answered.
    struct Round {
        std::weak_ptr<Peer> peer;
        std::uint32_t sequence = 0;
        std::size_t waiting = 0;
        LentAtoms lent;
    };
    auto round = std::make_shared<Round>(Round{peer, frame.sequence, tops.size(), std::move(m.lent)});
    for (HWND top : tops) {
        DeliverSentMessage(top, m.message, m.wParam, m.lParam, [round](LRESULT) {
            if (--round->waiting > 0)
                return;
            ReleaseLent(round->lent);
            if (PeerPtr p = round->peer.lock())
                WriteReply(p, round->sequence, 0);
        });
    }
}

// What a peer may do to our windows: only to top-level ones, and only the
// restoring kinds of ShowWindow (a peer may bring a window back, not hide it).
LONG DoWindowOp(const Frame& frame)
{
    HWND hwnd{frame.target};
    if (!IsOurWindow(frame.target) || GetParent(hwnd))
        return 0;
    switch (frame.op) {
    case WindowOpKind::Exists: return 1;
    case WindowOpKind::BringToTop: return BringWindowToTop(hwnd);
    case WindowOpKind::Show:
        if (frame.argument != SW_RESTORE && frame.argument != SW_SHOW && frame.argument != SW_SHOWNORMAL
            && frame.argument != SW_SHOWNA && frame.argument != SW_SHOWNOACTIVATE)
            return 0;
        ShowWindow(hwnd, frame.argument);
        return 1;
    case WindowOpKind::Enable: EnableWindowForPeer(hwnd, frame.argument ? TRUE : FALSE); return 1;
    }
    return 0;
}

void ReceiveWindowOp(const PeerPtr& peer, const Frame& frame)
{
    if (frame.op == WindowOpKind::Exists) {
        WriteReply(peer, frame.sequence, DoWindowOp(frame));
        return;
    }
    std::weak_ptr<Peer> weak = peer;
    RunLater([weak, frame] {
        LONG result = DoWindowOp(frame);
        PeerPtr p = weak.lock();
        if (p && result && frame.op == WindowOpKind::Enable) {
            if (frame.argument)
                p->disabled.erase(frame.target);
            else if (!p->dead)
                p->disabled.insert(frame.target);
        }
        if (p)
            WriteReply(p, frame.sequence, result);
    });
}

void ReceiveFrame(const PeerPtr& peer, const Frame& frame)
{
    if (!peer->greeted) {
        if (frame.kind != FrameKind::Hello)
            return Drop(peer, "it spoke before it greeted");
        peer->program = frame.program;
        if (frame.version != ProtocolVersion)
            return Drop(peer, "it speaks version " + std::to_string(frame.version) + " of the transport");
        // Our own programs never connect across sessions (the socket's name says
        // whose it is); one that does is not let into this one's conversations.
        if (frame.session != State().session)
            return Drop(peer, "it belongs to another session (" + frame.session + ")");
        peer->greeted = true;
        return;
    }
    switch (frame.kind) {
    case FrameKind::Hello: return Drop(peer, "it greeted twice");
    case FrameKind::Reply:
        if (auto it = peer->replies.find(frame.sequence); it != peer->replies.end() && !it->second)
            it->second = frame.result;
        return;
    case FrameKind::Send: return ReceiveSend(peer, frame);
    case FrameKind::Post: return ReceivePost(peer, frame);
    case FrameKind::Broadcast: return ReceiveBroadcast(peer, frame);
    case FrameKind::WindowOp: return ReceiveWindowOp(peer, frame);
    }
}

// Takes every whole frame from the input; false when the peer was dropped.
bool ReceiveFrames(const PeerPtr& peer)
{
    std::size_t at = 0;
    while (!peer->dead) {
        Frame frame;
        std::size_t used = 0;
        DecodeStatus status = DecodeFrame(std::span(peer->input).subspan(at), frame, used);
        if (status == DecodeStatus::NeedMore)
            break;
        if (status == DecodeStatus::Malformed) {
            Drop(peer, "it sent a malformed frame");
            return false;
        }
        at += used;
        ReceiveFrame(peer, frame);
    }
    if (peer->dead)
        return false;
    peer->input.erase(peer->input.begin(), peer->input.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

void OnPeerReady(const std::weak_ptr<Peer>& weak, unsigned ready)
{
    PeerPtr peer = weak.lock();
    if (!peer || peer->dead)
        return;
    if (ready & EventWritable)
        Flush(peer);
    if (peer->dead || !(ready & (EventReadable | EventHangUp | EventError)))
        return;
    std::size_t taken = 0;
    BYTE chunk[65536];
    while (taken < MaxReadPerRound) {
        ssize_t n = recv(peer->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
            peer->input.insert(peer->input.end(), chunk, chunk + n);
            if (!ReceiveFrames(peer))
                return;
        } else if (n == 0) {
            // The peer has ended; an unfinished frame dies with it.
            return Drop(peer, "");
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else {
            return Drop(peer, errno == ECONNRESET ? "" : std::string("cannot read: ") + std::strerror(errno));
        }
    }
}

// --- What we do to a peer's windows ----------------------------------------------------

// Waits for the answer to a frame that asks for one; 0 when the peer ends or is silent too long.
LONG AwaitReply(const PeerPtr& peer, std::uint32_t sequence, std::chrono::milliseconds timeout)
{
    peer->replies[sequence] = std::nullopt;
    WaitForReply([&] { return peer->dead || peer->replies[sequence].has_value(); }, timeout);
    LONG result = peer->replies[sequence].value_or(0);
    peer->replies.erase(sequence);
    return result;
}

Frame MessageFrame(const PeerPtr& peer, FrameKind kind, WORD remote, UINT message, WPARAM wParam, LPARAM lParam,
    Handover& handover)
{
    Frame frame;
    frame.kind = kind;
    frame.target = remote;
    frame.message = message;
    frame.wParam = EncodeWindow(*peer, wParam);
    EncodeWords(*peer, message, lParam, kind != FrameKind::Post, frame, handover);
    return frame;
}

LRESULT SendToPeer(const PeerPtr& peer, WORD remote, HWND self, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!peer || peer->dead || !OnUiThread() || !IsDdeMessage(message))
        return 0;
    Handover handover;
    Frame frame = MessageFrame(peer, FrameKind::Send, remote, message, wParam, lParam, handover);
    frame.sequence = NextSequence();
    if (frame.wParam.kind == WindowRef::Kind::SendersWindow)
        peer->conversations.emplace(wParam, self.value);
    if (!WriteFrame(peer, frame))
        return 0;
    handover.Complete(*peer);
    return AwaitReply(peer, frame.sequence, SendTimeout);
}

BOOL PostToPeer(const PeerPtr& peer, WORD remote, HWND self, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!peer || peer->dead || !OnUiThread() || !IsDdeMessage(message))
        return FALSE;
    Handover handover;
    Frame frame = MessageFrame(peer, FrameKind::Post, remote, message, wParam, lParam, handover);
    if (frame.wParam.kind == WindowRef::Kind::SendersWindow)
        peer->conversations.emplace(wParam, self.value);
    if (!WriteFrame(peer, frame))
        return FALSE;
    handover.Complete(*peer);
    return TRUE;
}

LONG WindowOpOnPeer(const PeerPtr& peer, WORD remote, WindowOpKind op, WORD argument)
{
    if (!peer || peer->dead || !OnUiThread())
        return 0;
    Frame frame;
    frame.kind = FrameKind::WindowOp;
    frame.sequence = NextSequence();
    frame.target = remote;
    frame.op = op;
    frame.argument = argument;
    if (!WriteFrame(peer, frame))
        return 0;
    return AwaitReply(peer, frame.sequence, SendTimeout);
}

// --- The broadcast -------------------------------------------------------------------------

std::string Directory()
{
    const std::string& path = State().socketPath;
    return path.substr(0, path.rfind('/'));
}

std::string SocketName(pid_t pid)
{
    return "p" + std::to_string(pid) + "-" + State().sessionTag + ".sock";
}

// The program behind a socket of our session's, "p<pid>-<tag>.sock"; nullopt
// for another session's and anything else.
std::optional<pid_t> PidOfSocketName(const char* name)
{
    if (name[0] != 'p' || name[1] < '1' || name[1] > '9')
        return std::nullopt;
    char* end = nullptr;
    long pid = std::strtol(name + 1, &end, 10);
    if (pid <= 0 || pid > 0x7FFFFFFF)
        return std::nullopt;
    if (SocketName(static_cast<pid_t>(pid)) != name)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

void ConnectTo(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(fd);
        // Nobody listens: a program that crashed left its socket behind.
        struct stat info {};
        if (error == ECONNREFUSED && lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            unlink(path.c_str());
        // EAGAIN: its backlog is full, so it is not taking connections; skipped this time.
        return;
    }
    std::optional<pid_t> pid = SameUserPeer(fd);
    if (!pid) {
        LogDde("skipped " + path + ": it does not belong to us");
        close(fd);
        return;
    }
    AddPeer(fd, *pid);
}

// Connects to every program in the directory that we have no connection to yet.
void MeetPeers()
{
    DIR* dir = opendir(Directory().c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        std::optional<pid_t> pid = PidOfSocketName(entry->d_name);
        if (!pid || *pid == getpid())
            continue;
        bool known = false;
        for (const PeerPtr& peer : State().peers)
            known = known || (peer->pid == *pid && !peer->dead);
        if (!known)
            found.push_back(Directory() + "/" + entry->d_name);
    }
    closedir(dir);
    for (const std::string& path : found)
        ConnectTo(path);
}

class Broadcaster final : public RemoteBroadcaster {
public:
    void Broadcast(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (!IsDdeMessage(message) || !OnUiThread())
            return;
        MeetPeers();
        std::vector<std::pair<PeerPtr, std::uint32_t>> asked;
        for (const PeerPtr& peer : std::vector<PeerPtr>(State().peers)) {
            Handover handover;
            Frame frame = MessageFrame(peer, FrameKind::Broadcast, 0, message, wParam, lParam, handover);
            frame.sequence = NextSequence();
            if (!WriteFrame(peer, frame))
                continue;
            handover.Complete(*peer);
            peer->replies[frame.sequence] = std::nullopt;
            asked.emplace_back(peer, frame.sequence);
        }
        // Every peer answers in its own time; the slowest is waited for, up to the limit.
        WaitForReply(
            [&] {
                for (auto& [peer, sequence] : asked) {
                    if (!peer->dead && !peer->replies[sequence].has_value())
                        return false;
                }
                return true;
            },
            BroadcastTimeout);
        for (auto& [peer, sequence] : asked)
            peer->replies.erase(sequence);
    }
};

Broadcaster& TheBroadcaster()
{
    static Broadcaster broadcaster;
    return broadcaster;
}

void RemoveSocketFile()
{
    if (!State().socketPath.empty())
        unlink(State().socketPath.c_str());
}

} // namespace

// --- Start and stop -------------------------------------------------------------------------

bool StartDdeTransport()
{
    TransportState& s = State();
    if (s.started)
        return true;
    std::string session = SessionName(ProcessSessionEnvironment());
    if (session.size() > MaxSessionLength) {
        LogDde("talking to other programs is off: the display's name is longer than " + std::to_string(MaxSessionLength)
            + " bytes");
        return false;
    }
    std::string error;
    std::optional<std::string> dir = dde::RuntimeDirectory(error);
    if (!dir) {
        LogDde("talking to other programs is off: " + error);
        return false;
    }
    s.session = session;
    s.sessionTag = SessionTag(session);
    std::string path = *dir + "/" + SocketName(getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        LogDde("talking to other programs is off: the path " + path + " is too long for a socket");
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A socket of our number is left over from an earlier process that had it.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        LogDde("talking to other programs is off: cannot listen on " + path + ": " + std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return false;
    }
    int tasks = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (tasks < 0) {
        close(fd);
        unlink(path.c_str());
        return false;
    }
    s.socketPath = path;
    s.listener = fd;
    s.listenerSource = RegisterEventSource(fd, EventReadable, OnListenerReady);
    s.tasksFd = tasks;
    s.tasksSource = RegisterEventSource(tasks, EventReadable, RunTasks);
    if (!s.listenerSource || !s.tasksSource) {
        StopDdeTransport();
        return false;
    }
    s.started = true;
    SetRemoteBroadcaster(&TheBroadcaster());
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        cleanupRegistered = true;
        // Only the file: a program that ends without StopDdeTransport leaves no socket behind.
        std::atexit(RemoveSocketFile);
    }
    return true;
}

bool DdeTransportRunning()
{
    return State().started;
}

std::string DdeSessionTag()
{
    return SessionTag(SessionName(ProcessSessionEnvironment()));
}

void StopDdeTransport()
{
    TransportState& s = State();
    SetRemoteBroadcaster(nullptr);
    for (const PeerPtr& peer : std::vector<PeerPtr>(s.peers))
        Drop(peer, "");
    s.listenerSource.Reset();
    s.tasksSource.Reset();
    if (s.listener >= 0)
        close(s.listener);
    if (s.tasksFd >= 0)
        close(s.tasksFd);
    RemoveSocketFile();
    s = TransportState{};
}

} // namespace w16
