// The installer's Program Manager conversation against real programs: our
// progman, started when nobody answers (also from a script's lines, with names
// that the command language must quote), and a scripted peer that shows what
// was sent, vanishes, or ends the conversation itself.
#include "installer/ui/progman_link.h"

#include "dde/dde.h"
#include "installer/core/setup_script.h"
#include "kernel/atom.h"
#include "tests/platform/dde/peer_process.h"
#include "user/event_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace w16;
using namespace std::chrono_literals;

namespace {

// The directory is made on the first call and the same path is returned afterwards. The process
// number in its name keeps two runs at once apart, and whatever an earlier run with the same
// number left is removed first.
fs::path Root()
{
    static const fs::path root = [] {
        fs::path dir = fs::path(::testing::TempDir()) / ("w16-progman-link-" + std::to_string(getpid()));
        fs::remove_all(dir);
        for (const char* sub : {"run", "data", "config"})
            fs::create_directories(dir / sub);
        // The XDG rules want a runtime directory that only its owner can enter, whatever the umask
        // gave it.
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        return dir;
    }();
    return root;
}

// Sockets of other programs in the runtime directory.
int OtherPrograms()
{
    int count = 0;
    // Ours is "p<pid>-<session>.sock".
    std::string ours = "p" + std::to_string(getpid()) + "-";
    for (const auto& entry : fs::directory_iterator(Root() / "run" / "w16"))
        count += entry.path().filename().string().rfind(ours, 0) != 0;
    return count;
}

// The extension is given with its dot. A directory that does not exist gives an empty list, where
// the iterator would throw. The order of the files is unspecified, so callers must not rely on it.
std::vector<fs::path> FilesUnder(const fs::path& dir, const std::string& extension)
{
    std::vector<fs::path> files;
    if (fs::exists(dir)) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.path().extension() == extension)
                files.push_back(entry.path());
        }
    }
    return files;
}

// A file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The transport and the client window are made once and serve the whole suite, while the link is
// reset before each test and the peer is finished after it.
class ProgmanLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The environment is set before the transport starts and is inherited by the programs
        // started later, so both sides of a conversation look in the same directories.
        setenv("W16_BACKEND", "headless", 1);
        setenv("XDG_RUNTIME_DIR", (Root() / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root() / "config").c_str(), 1);
        // progman is found on PATH only where a test puts it there.
        setenv("PATH", "/usr/bin:/bin", 1);
        ASSERT_TRUE(StartDdeTransport());
        ASSERT_TRUE(CreateDdeClientWindow(HINSTANCE{}, HINSTANCE{}));
    }
    static void TearDownTestSuite() { StopDdeTransport(); }
    void SetUp() override { ResetProgmanLink(); }
    // This also runs after a test that has called Finish itself and after one that started no
    // peer, so Finish must bear both.
    void TearDown() override { peer.Finish(); }

    PeerProcess peer;
};

// Fails the test rather than hanging it, should a wait never end.
struct Watchdog {
    explicit Watchdog(std::chrono::seconds limit)
        : thread([this, limit] {
              // The thread looks at the flag every 50 ms, so a test that ends well waits no longer
              // than about that for the join. The steady clock keeps the limit true when the
              // system time is changed.
              for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
                  if (done)
                      return;
                  std::this_thread::sleep_for(50ms);
              }
              std::fprintf(stderr, "the conversation hung\n");
              // The test's own thread is the one that is stuck and cannot be made to return, so
              // the whole process is ended.
              std::abort();
          })
    {}
    ~Watchdog()
    {
        // The flag must be set before the join, or the join would wait for the limit and the
        // thread would abort a good run.
        done = true;
        thread.join();
    }
    // Keep this above the thread: members are initialised in the order of declaration, and the
    // thread reads the flag as soon as it starts.
    std::atomic<bool> done{false};
    std::thread thread;
};

} // namespace

TEST_F(ProgmanLink, CommandsAsSentWithOneBroadcast)
{
    peer = StartPeer({"server", "PROGMAN", "PROGMAN"});
    // Counted before the conversation, so that the count afterwards can be compared with it.
    unsigned atoms = GlobalAtomCount();
    Watchdog watchdog(30s);
    ASSERT_TRUE(OpenProgmanGroup("Keldowan"));
    EXPECT_TRUE(OpenProgmanGroup("Tools")) << "the open conversation serves a second group";
    AddProgmanItem("c:\\keldowan\\keldowan.exe", "Keldowan Almanac", "");
    AddProgmanItem("c:\\keldowan\\keldowan.exe /NOTIMEOUT", "Almanac Forever", "c:\\keldowan\\keldowan.ico");
    CloseProgman();
    EXPECT_FALSE(ProgmanWindow);
    EXPECT_EQ(GlobalAtomCount(), atoms) << "every atom of the initiate and its answer was deleted";
    // Two groups give one initiate but four executes, since each group is deleted before it is
    // created. The first item has no icon file, so its command line is repeated in that place.
    std::vector<std::string> expected{
        "initiate PROGMAN PROGMAN",
        "execute [deletegroup(Keldowan)]",
        "execute [creategroup(Keldowan)]",
        "execute [deletegroup(Tools)]",
        "execute [creategroup(Tools)]",
        "execute [additem(c:\\keldowan\\keldowan.exe,\"Keldowan Almanac\",c:\\keldowan\\keldowan.exe,0)]",
        "execute [additem(c:\\keldowan\\keldowan.exe /NOTIMEOUT,\"Almanac Forever\",c:\\keldowan\\keldowan.ico,0)]",
        "execute [exitprogman(1)]",
    };
    // The whole list is compared, so a message too many or out of order fails as well as a missing
    // one.
    EXPECT_EQ(peer.Finish(), expected);
}

TEST_F(ProgmanLink, ServerThatEndsTheConversationGetsATerminateBack)
{
    peer = StartPeer({"server", "PROGMAN", "PROGMAN"});
    Watchdog watchdog(30s);
    ASSERT_TRUE(OpenProgmanGroup("Bye"));
    CloseProgman();
    // The answer may reach the server after the last acknowledgement has reached us.
    std::vector<std::string> lines;
    // An empty line means that the peer's output has ended, so the loop stops there even if no
    // terminate is reported.
    for (std::string line = peer.ReadLine(); !line.empty() && line != "terminate"; line = peer.ReadLine())
        lines.push_back(line);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "execute [creategroup(Bye)]"), lines.end());
    EXPECT_EQ(lines.back(), "execute [exitprogman(1)]") << "the client answered the server's terminate";
}

TEST_F(ProgmanLink, AServerThatVanishesMidWaitDoesNotHangTheInstaller)
{
    peer = StartPeer({"server", "PROGMAN", "PROGMAN", "hang"});
    pid_t victim = peer.pid;
    // A second thread is needed because OpenProgmanGroup blocks this one while it waits for the
    // acknowledgement.
    std::thread killer([&] {
        // Killed once the first command has reached it and the installer waits for the answer.
        for (std::string line = peer.ReadLine(); !line.empty(); line = peer.ReadLine()) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the line begins with "execute".
            if (line.rfind("execute", 0) == 0)
                break;
        }
        kill(victim, SIGKILL);
    });
    Watchdog watchdog(30s);
    EXPECT_TRUE(OpenProgmanGroup("Gone")) << "the conversation was open when the server went";
    // The thread reads from the peer, so it must be over before TearDown calls Finish on the same
    // object.
    killer.join();
    AddProgmanItem("c:\\x\\x.exe", "X", "");
    CloseProgman();
    EXPECT_FALSE(ProgmanWindow);
}

// What the peer heard up to its terminate.
std::vector<std::string> HeardUntilTerminate(PeerProcess& peer)
{
    std::vector<std::string> lines;
    for (std::string line = peer.ReadLine(); !line.empty(); line = peer.ReadLine()) {
        lines.push_back(line);
        if (line == "terminate")
            break;
    }
    return lines;
}

TEST_F(ProgmanLink, ACommandLeftUnansweredEndsTheConversation)
{
    peer = StartPeer({"server", "PROGMAN", "PROGMAN", "hang"});
    AckTimeout = 200;
    {
        Watchdog watchdog(20s);
        EXPECT_FALSE(OpenProgmanGroup("Slow")) << "the group was not made";
        AddProgmanItem("c:\\x\\x.exe", "X", "");
        EXPECT_FALSE(OpenProgmanGroup("Later")) << "Program Manager is not asked again in this run";
        CloseProgman();
    }
    EXPECT_FALSE(ProgmanWindow);
    std::vector<std::string> expected{"initiate PROGMAN PROGMAN", "execute [deletegroup(Slow)]", "terminate"};
    EXPECT_EQ(HeardUntilTerminate(peer), expected);
}

TEST_F(ProgmanLink, TheSessionsEndDuringTheWaitEndsIt)
{
    peer = StartPeer({"server", "PROGMAN", "PROGMAN", "hang"});
    // The end comes as it does from a signal: through one of the loop's sources,
    // once the first command waits for its answer. The time limit stays far off.
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    EventSource source = RegisterEventSource(wake, EventReadable, [](int fd, unsigned) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
        SendMessage(DdeClientWindow, WM_ENDSESSION, TRUE, 0);
    });
    std::thread ender([&] {
        peer.ReadLineStartingWith("execute");
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
    });
    {
        Watchdog watchdog(20s);
        EXPECT_FALSE(OpenProgmanGroup("Ending"));
        ender.join();
        AddProgmanItem("c:\\x\\x.exe", "X", "");
        CloseProgman();
    }
    source.Reset();
    close(wake);
    EXPECT_FALSE(ProgmanWindow);
    EXPECT_EQ(HeardUntilTerminate(peer), std::vector<std::string>{"terminate"})
        << "nothing was sent after the first command";
}

TEST_F(ProgmanLink, ProgramManagerThatCannotBeStartedSendsNothing)
{
    Watchdog watchdog(30s);
    EXPECT_FALSE(OpenProgmanGroup("Nowhere"));
    // After a failed open, the calls that follow must still return and do nothing, so a caller
    // need not skip them.
    AddProgmanItem("c:\\x\\x.exe", "X", "");
    CloseProgman();
    EXPECT_FALSE(ProgmanWindow);
}

TEST_F(ProgmanLink, ProgramManagerIsStartedAndMakesTheMenu)
{
    setenv("PATH", (std::string(PROGMAN_DIR) + ":/usr/bin:/bin").c_str(), 1);
    Watchdog watchdog(60s);
    ASSERT_TRUE(OpenProgmanGroup("Keldowan Tools")) << "progman was started and answered the second broadcast";
    AddProgmanItem("c:\\apps\\tool.exe /x", "Tool One", "");
    AddProgmanItem("c:\\apps\\other.exe", "Tool Two", "");
    CloseProgman();
    setenv("PATH", "/usr/bin:/bin", 1);

    fs::path data = Root() / "data";
    std::vector<fs::path> entries = FilesUnder(data / "applications", ".desktop");
    ASSERT_EQ(entries.size(), 2u);
    // The files come in no fixed order, so their texts are joined and searched together.
    std::string both = Slurp(entries[0]) + Slurp(entries[1]);
    // The line feed is part of the search, so a name with anything after "Tool One" does not
    // match.
    EXPECT_NE(both.find("Name=Tool One\n"), std::string::npos) << both;
    EXPECT_NE(both.find("Name=Tool Two\n"), std::string::npos) << both;
    EXPECT_EQ(FilesUnder(data / "desktop-directories", ".directory").size(), 1u);
    EXPECT_EQ(FilesUnder(Root() / "config" / "menus", ".menu").size(), 1u);
    // The validator is an optional tool; without it this check is left out and the rest still
    // counts.
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        for (const fs::path& entry : entries)
            EXPECT_EQ(std::system(("/usr/bin/desktop-file-validate '" + entry.string() + "'").c_str()), 0) << entry;
    }

    // Asked to exit, progman leaves; the next run starts it again and the group is made anew.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The first progman has to be gone before the group is opened again, or the second open could
    // find it still answering and start nothing.
    while (OtherPrograms() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(OtherPrograms(), 0) << "progman did not end";
    setenv("PATH", (std::string(PROGMAN_DIR) + ":/usr/bin:/bin").c_str(), 1);
    ASSERT_TRUE(OpenProgmanGroup("Keldowan Tools"));
    CloseProgman();
    setenv("PATH", "/usr/bin:/bin", 1);
    // The second run adds no items, so an empty directory shows that the two entries of the first
    // run went with the deleted group.
    EXPECT_TRUE(FilesUnder(data / "applications", ".desktop").empty()) << "the group was deleted and made anew";
}

// Script lines through the interpreter to our progman and its menu files: names
// holding what ends an argument arrive whole, the item after such a group is
// not lost, and "onerror" after the group speaks, as Program Manager was reached.
TEST_F(ProgmanLink, AScriptsOddNamesArriveInProgramManagerAsTheyStood)
{
    static std::vector<std::string> shown;
    shown.clear();
    ScriptEffects saved = SetupScriptEffects;
    SetupScriptEffects = {};
    SetupScriptEffects.ShowMessage = [](HWND, const char* text) { shown.emplace_back(text); };
    SetupScriptEffects.OpenProgmanGroup = OpenProgmanGroup;
    SetupScriptEffects.AddProgmanItem = AddProgmanItem;
    SetupScriptEffects.CloseProgman = CloseProgman;
    std::FILE* script = std::tmpfile();
    ASSERT_TRUE(script);
    std::fputs(
        "groupcreate Bad(Name)\r\n"
        "onerror - reached\r\n"
        "groupadd %1\\tool.exe a,$\"b\"$[c]\r\n"
        "groupadd %1\\two.exe Two\r\n",
        script);
    std::rewind(script);
    setenv("PATH", (std::string(PROGMAN_DIR) + ":/usr/bin:/bin").c_str(), 1);
    {
        Watchdog watchdog(60s);
        RunSetupScriptFrom(script, HWND{}, "c:\\apps", "c:\\windows");
    }
    setenv("PATH", "/usr/bin:/bin", 1);
    std::fclose(script);
    SetupScriptEffects = saved;

    EXPECT_EQ(shown, std::vector<std::string>{"reached"});
    std::vector<std::string> names;
    for (const char* extension : {".directory", ".desktop"}) {
        for (const fs::path& file : FilesUnder(Root() / "data", extension)) {
            std::string text = Slurp(file);
            std::size_t at = text.find("\nName=");
            if (at != std::string::npos)
                names.push_back(text.substr(at + 6, text.find('\n', at + 6) - at - 6));
        }
    }
    for (const char* expected : {"Bad(Name)", "a, \"b\" [c]", "Two"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}
