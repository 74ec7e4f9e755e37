// progman serving many installers at once, every one a process of its own: each
// conversation's commands go to the group it made, whatever the others do
// between them, and a client that vanishes gives back the window it disabled.
#include "progman/core/menu_store.h"
#include "tests/platform/dde/peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Desk {
    fs::path root;
    std::vector<PeerVariable> environment;

    explicit Desk(const std::string& name)
    {
        root = fs::path(::testing::TempDir()) / ("w16-progman-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        for (const char* sub : {"run", "data", "config", "home"})
            fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        environment = {{"W16_BACKEND", "headless"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
            {"XDG_RUNTIME_DIR", (root / "run").string()}, {"XDG_DATA_HOME", (root / "data").string()},
            {"XDG_CONFIG_HOME", (root / "config").string()}, {"HOME", (root / "home").string()}};
    }
    ~Desk() { fs::remove_all(root); }

    progman::MenuStore Store() const
    {
        progman::MenuStore store({{root / "data", root / "config"}, "w16-progman", nullptr});
        store.Load();
        return store;
    }
};

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

TEST(ProgmanConversations, TenInstallersAtOnceEachFillTheirOwnGroup)
{
    Desk desk("conversations");
    PeerProcess progman = StartProgram(PROGMAN_PATH, {}, desk.environment);
    constexpr int Count = 10;
    std::vector<PeerProcess> clients;
    for (int i = 0; i < Count; ++i)
        clients.push_back(StartPeer({"client", "PROGMAN", "PROGMAN"}, desk.environment));
    for (PeerProcess& client : clients)
        client.Say("connect");
    for (PeerProcess& client : clients)
        ASSERT_EQ(client.ReadLine(), "connected");

    // Every group is made before any item is added, so each conversation's
    // next command comes after the others have made theirs. The items then go
    // in all at once, from every client together, twice.
    auto everyone = [&](const std::function<std::string(int)>& command) {
        for (int i = 0; i < Count; ++i)
            clients[static_cast<std::size_t>(i)].Say(command(i));
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(clients[static_cast<std::size_t>(i)].ReadLine(), "ack 1") << command(i);
    };
    for (int i = 0; i < Count; ++i) {
        clients[static_cast<std::size_t>(i)].Say("[CreateGroup(Group " + std::to_string(i) + ")]");
        ASSERT_EQ(clients[static_cast<std::size_t>(i)].ReadLine(), "ack 1");
    }
    everyone([](int i) {
        return "[AddItem(c:\\apps\\tool" + std::to_string(i) + ".exe," + Quoted("Tool " + std::to_string(i)) + ")]";
    });
    everyone([](int i) {
        return "[AddItem(c:\\apps\\help" + std::to_string(i) + ".exe," + Quoted("Help " + std::to_string(i)) + ")]";
    });
    // One that shows another group first goes there, and only it.
    clients[0].Say("[ShowGroup(Group 5,1)][AddItem(c:\\apps\\extra.exe,Extra)]");
    EXPECT_EQ(clients[0].ReadLine(), "ack 1");
    clients[1].Say("[AddItem(c:\\apps\\more.exe,More)]");
    EXPECT_EQ(clients[1].ReadLine(), "ack 1");
    for (PeerProcess& client : clients)
        client.Finish();

    progman::MenuStore store = desk.Store();
    ASSERT_EQ(store.Groups().size(), static_cast<std::size_t>(Count));
    for (int i = 0; i < Count; ++i) {
        const progman::ProgmanGroup* group = store.FindGroup("Group " + std::to_string(i));
        ASSERT_TRUE(group) << i;
        std::vector<std::string> titles;
        for (const progman::ProgmanItem& item : group->items)
            titles.push_back(item.title);
        std::vector<std::string> expected{"Tool " + std::to_string(i), "Help " + std::to_string(i)};
        if (i == 5)
            expected.push_back("Extra");
        if (i == 1)
            expected.push_back("More");
        EXPECT_EQ(titles, expected) << group->name;
    }
    progman.Finish();
}

// The status a child ended with, or nullopt when it still runs after `limit`.
static std::optional<int> ExitWithin(PeerProcess& child, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            child.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(20 * 1000);
    }
    return std::nullopt;
}

TEST(ProgmanConversations, ASecondProgramManagerGivesWayToTheFirst)
{
    struct Case {
        const char* what;
        bool ddeOff; // the second cannot talk to other programs: its runtime folder is not one
    };
    for (const Case& c : {Case{"with DDE", false}, Case{"with DDE off", true}}) {
        Desk desk("second");
        PeerProcess first = StartProgram(PROGMAN_PATH, {}, desk.environment);
        // The first one is up once a client reaches it.
        PeerProcess client = StartPeer({"client", "PROGMAN", "PROGMAN"}, desk.environment);
        client.Say("connect");
        ASSERT_EQ(client.ReadLine(), "connected") << c.what;
        std::vector<PeerVariable> environment = desk.environment;
        if (c.ddeOff) {
            for (PeerVariable& variable : environment) {
                if (variable.name == "XDG_RUNTIME_DIR")
                    variable.value = (desk.root / "off").string();
            }
            fs::create_directories(desk.root / "off");
            std::ofstream(desk.root / "off" / "w16") << "x";
        }
        PeerProcess second = StartProgram(PROGMAN_PATH, {}, environment);
        EXPECT_EQ(ExitWithin(second, std::chrono::seconds(10)), 0) << c.what << ": the second one ended at once";
        second.Finish(SIGKILL);
        client.Say("[CreateGroup(Still There)]");
        EXPECT_EQ(client.ReadLine(), "ack 1") << c.what << ": the first one still serves";
        client.Finish();
        first.Finish();
    }
}

// An installer that is done asks Program Manager to end; others still talking
// keep it until they are done, whether they end their conversation or vanish.
TEST(ProgmanConversations, AnExitWaitsForTheOtherInstallersToFinish)
{
    for (bool vanishes : {false, true}) {
        SCOPED_TRACE(vanishes ? "the other installer vanishes" : "the other installer ends its conversation");
        Desk desk(vanishes ? "exit-vanish" : "exit-wait");
        PeerProcess progman = StartProgram(PROGMAN_PATH, {}, desk.environment);
        PeerProcess first = StartPeer({"client", "PROGMAN", "PROGMAN"}, desk.environment);
        PeerProcess second = StartPeer({"client", "PROGMAN", "PROGMAN"}, desk.environment);
        for (PeerProcess* client : {&first, &second}) {
            client->Say("connect");
            ASSERT_EQ(client->ReadLine(), "connected");
        }
        first.Say("[CreateGroup(First)][AddItem(c:\\first\\first.exe,First)][ExitProgman(1)]");
        EXPECT_EQ(first.ReadLine(), "ack 1");
        first.Finish();
        EXPECT_EQ(ExitWithin(progman, std::chrono::milliseconds(1500)), std::nullopt)
            << "Program Manager ended while another installer was still talking to it";
        second.Say("[CreateGroup(Second)][AddItem(c:\\second\\second.exe,Second)]");
        EXPECT_EQ(second.ReadLine(), "ack 1");
        if (vanishes) {
            second.Finish(SIGKILL);
        } else {
            std::fclose(second.in);
            second.in = nullptr;
            second.Finish();
        }
        EXPECT_EQ(ExitWithin(progman, std::chrono::seconds(10)), 0) << "Program Manager did not end after the last";
        progman.Finish(SIGKILL);

        progman::MenuStore store = desk.Store();
        for (const char* name : {"First", "Second"}) {
            const progman::ProgmanGroup* group = store.FindGroup(name);
            ASSERT_TRUE(group) << name;
            ASSERT_EQ(group->items.size(), 1u) << name;
            EXPECT_EQ(group->items[0].title, name);
        }
    }
}
