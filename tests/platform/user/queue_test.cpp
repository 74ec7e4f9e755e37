// The message queue across threads: posts from several threads at once, messages
// sent from other threads and peers (InSendMessage, ReplyMessage, WaitForReply),
// and the event sources the loop watches besides the display.
#include "fixture.h"
#include "kernel/exec.h"
#include "kernel/exec_wait.h"
#include "user/event_sources.h"
#include "user/sent_messages.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <latch>
#include <optional>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace w16 {
namespace {

// What the test's window does with messages from WM_USER on; the rest goes to DefWindowProc.
std::function<LRESULT(UINT, WPARAM, LPARAM)> Handler;

LRESULT QueueTestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER && Handler)
        return Handler(message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        read = fds[0];
        write = fds[1];
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        CloseWrite();
        if (read >= 0)
            close(read);
    }
    void Put(const char* bytes = "x") const { EXPECT_EQ(::write(write, bytes, 1), 1); }
    void CloseWrite()
    {
        if (write >= 0)
            close(write);
        write = -1;
    }
};

// Reads everything there is; the number of bytes read.
int Drain(int fd)
{
    char buffer[64];
    int total = 0;
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        total += static_cast<int>(got);
    return total;
}

constexpr UINT Watchdog = 77;

class Queue : public ::testing::Test {
protected:
    void SetUp() override
    {
        Handler = nullptr;
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc;
            wc.lpfnWndProc = QueueTestProc;
            wc.lpszClassName = "QueueTest";
            registered = RegisterClass(&wc) != 0;
        }
        hwnd = CreateWindow("QueueTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HINSTANCE{}, nullptr);
        ASSERT_TRUE(hwnd);
    }
    void TearDown() override
    {
        Handler = nullptr;
        EXPECT_EQ(EventSourceCount(), 0u) << "a test left an event source registered";
    }
    // Threads need a loop that really sleeps and a clock that really runs; the
    // watchdog timer ends a loop whose message never comes.
    void RealTime()
    {
        InstallBackend(std::make_unique<HeadlessBackend>(SIZE{640, 480}, false));
        InstallClock(nullptr);
        SetTimer(hwnd, Watchdog, 5000, nullptr);
    }
    // Runs the loop until `done` says so or the watchdog fires; false on the watchdog.
    bool LoopUntil(const std::function<bool(const MSG&)>& done)
    {
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            if (msg.message == WM_TIMER && msg.wParam == Watchdog)
                return false;
            if (done(msg))
                return true;
            DispatchMessage(&msg);
        }
        return false;
    }

    TestDriver driver;
    HWND hwnd;
};

// --- Posting from threads ------------------------------------------------------

TEST_F(Queue, ThreadsPostAtOnceAndEachMessageArrivesOnceInItsThreadsOrder)
{
    RealTime();
    constexpr int Threads = 4;
    constexpr int PerThread = 400; // odd ones carry pointers: 800 tokens, well inside the ring
    std::vector<std::vector<int>> values(Threads, std::vector<int>(PerThread));
    std::latch start(Threads);
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t) {
        posters.emplace_back([&, t] {
            start.arrive_and_wait();
            // All the tokens first, so that the threads make them at the same time.
            std::vector<LPARAM> lParams;
            for (int i = 0; i < PerThread; ++i)
                lParams.push_back(i % 2 ? LParamFromPointer(&values[t][static_cast<std::size_t>(i)]) : i);
            for (int i = 0; i < PerThread; ++i)
                PostMessage(hwnd, WM_USER + static_cast<UINT>(t), static_cast<WPARAM>(i),
                    lParams[static_cast<std::size_t>(i)]);
        });
    }
    std::vector<int> next(Threads, 0);
    int taken = 0;
    int wrong = 0;
    bool finished = LoopUntil([&](const MSG& msg) {
        if (msg.message < WM_USER || msg.message >= WM_USER + Threads)
            return false;
        auto t = static_cast<std::size_t>(msg.message - WM_USER);
        int i = next[t]++;
        bool right = msg.wParam == i
            && (i % 2 ? LParamAs<int>(msg.lParam) == &values[t][static_cast<std::size_t>(i)] : msg.lParam == i);
        wrong += right ? 0 : 1;
        return ++taken == Threads * PerThread;
    });
    for (std::thread& p : posters)
        p.join();
    EXPECT_TRUE(finished) << "only " << taken << " messages arrived";
    EXPECT_EQ(wrong, 0) << "messages out of their thread's order or with the wrong pointer";
    EXPECT_EQ(next, std::vector<int>(Threads, PerThread));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + Threads, PM_REMOVE)) << "a message came twice";
}

TEST_F(Queue, APointerTokenReadsBackOnlyWhileItsSlotIsItsOwn)
{
    int older = 0, newer = 0;
    const LPARAM first = LParamFromPointer(&older);
    // The ring holds 4096 tokens: as many more take the first one's slot, and the
    // token after the last one given names the slot of one given long ago.
    LPARAM last = 0;
    for (int i = 0; i < 4096; ++i)
        last = LParamFromPointer(&newer);
    const struct {
        const char* name;
        LPARAM lParam;
        const void* pointer;
    } cases[] = {
        {"the newest token", last, &newer},
        {"a token the ring has gone round", first, nullptr},
        {"a token not given yet", last + 1, nullptr},
        {"no pointer", LParamFromPointer(nullptr), nullptr},
        {"a negative value", -1, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointerFromLParam(c.lParam), c.pointer) << c.name;
}

TEST_F(Queue, OnlyTheUiThreadHasAQueue)
{
    MSG msg;
    ASSERT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)); // the test's thread takes messages: it is the UI thread
    PostMessage(hwnd, WM_USER, 0, 0);
    BOOL workerGot = TRUE;
    std::thread([&] {
        MSG taken;
        workerGot = PeekMessage(&taken, nullptr, 0, 0, PM_REMOVE);
        PostQuitMessage(3); // to the worker's own queue, which it has not got
    }).join();
    EXPECT_FALSE(workerGot);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "a worker's quit reached the UI thread";
}

// --- Sent messages ------------------------------------------------------------------

TEST_F(Queue, ThreadsSendAtOnceAndTheUiThreadAnswersEach)
{
    RealTime();
    constexpr int Threads = 3;
    constexpr int PerThread = 50;
    std::thread::id ui = std::this_thread::get_id();
    int handledElsewhere = 0;
    int notInSend = 0;
    Handler = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_USER)
            return 0;
        handledElsewhere += std::this_thread::get_id() == ui ? 0 : 1;
        notInSend += InSendMessage() ? 0 : 1;
        return static_cast<LRESULT>(wParam) * 1000 + lParam;
    };
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                if (SendMessage(hwnd, WM_USER, static_cast<WPARAM>(t), i) != t * 1000 + i)
                    ++wrongAnswers;
            }
            PostMessage(hwnd, WM_USER + 1, 0, 0);
        });
    }
    int done = 0;
    bool finished = LoopUntil([&](const MSG& msg) { return msg.message == WM_USER + 1 && ++done == Threads; });
    for (std::thread& s : senders)
        s.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(handledElsewhere, 0) << "a sent message was handled off the UI thread";
    EXPECT_EQ(notInSend, 0) << "InSendMessage was FALSE inside a message from another thread";
    EXPECT_FALSE(InSendMessage());
}

TEST_F(Queue, SentMessagesAreHandledBeforePostedOnesAreReturned)
{
    std::vector<UINT> handled;
    Handler = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        handled.push_back(message);
        return static_cast<LRESULT>(wParam) * 2;
    };
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    LRESULT answer = -1;
    DeliverSentMessage(hwnd, WM_USER + 2, 21, 0, [&](LRESULT result) { answer = result; });
    MSG msg;
    // Even a look for one message number only, with nothing removed, serves it.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(handled, std::vector<UINT>{WM_USER + 2});
    EXPECT_EQ(answer, 42);
    // A message for a window that is gone is answered all the same, with 0.
    HWND gone = CreateWindow("QueueTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HINSTANCE{}, nullptr);
    DestroyWindow(gone);
    DeliverSentMessage(gone, WM_USER + 3, 5, 0, [&](LRESULT result) { answer = result; });
    driver.RunUntilIdle();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(handled, (std::vector<UINT>{WM_USER + 2, WM_USER + 1}));
}

TEST_F(Queue, InSendMessageIsTrueOnlyInsideAMessageFromElsewhere)
{
    // What InSendMessage said, by message, in the order asked.
    std::vector<std::pair<UINT, BOOL>> said;
    LRESULT answer = -1;
    LRESULT nested = -1;
    Handler = [&](UINT message, WPARAM, LPARAM) -> LRESULT {
        said.emplace_back(message, InSendMessage());
        if (message == WM_USER + 1) {
            // A send of our own inside it is ours: FALSE there, and ReplyMessage does nothing.
            nested = SendMessage(hwnd, WM_USER + 2, 0, 0);
            said.emplace_back(message, InSendMessage());
            return 11;
        }
        if (message == WM_USER + 2) {
            ReplyMessage(5);
            return 3;
        }
        return 0;
    };
    DeliverSentMessage(hwnd, WM_USER + 1, 0, 0, [&](LRESULT result) { answer = result; });
    PostMessage(hwnd, WM_USER + 3, 0, 0);
    driver.RunUntilIdle();
    SendMessage(hwnd, WM_USER + 4, 0, 0);
    std::vector<std::pair<UINT, BOOL>> expected{
        {WM_USER + 1, TRUE},  // from elsewhere
        {WM_USER + 2, FALSE}, // our own send inside it
        {WM_USER + 1, TRUE},  // back in it
        {WM_USER + 3, FALSE}, // posted, dispatched
        {WM_USER + 4, FALSE}, // sent by this thread
    };
    EXPECT_EQ(said, expected);
    EXPECT_EQ(nested, 3);
    EXPECT_EQ(answer, 11);
    EXPECT_FALSE(InSendMessage());
}

TEST_F(Queue, ReplyMessageReleasesTheSenderBeforeTheHandlerReturns)
{
    RealTime();
    std::atomic<bool> released{false};
    bool releasedInside = false;
    BOOL stillInSend = FALSE;
    Handler = [&](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != WM_USER)
            return 0;
        ReplyMessage(7);
        ReplyMessage(8); // the answer is given once
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds{5};
        while (!released && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        releasedInside = released;
        stillInSend = InSendMessage();
        return 99;
    };
    LRESULT result = 0;
    std::thread sender([&] {
        result = SendMessage(hwnd, WM_USER, 0, 0);
        released = true;
        PostMessage(hwnd, WM_USER + 1, 0, 0);
    });
    bool finished = LoopUntil([](const MSG& msg) { return msg.message == WM_USER + 1; });
    sender.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(releasedInside) << "the sender waited for the handler to return";
    EXPECT_TRUE(stillInSend);
    EXPECT_EQ(result, 7);
}

TEST_F(Queue, WaitingForAReplyServesSentMessagesSoTwoSendersNeverDeadlock)
{
    // The peer answers our send only once its own send to us has been answered,
    // as a DDE peer does that sends to us while handling our message.
    RealTime();
    Pipe reply;
    bool arrived = false;
    EventSource source =
        RegisterEventSource(reply.read, EventReadable, [&](int fd, unsigned) { arrived = Drain(fd) > 0; });
    ASSERT_TRUE(source);
    std::thread::id ui = std::this_thread::get_id();
    bool handledOnUi = false;
    Handler = [&](UINT message, WPARAM, LPARAM) -> LRESULT {
        handledOnUi = message == WM_USER && std::this_thread::get_id() == ui && InSendMessage();
        return 42;
    };
    PostMessage(hwnd, WM_USER + 5, 0, 0);
    LRESULT peerGot = 0;
    std::thread peer([&] {
        peerGot = SendMessage(hwnd, WM_USER, 0, 0);
        reply.Put();
    });
    bool answered = WaitForReply([&] { return arrived; }, std::chrono::seconds{5});
    EXPECT_TRUE(answered);
    if (!answered)
        driver.RunUntilIdle(); // releases the peer, so that the failure is reported rather than hung
    peer.join();
    EXPECT_EQ(peerGot, 42);
    EXPECT_TRUE(handledOnUi);
    // Posted messages wait for the loop.
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));

    // A peer that never answers cannot hang us.
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitForReply([] { return false; }, std::chrono::milliseconds{50}));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds{50});
}

// WinExec waits for the started program on the UI thread as WaitForReply does:
// a message sent to us meanwhile, as by a peer that opens a conversation at its
// start, is answered during the wait. The child ends only once the handler has
// run, so a wait that served nothing would sit out its bound and the message
// be answered after WinExec.
TEST_F(Queue, WinExecAnswersSentMessagesWhileItWaits)
{
    RealTime();
    char pattern[] = "/tmp/w16-winexec-queue-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path dir = pattern;
    setenv("W16_BACKEND", "headless", 1);
    setenv("W16_WINEXEC_WAIT_MS", "5000", 1);
    setenv("WINEXEC_CHILD_MODE", "exit", 1);
    setenv("WINEXEC_CHILD_RECORD", (dir / "record").c_str(), 1);
    setenv("WINEXEC_CHILD_AWAIT", (dir / "go").c_str(), 1);
    SetStartedProgramWait(WaitForStartedProgram);
    bool insideWinExec = false;
    bool answeredInside = false;
    Handler = [&](UINT, WPARAM, LPARAM) -> LRESULT {
        answeredInside = insideWinExec;
        std::FILE* go = std::fopen((dir / "go").c_str(), "w");
        if (go)
            std::fclose(go);
        return 1;
    };
    std::thread peer([&] { SendMessage(hwnd, WM_USER, 0, 0); });
    insideWinExec = true;
    UINT started = WinExec(WINEXEC_CHILD_PATH, 1);
    insideWinExec = false;
    if (!answeredInside)
        LoopUntil([](const MSG&) { return true; }); // releases the peer
    peer.join();
    SetStartedProgramWait(nullptr);
    for (const char* name :
        {"W16_BACKEND", "W16_WINEXEC_WAIT_MS", "WINEXEC_CHILD_MODE", "WINEXEC_CHILD_RECORD", "WINEXEC_CHILD_AWAIT"})
        unsetenv(name);
    std::filesystem::remove_all(dir);
    EXPECT_GT(started, 31);
    EXPECT_TRUE(answeredInside);
}

// One record on a socket between two programs: a sent message, or the answer to one.
struct Record {
    std::int32_t answer = 0; // 1 for an answer
    std::uint32_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t value = 0; // lParam, or the result
};

// A transport in miniature, as DDE's will be: the peer's sends arrive through an
// event source and are delivered; our own send waits in WaitForReply. -1 when
// no answer came.
LRESULT SendToPeer(int socket, HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    std::optional<LRESULT> answer;
    EventSource source = RegisterEventSource(socket, EventReadable, [&](int fd, unsigned) {
        Record r;
        while (recv(fd, &r, sizeof r, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof r)) {
            if (r.answer) {
                answer = r.value;
                continue;
            }
            DeliverSentMessage(HWND{static_cast<WORD>(r.hwnd)}, r.message, static_cast<WPARAM>(r.wParam), r.value,
                [fd](LRESULT result) {
                    Record reply{1, 0, 0, 0, result};
                    send(fd, &reply, sizeof reply, MSG_NOSIGNAL);
                });
        }
    });
    Record request{0, hwnd.value, WM_USER, wParam, lParam};
    bool arrived = send(socket, &request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request)
        && WaitForReply([&] { return answer.has_value(); }, std::chrono::seconds{5});
    return arrived ? *answer : -1;
}

TEST_F(Queue, TwoProgramsSendingToEachOtherAtOnceBothGetTheirAnswers)
{
    RealTime();
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    Handler = [](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return message == WM_USER ? lParam * 2 + static_cast<LRESULT>(wParam) : 0;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: a loop of its own, which must not share our wake descriptor.
        InstallBackend(std::make_unique<HeadlessBackend>(SIZE{640, 480}, false));
        close(sockets[0]);
        _exit(SendToPeer(sockets[1], hwnd, 2, 100) == 202 ? 0 : 1);
    }
    close(sockets[1]);
    EXPECT_EQ(SendToPeer(sockets[0], hwnd, 1, 10), 21);
    close(sockets[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program got no answer";
}

// --- What every message carries -----------------------------------------------------

// Every message carries the time it was made and where the pointer was then,
// whether it was posted, made by a timer or asked for by a repaint.
TEST_F(Queue, MessagesCarryThePointerPositionAndTheirTime)
{
    driver.MoveTo({30, 40});
    driver.RunUntilIdle();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetTimer(hwnd, 5, 50, nullptr);
    driver.Clock().Advance(std::chrono::milliseconds{60});
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    DWORD now = GetTickCount();
    struct Case {
        const char* what;
        UINT message;
    };
    for (const Case& c : {Case{"posted", WM_USER + 1}, Case{"repaint", WM_PAINT}, Case{"timer", WM_TIMER}}) {
        SCOPED_TRACE(c.what);
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, hwnd, c.message, c.message, PM_REMOVE));
        EXPECT_EQ(msg.pt, (POINT{30, 40}));
        EXPECT_EQ(msg.time, now);
        DispatchMessage(&msg);
    }
    KillTimer(hwnd, 5);
}

// --- Event sources ---------------------------------------------------------------

TEST_F(Queue, AnEventSourceRunsInsideTheLoopUntilItIsUnregistered)
{
    Pipe pipe;
    std::vector<unsigned> calls;
    EventSource source = RegisterEventSource(pipe.read, EventReadable, [&](int fd, unsigned ready) {
        calls.push_back(ready);
        Drain(fd);
        PostMessage(hwnd, WM_USER + 1, 0, 0);
    });
    ASSERT_TRUE(source);
    MSG msg;
    // Nothing to read: not called.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(calls.empty());
    // PeekMessage runs it before it looks at the queue.
    pipe.Put();
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(calls, std::vector<unsigned>{EventReadable});
    // GetMessage waits for it: the step that writes runs when the loop would wait.
    driver.Then([&] { pipe.Put(); });
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(calls.size(), 2u);
    // Given back, it is not run again; a second reset does nothing.
    source.Reset();
    EXPECT_FALSE(source);
    source.Reset();
    pipe.Put();
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Queue, ACallbackMayUnregisterItselfAndOthers)
{
    Pipe first;
    Pipe second;
    Pipe third;
    int firstCalls = 0;
    int secondCalls = 0;
    unsigned writable = 0;
    EventSource secondSource;
    EventSource writer;
    EventSource firstSource = RegisterEventSource(first.read, EventReadable, [&](int, unsigned) {
        ++firstCalls;
        // The byte stays unread: only giving the source back keeps it from being called again.
        firstSource.Reset();
        secondSource.Reset();
    });
    secondSource = RegisterEventSource(second.read, EventReadable, [&](int, unsigned) { ++secondCalls; });
    writer = RegisterEventSource(third.write, EventWritable, [&](int, unsigned ready) {
        writable = ready;
        writer.Reset();
    });
    first.Put();
    second.Put();
    driver.RunUntilIdle();
    driver.RunUntilIdle();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0) << "ready when polled, but unregistered before its turn";
    EXPECT_EQ(writable, EventWritable);
    EXPECT_EQ(EventSourceCount(), 0u);
}

// A source that is ready but cannot be served now rests: it is neither polled nor
// watched until its time on the clock is over, and a waiting loop wakes for it then.
TEST_F(Queue, ARestingSourceIsLeftAloneUntilItsRestIsOver)
{
    using namespace std::chrono_literals;
    Pipe pipe;
    pipe.Put(); // never read: the source stays ready throughout
    std::vector<DWORD> calls;
    EventSource source;
    source = RegisterEventSource(pipe.read, EventReadable, [&](int, unsigned) {
        calls.push_back(GetTickCount());
        EXPECT_TRUE(source.Rest(100ms));
    });
    DWORD start = GetTickCount();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    driver.Clock().Advance(99ms);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(calls, std::vector<DWORD>{start});
    // Once the rest is over, the loop looks at the source again.
    driver.Then([&] { driver.Clock().Advance(1ms); });
    driver.Then([&] { PostMessage(hwnd, WM_USER + 1, 0, 0); });
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(calls, (std::vector<DWORD>{start, start + 100}));
    source.Reset();
    EXPECT_FALSE(source.Rest(100ms));
}

TEST_F(Queue, AnotherThreadsWriteWakesAWaitingLoop)
{
    RealTime();
    Pipe pipe;
    std::thread::id ui = std::this_thread::get_id();
    bool onUi = true;
    unsigned seen = 0;
    int bytes = 0;
    EventSource source;
    source = RegisterEventSource(pipe.read, EventReadable, [&](int fd, unsigned ready) {
        onUi = onUi && std::this_thread::get_id() == ui;
        seen |= ready;
        bytes += Drain(fd);
        if (ready & EventHangUp) {
            source.Reset();
            PostMessage(hwnd, WM_USER + 1, 0, 0);
        }
    });
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
        pipe.Put();
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
        pipe.CloseWrite();
    });
    bool finished = LoopUntil([](const MSG& msg) { return msg.message == WM_USER + 1; });
    writer.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(onUi);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(seen & (EventReadable | EventHangUp), EventReadable | EventHangUp);
}

// --- Layer timers and tasks for the UI thread ---------------------------------------

TEST_F(Queue, LayerTimersRunOnTheClockUnseenByTheProgramAndMayStopThemselves)
{
    std::vector<DWORD> fast;
    int slow = 0;
    LayerTimer fastTimer;
    fastTimer = StartLayerTimer(std::chrono::milliseconds{10}, [&] {
        fast.push_back(GetTickCount());
        if (fast.size() == 3)
            fastTimer.Reset();
    });
    LayerTimer slowTimer = StartLayerTimer(std::chrono::milliseconds{25}, [&] { ++slow; });
    ASSERT_TRUE(fastTimer);
    DWORD start = GetTickCount();
    bool sawTimer = false;
    for (int i = 0; i < 10; ++i) {
        driver.Clock().Advance(std::chrono::milliseconds{10});
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            sawTimer = sawTimer || msg.message == WM_TIMER;
    }
    EXPECT_FALSE(sawTimer);
    EXPECT_EQ(fast, (std::vector<DWORD>{start + 10, start + 20, start + 30}));
    EXPECT_EQ(slow, 3); // at the looks of 30, 60 and 90 ms: a late run counts its period from then
    EXPECT_FALSE(fastTimer);
    EXPECT_FALSE(StartLayerTimer(std::chrono::milliseconds{10}, nullptr));
}

// An owner gives its registration back when it goes, whichever way it goes:
// at the end of its scope, when another registration is moved into it, when
// it is reset; moving it hands the registration on without giving it back.
TEST_F(Queue, OwnersGiveTheirRegistrationsBackWhenTheyGo)
{
    using namespace std::chrono_literals;
    Pipe pipe;
    int ticks = 0;
    auto tick = [&] { ++ticks; };
    auto drain = [](int fd, unsigned) { Drain(fd); };
    auto advance = [&] {
        driver.Clock().Advance(10ms);
        driver.RunUntilIdle();
    };
    {
        EventSource source = RegisterEventSource(pipe.read, EventReadable, drain);
        LayerTimer timer = StartLayerTimer(10ms, tick);
        EXPECT_EQ(EventSourceCount(), 1u);
        advance();
        EXPECT_EQ(ticks, 1);
    }
    EXPECT_EQ(EventSourceCount(), 0u) << "the end of the scope";
    advance();
    EXPECT_EQ(ticks, 1);

    EventSource kept = RegisterEventSource(pipe.read, EventReadable, drain);
    EventSource moved = std::move(kept);
    EXPECT_FALSE(kept); // NOLINT(bugprone-use-after-move): an owner moved from is empty
    EXPECT_TRUE(moved);
    EXPECT_EQ(EventSourceCount(), 1u) << "moving hands it on";
    moved = RegisterEventSource(pipe.read, EventReadable, drain);
    EXPECT_EQ(EventSourceCount(), 1u) << "a registration moved in gives the old one back";
    moved.Reset();
    EXPECT_EQ(EventSourceCount(), 0u) << "a reset";

    LayerTimer timer = StartLayerTimer(10ms, tick);
    timer = LayerTimer{};
    advance();
    EXPECT_EQ(ticks, 1) << "an empty owner moved in";
}

TEST_F(Queue, TasksFromOtherThreadsRunOnTheUiThreadInOrderAndWakeTheLoop)
{
    RealTime();
    std::thread::id ui = std::this_thread::get_id();
    std::vector<int> order;
    bool onUi = true;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
        for (int i = 0; i < 3; ++i) {
            RunOnUiThread([&, i] {
                onUi = onUi && std::this_thread::get_id() == ui;
                order.push_back(i);
                if (i == 2)
                    PostMessage(hwnd, WM_USER + 1, 0, 0);
            });
        }
    });
    bool finished = LoopUntil([](const MSG& msg) { return msg.message == WM_USER + 1; });
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(onUi);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(Queue, BadEventSourcesAreRefused)
{
    Pipe pipe;
    auto callback = [](int, unsigned) {};
    struct Case {
        const char* what;
        int fd;
        unsigned interest;
        bool withCallback;
    };
    for (const Case& c : {
             Case{"a negative descriptor", -1, EventReadable, true},
             Case{"no interest", pipe.read, 0, true},
             Case{"only hang-ups", pipe.read, EventHangUp, true},
             Case{"no callback", pipe.read, EventReadable, false},
         }) {
        EXPECT_FALSE(RegisterEventSource(c.fd, c.interest, c.withCallback ? EventCallback{callback} : EventCallback{}))
            << c.what;
    }
    bool fromWorker = true;
    std::thread([&] {
        fromWorker = static_cast<bool>(RegisterEventSource(pipe.read, EventReadable, callback));
    }).join();
    EXPECT_FALSE(fromWorker) << "registered from a thread other than the UI thread";
    EXPECT_EQ(EventSourceCount(), 0u);

    // A descriptor closed while registered is dropped, not polled for ever.
    int fd = dup(pipe.read);
    EventSource closed = RegisterEventSource(fd, EventReadable, callback);
    ASSERT_TRUE(closed);
    close(fd);
    driver.RunUntilIdle();
    EXPECT_EQ(EventSourceCount(), 0u);
}

} // namespace
} // namespace w16
