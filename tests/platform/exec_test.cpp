// WinExec: finding the program, its words and show state, the detached start,
// the wait for its loop, and the failures, with a small program on the layer
// (winexec_child.cpp) that writes down how it was started.
#include "kernel/exec.h"

#include "kernel/command_line.h"
#include "kernel/files.h"
#include "kernel/ready_mark.h"
#include "kernel/started_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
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
            7, "one \"two words\" say\\\"hi\\\" c:\\dir\\file.mid"},
        {"", 0, {}, 0, ""},
        {"  \"\"  x", 42, {"", "x"}, 1, "\"\" x"}, // not a show state: the program gets SW_SHOWNORMAL
        // The host's words are UTF-8, and the program's line Windows-1252 again.
        {"\"chime \xe9t\xe9.wav\" \x80", 1, {"chime été.wav", "€"}, 1, "\"chime \xe9t\xe9.wav\" \x80"},
    };
    for (const Case& c : cases) {
        std::string line = std::string(Child) + " " + c.arguments;
        EXPECT_GT(WinExec(line.c_str(), c.show), 31) << line;
        std::optional<Record> record = ReadRecord();
        ASSERT_TRUE(record) << line;
        EXPECT_EQ(record->args, c.words) << line;
        // The program's line splits back into the words it was started with.
        EXPECT_EQ(record->line, c.line) << line;
        EXPECT_EQ(HostArguments(record->line), c.words) << line;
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
        if (std::string(c.mode) == "noloop") {
            EXPECT_GE(waited, std::chrono::milliseconds{300}) << "ours is waited for until the bound";
        }
        std::optional<Record> record = ReadRecord(std::string(c.mode) == "noloop");
        ASSERT_TRUE(record) << c.mode << ": returned before the program's loop";
        if (c.alive) {
            running.push_back(record->pid);
            EXPECT_EQ(kill(record->pid, 0), 0) << c.mode;
        }
    }
}

// A program without the layer's mark never says it is ready: WinExec returns
// once the host has started it, with the program still running (it waits for
// the test's word), long before the 30-second bound, and hands it no ready
// descriptor. The show state still goes along, for a script that starts one
// of ours.
TEST_F(WinExecTest, DoesNotWaitForAProgramThatCannotSay)
{
    const fs::path go = dir / "go";
    const fs::path seen = dir / "seen";
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    // Builtins only (PATH holds the test's folder alone), and no double quote: the
    // line for /bin/sh carries the body as one quoted word. What it saw is written
    // before it opens the pipe, which is how the test knows it can be read.
    const std::string body = "printf '%s %s\\n' ${W16_READY_FD-none} ${W16_SHOW-none} >'" + seen.string()
        + "'; read word <'" + go.string() + "'";
    std::ofstream(dir / "bin" / "waiter") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir / "bin" / "waiter", fs::perms::owner_all);
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a script", "waiter"},
        {"a host program", "/bin/sh -c \"" + body + "\""},
    };
    for (const auto& c : cases) {
        fs::remove(seen);
        auto start = std::chrono::steady_clock::now();
        EXPECT_GT(WinExec(c.line.c_str(), 3), 31) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{10}) << c.what;
        // Let it go: it opens the pipe for reading once it has written what it saw.
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
            fd = open(go.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds{10});
        }
        ASSERT_GE(fd, 0) << c.what << ": the program never came to its read";
        EXPECT_EQ(write(fd, "\n", 1), 1);
        close(fd);
        std::string ready, show;
        std::ifstream(seen) >> ready >> show;
        EXPECT_EQ(ready, "none") << c.what;
        EXPECT_EQ(show, "3") << c.what;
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

// A program file as small as one can be: the ELF header, one note segment's
// header and its notes, with the parts a case changes.
struct ElfShape {
    unsigned char fileClass = ELFCLASS64;
    std::uint16_t type = ET_DYN;
    std::uint16_t headerSize = sizeof(Elf64_Phdr);
    std::uint64_t alignment = 4;
    std::vector<std::uint8_t> notesBefore{}; // other notes ahead of the mark
    ReadyMarkNote mark{};
    std::uint64_t claimedNotes = 0; // the segment's size in its header; 0: what it holds
    std::size_t cutTo = 0;          // the file's length; 0: whole
};

std::vector<std::uint8_t> MakeElf(const ElfShape& shape)
{
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = shape.fileClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = shape.type;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof header;
    header.e_phentsize = shape.headerSize;
    header.e_phnum = 1;
    header.e_ehsize = sizeof header;
    std::vector<std::uint8_t> notes = shape.notesBefore;
    const auto* mark = reinterpret_cast<const std::uint8_t*>(&shape.mark);
    notes.insert(notes.end(), mark, mark + sizeof shape.mark);
    Elf64_Phdr segment{};
    segment.p_type = PT_NOTE;
    segment.p_offset = sizeof header + sizeof segment;
    segment.p_filesz = shape.claimedNotes ? shape.claimedNotes : notes.size();
    segment.p_align = shape.alignment;
    std::vector<std::uint8_t> file(sizeof header + sizeof segment);
    std::memcpy(file.data(), &header, sizeof header);
    std::memcpy(file.data() + sizeof header, &segment, sizeof segment);
    file.insert(file.end(), notes.begin(), notes.end());
    if (shape.cutTo)
        file.resize(shape.cutTo);
    return file;
}

// The GNU property note as linkers write it, 8-aligned: 16 bytes of head and
// name, then an 8-byte description.
std::vector<std::uint8_t> EightAlignedNote()
{
    std::vector<std::uint8_t> note{4, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 'G', 'N', 'U', 0};
    note.insert(note.end(), 8, 0);
    return note;
}

// Only a 64-bit ELF program whose note segment holds the mark exactly carries
// it; everything else, however close, is a program that never says.
TEST(ReadyMark, OnlyAProgramWithTheNoteCarriesIt)
{
    char pattern[] = "/tmp/w16-ready-mark-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    ReadyMarkNote otherDescription;
    otherDescription.description[4] = 'z';
    ReadyMarkNote otherOwner;
    otherOwner.name[2] = '7';
    ReadyMarkNote otherType;
    otherType.type = 2;
    ReadyMarkNote nameTooLong;
    nameTooLong.nameSize = 4000;
    const struct {
        const char* what;
        ElfShape shape;
        bool carries;
    } cases[] = {
        {"the mark", {}, true},
        {"the mark after an 8-aligned note", {.alignment = 8, .notesBefore = EightAlignedNote()}, true},
        {"an executable of fixed addresses", {.type = ET_EXEC}, true},
        {"another description", {.mark = otherDescription}, false},
        {"another owner", {.mark = otherOwner}, false},
        {"another type", {.mark = otherType}, false},
        {"a name running past the segment", {.mark = nameTooLong}, false},
        {"a 32-bit file", {.fileClass = ELFCLASS32}, false},
        {"an object file", {.type = ET_REL}, false},
        {"program headers too small", {.headerSize = 32}, false},
        {"a segment longer than the file", {.claimedNotes = 4096}, false},
        {"cut in its header", {.cutTo = 40}, false},
        {"cut in its notes", {.cutTo = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) + 20}, false},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = MakeElf(c.shape);
        const fs::path file = dir / "program";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(CarriesReadyMark(file.string()), c.carries) << c.what;
    }
    // Real files: a program of ours, a host program, a script, nothing at all, and
    // a pipe, which is no file to read (and would hold the reader).
    std::ofstream(dir / "script") << "#!/bin/sh\nexit 0\n";
    std::ofstream empty(dir / "empty");
    empty.close();
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        fs::path path;
        bool carries;
    } files[] = {
        {fs::read_symlink("/proc/self/exe").parent_path() / Child, true},
        {"/bin/sh", false},
        {dir / "script", false},
        {dir / "empty", false},
        {dir / "missing", false},
        {dir / "pipe", false},
        {dir, false},
    };
    for (const auto& f : files)
        EXPECT_EQ(CarriesReadyMark(f.path.string()), f.carries) << f.path;
    std::error_code error;
    fs::remove_all(dir, error);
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
