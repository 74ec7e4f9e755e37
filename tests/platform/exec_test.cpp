// WinExec: finding the program, its words and show state, the detached start,
// the wait for its loop, and the failures, with a small program on the layer
// (winexec_child.cpp) that writes down how it was started.
#include "kernel/exec.h"

#include "kernel/files.h"
#include "kernel/started_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace w16;
namespace fs = std::filesystem;

namespace {

constexpr const char* Child = WINEXEC_CHILD_NAME;

struct Record {
    pid_t pid = 0;
    pid_t ppid = 0;
    int show = -1;
    int startVariables = -1;
    std::vector<std::string> args;
    std::string line; // the command line the program was given
    struct Fd {
        int number;
        bool closeOnExec;
        std::string target;
    };
    std::vector<Fd> fds;
};

class WinExecTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/w16-winexec-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "config");
        setenv("W16_BACKEND", "headless", 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("PATH", (dir / "bin").c_str(), 1);
        setenv("WINEXEC_CHILD_RECORD", RecordPath().c_str(), 1);
        setenv("W16_WINEXEC_WAIT_MS", "30000", 1);
        unsetenv("WINEXEC_CHILD_MODE");
        unsetenv("WINEXEC_CHILD_DELAY_MS");
    }

    void TearDown() override
    {
        for (pid_t pid : running)
            kill(pid, SIGKILL);
        std::error_code error;
        fs::remove_all(dir, error);
    }

    std::string RecordPath() const { return (dir / "record").string(); }
    fs::path ChildPath() const { return fs::read_symlink("/proc/self/exe").parent_path() / Child; }

    // The record the child wrote; `wait` gives a child that is not waited for
    // (one that never says it is ready) time to write it.
    std::optional<Record> ReadRecord(bool wait = false)
    {
        for (int tries = 0; wait && !fs::exists(RecordPath()) && tries < 200; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds{50});
        std::ifstream in(RecordPath());
        if (!in)
            return std::nullopt;
        Record record;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "pid")
                words >> record.pid;
            else if (key == "ppid")
                words >> record.ppid;
            else if (key == "show")
                words >> record.show;
            else if (key == "startvars")
                words >> record.startVariables;
            else if (key == "arg")
                record.args.push_back(line.substr(4));
            else if (key == "line")
                record.line = line.substr(5);
            else if (key == "fd") {
                Record::Fd fd{};
                words >> fd.number >> fd.closeOnExec >> fd.target;
                record.fds.push_back(fd);
            }
        }
        fs::remove(RecordPath());
        return record;
    }

    fs::path dir;
    std::vector<pid_t> running; // children that do not end by themselves, ended with the test
};

// A bare name is found beside us, in the Windows directory and on PATH, in any
// case and with ".exe"; a path is found through the program path mapping.
TEST_F(WinExecTest, FindsTheProgram)
{
    fs::create_symlink(ChildPath(), dir / "bin" / "pathchild");
    fs::create_symlink(ChildPath(), dir / "config" / "winchild");
    std::string upper = Child;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string lines[] = {
        Child,
        upper,
        upper + ".EXE",
        "PathChild.exe",
        "WINCHILD.COM",
        (dir / "bin").string() + "\\PATHCHILD.EXE",
        "\"" + ChildPath().string() + "\" x",
    };
    for (const std::string& line : lines) {
        EXPECT_GT(WinExec(line.c_str(), 1), 31) << line;
        std::optional<Record> record = ReadRecord();
        ASSERT_TRUE(record) << line;
    }
}

TEST_F(WinExecTest, ArgumentsAndShowState)
{
    struct Case {
        std::string arguments;
        UINT show;
        std::vector<std::string> words;
        int seenShow;
        std::string line;
    } cases[] = {
        {"one \"two words\" say\\\"hi\\\" c:\\dir\\file.mid", 7, {"one", "two words", "say\"hi\"", "c:\\dir\\file.mid"},
            7, "one two words say\"hi\" c:\\dir\\file.mid"},
        {"", 0, {}, 0, ""},
        {"  \"\"  x", 42, {"", "x"}, 1, " x"}, // not a show state: the program gets SW_SHOWNORMAL
        // The host's words are UTF-8, and the program's line Windows-1252 again.
        {"\"chime \xe9t\xe9.wav\" \x80", 1, {"chime été.wav", "€"}, 1, "chime \xe9t\xe9.wav \x80"},
    };
    for (const Case& c : cases) {
        std::string line = std::string(Child) + " " + c.arguments;
        EXPECT_GT(WinExec(line.c_str(), c.show), 31) << line;
        std::optional<Record> record = ReadRecord();
        ASSERT_TRUE(record) << line;
        EXPECT_EQ(record->args, c.words) << line;
        EXPECT_EQ(record->line, c.line) << line;
        EXPECT_EQ(record->show, c.seenShow) << line;
        EXPECT_EQ(record->startVariables, 0) << "the start variables stay in the started program's environment";
    }
}

// WinExec returns once the program's loop waits, once it has ended, or when
// the bound runs out for a program that never says; in every case long before
// the 30-second bound the slow cases would take.
TEST_F(WinExecTest, ReturnsWhenTheProgramIsReady)
{
    struct Case {
        const char* mode;
        const char* bound;
        bool alive; // still running when WinExec returns
    } cases[] = {
        {"stay", "30000", true},
        {"exit", "30000", false},
        {"noloop", "300", true},
    };
    for (const Case& c : cases) {
        setenv("WINEXEC_CHILD_MODE", c.mode, 1);
        setenv("W16_WINEXEC_WAIT_MS", c.bound, 1);
        // The child writes its record this long after its start and before its loop.
        setenv("WINEXEC_CHILD_DELAY_MS", "200", 1);
        auto start = std::chrono::steady_clock::now();
        EXPECT_GT(WinExec(Child, 1), 31) << c.mode;
        auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LT(waited, std::chrono::seconds{15}) << c.mode;
        std::optional<Record> record = ReadRecord(std::string(c.mode) == "noloop");
        ASSERT_TRUE(record) << c.mode << ": returned before the program's loop";
        if (c.alive) {
            running.push_back(record->pid);
            EXPECT_EQ(kill(record->pid, 0), 0) << c.mode;
        }
    }
}

// Not our child, in a session of its own, and holding none of our descriptors;
// its ready descriptor does not reach what it starts in turn.
TEST_F(WinExecTest, StartsDetached)
{
    // Deliberately inheritable, below and above the descriptors WinExec makes.
    int ours = open((dir / "ours").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(ours, 0);
    int oursHigh = fcntl(ours, F_DUPFD, 200);
    ASSERT_GE(oursHigh, 200);
    setenv("WINEXEC_CHILD_MODE", "stay", 1);
    EXPECT_GT(WinExec(Child, 1), 31);
    close(ours);
    close(oursHigh);
    std::optional<Record> record = ReadRecord();
    ASSERT_TRUE(record);
    running.push_back(record->pid);
    EXPECT_NE(record->ppid, getpid());
    EXPECT_NE(getsid(record->pid), getsid(0));
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child of ours is left";
    EXPECT_EQ(errno, ECHILD);
    for (const Record::Fd& fd : record->fds) {
        EXPECT_NE(fd.target, (dir / "ours").string());
        if (fd.number > 2 && fd.target.rfind("socket:", 0) == 0) {
            EXPECT_TRUE(fd.closeOnExec) << "descriptor " << fd.number;
        }
    }
}

// A word from the host that Windows-1252 cannot carry would name another file
// in the program: the program refuses it in one line before it starts.
TEST_F(WinExecTest, AProgramRefusesAWordItsCodePageLacks)
{
    for (const char* word : {"\xce\xa9mega.wav", "caf\xe9.wav"}) {
        const std::string command = "'" + ChildPath().string() + "' ok '" + word + "' 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << word << ": " << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find(std::string("\"") + word + "\""), std::string::npos) << output;
        EXPECT_NE(output.find("Windows-1252"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(RecordPath())) << "the program ran";
    }
}

TEST_F(WinExecTest, Failures)
{
    std::ofstream(dir / "plain.txt") << "text\n";
    std::ofstream(dir / "bin" / "notes") << "text\n";
    std::ofstream(dir / "garbage") << "neither a program nor a script\n";
    fs::permissions(dir / "garbage", fs::perms::owner_all);
    unsetenv("W16_DRIVE_Q");
    ResetDriveTable();
    const std::string d = dir.string();
    struct Case {
        std::string line;
        UINT expected;
    } cases[] = {
        {"", 2}, {"   ", 2}, {"no_such_program_here.exe", 2}, {d + "/missing", 2}, {d, 2}, // a directory is no program
        {d + "/nodir/prog.exe", 3}, {"q:\\prog.exe", 3}, {d + "/plain.txt", 11}, {"notes", 11},
        {d + "/garbage", 11}, // found runnable, refused by exec
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinExec(c.line.c_str(), 1), c.expected) << c.line;
    EXPECT_EQ(WinExec(nullptr, 1), 2);
}

TEST(StartNumber, OnlyPlainDecimalsInRange)
{
    struct Case {
        const char* text;
        int max;
        std::optional<int> value;
    } cases[] = {
        {"7", 9, 7},
        {"0", 9, 0},
        {"10", 9, std::nullopt},
        {"", 9, std::nullopt},
        {"-1", 9, std::nullopt},
        {" 3", 9, std::nullopt},
        {"3x", 9, std::nullopt},
        {"99999999999999999999", 2147483647, std::nullopt},
        {"2147483647", 2147483647, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseStartNumber(c.text, c.max), c.value) << c.text;
}

} // namespace
