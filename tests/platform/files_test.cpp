// Program paths on the host: drives, separators, letter case, the Windows directory.
#include "kernel/files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <linux/magic.h>
#include <optional>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace w16;

class ProgramPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir())
            / (std::string("w16-files-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "home" / "Apps" / "Tool");
        fs::create_directories(root / "disk");
        std::ofstream(root / "disk" / "Setup.Scr") << "x";
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("W16_DRIVE_A", (root / "disk").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        previous = fs::current_path();
        ResetDriveTable();
    }
    void TearDown() override
    {
        fs::current_path(previous);
        for (const char* name : {"W16_DRIVE_A", "W16_DRIVE_B", "W16_DRIVE_Z", "XDG_CONFIG_HOME"})
            unsetenv(name);
        ResetDriveTable();
    }
    // The drive table is read where the program starts, then the program moves to `current`.
    void StartIn(const fs::path& start, const fs::path& current)
    {
        fs::create_directories(start);
        fs::create_directories(current);
        fs::current_path(start);
        ResetDriveTable();
        static_cast<void>(HostPath("a:"));
        fs::current_path(current);
    }
    fs::path root;
    fs::path previous;
};

TEST_F(ProgramPaths, DrivesSeparatorsAndLetterCase)
{
    struct Case {
        const char* program;
        fs::path host;
    };
    // Parts that exist take the spelling on disk, and a missing last part keeps the program's.
    // "a:setup.scr", with no separator, is looked up from the root of A:.
    const Case cases[] = {
        {"c:\\apps\\tool", root / "home" / "Apps" / "Tool"},                   // case found on disk
        {"C:/APPS/TOOL/new.exe", root / "home" / "Apps" / "Tool" / "new.exe"}, // a new file keeps its case
        {"a:\\setup.scr", root / "disk" / "Setup.Scr"},
        {"a:setup.scr", root / "disk" / "Setup.Scr"},
        {"/etc/hostname", "/etc/hostname"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPath(c.program), c.host.string()) << c.program;
    EXPECT_EQ(HostPath("q:\\anything"), std::nullopt);
    // The way back: a drive's root keeps its backslash ("A:\"), a directory below it has none at
    // the end, and a path outside the drives stays in host form.
    EXPECT_EQ(ProgramPath((root / "home" / "Apps").string()), "C:\\Apps");
    EXPECT_EQ(ProgramPath((root / "disk").string()), "A:\\");
    EXPECT_EQ(ProgramPath("/usr/share"), "/usr/share");
}

TEST_F(ProgramPaths, AHostPathIsInTheProgramsCodePageToo)
{
    // A file outside every drive, named in UTF-8 on the host as users name them.
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path file = elsewhere / "chime \xc3\xa9t\xc3\xa9.wav";
    std::ofstream(file) << "x";
    const std::string windows = elsewhere.string() + "/chime \xe9t\xe9.wav";
    EXPECT_EQ(HostPath(windows), file.string()) << "a program's text is Windows-1252";
    EXPECT_EQ(HostPath(elsewhere.string() + "/CHIME \xc9T\xc9.WAV"), file.string()) << "letter case found on disk";
    EXPECT_EQ(HostPath(file.string()), file.string()) << "the host's own bytes, unconverted, still name it";
    EXPECT_EQ(ProgramPath(file.string()), windows);
    // A name the code page cannot carry keeps its bytes both ways.
    const fs::path greek = elsewhere / "\xce\xb1.wav";
    std::ofstream(greek) << "x";
    EXPECT_EQ(ProgramPath(greek.string()), greek.string());
    EXPECT_EQ(HostPath(greek.string()), greek.string());
}

TEST_F(ProgramPaths, ADeletedStartDirectoryPutsTheDiskDrivesAtHome)
{
    // In a child: the working directory is the process's own.
    EXPECT_EXIT(
        {
            unsetenv("W16_DRIVE_A");
            fs::create_directories(root / "gone");
            if (chdir((root / "gone").c_str()) != 0)
                std::exit(2);
            fs::remove(root / "gone");
            ResetDriveTable();
            bool ok = HostPath("a:\\apps") == (root / "home" / "Apps").string()
                && HostPath("b:x") == (root / "home" / "x").string() && HostPath("rel") == std::string("rel");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ProgramPaths, ARootedPathIsOnTheDriveOfTheCurrentDirectory)
{
    fs::create_directories(root / "home" / "disk2" / "sub");
    struct Case {
        const char* driveA;
        fs::path current;
        const char* program;
        std::optional<fs::path> host;
    };
    const Case cases[] = {
        // An empty destination makes "%1\keldowan" of "\keldowan": the setup disk's, not the host's.
        {"disk", root / "disk", "\\keldowan", root / "disk" / "keldowan"},
        {"disk", root / "disk", "\\", root / "disk"},
        {"disk", root / "disk" / "sub", "\\SETUP.SCR", root / "disk" / "Setup.Scr"},
        {"disk", root / "disk" / "sub", "..\\setup.scr", root / "disk" / "Setup.Scr"},
        {"disk", root / "disk" / "sub", "new.txt", root / "disk" / "sub" / "new.txt"},
        {"disk", root / "home" / "Apps", "\\x", root / "home" / "x"}, // the home is the current drive
        // The disk lies in the home: the nearer root is the current drive's.
        {"home/disk2", root / "home" / "disk2" / "sub", "\\x", root / "home" / "disk2" / "x"},
    };
    setenv("W16_DRIVE_B", (root / "disk").c_str(), 1);
    for (const Case& c : cases) {
        setenv("W16_DRIVE_A", (root / c.driveA).c_str(), 1);
        StartIn(c.current, c.current);
        EXPECT_EQ(HostPath(c.program), c.host) << c.program << " in " << c.current;
    }
}

TEST_F(ProgramPaths, ACurrentDirectoryInNoDriveHasNoRootButKeepsRelativePathsBelowIt)
{
    setenv("W16_DRIVE_B", (root / "disk").c_str(), 1);
    StartIn(root / "disk", root / "nowhere" / "deep");
    struct Case {
        const char* program;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"\\keldowan", std::nullopt}, // refused: neither a drive's root nor the host's
        {"\\", std::nullopt},
        {"rel\\x", "rel/x"},
        {"..\\..\\x", "x"},
        {"a:\\x", (root / "disk" / "x").string()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPath(c.program), c.host) << c.program;
    EXPECT_FALSE(ProgramMakeDirectory("\\w16-files-test-made"));
    fs::remove("/w16-files-test-made"); // where it went when the host's root stood in
}

TEST_F(ProgramPaths, DotDotStopsAtTheRootOfItsDrive)
{
    StartIn(root / "disk", root / "disk" / "sub");
    struct Case {
        const char* program;
        std::string host;
    };
    const Case cases[] = {
        {"c:\\..\\..\\..\\..\\tmp\\x", (root / "home" / "tmp" / "x").string()},
        {"a:\\..\\..\\etc\\hostname", (root / "disk" / "etc" / "hostname").string()},
        {"C:\\Apps\\..\\..\\apps\\.\\tool", (root / "home" / "Apps" / "Tool").string()},
        {"c:..", (root / "home").string()}, {"c:/apps/tool/../../..", (root / "home").string()},
        {"\\..\\..\\x", (root / "disk" / "x").string()},
        {"..\\..\\..\\setup.scr", (root / "disk" / "Setup.Scr").string()},
        {"/etc/../x", "/etc/../x"}, // a host path as it stands
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPath(c.program), c.host) << c.program;
}

TEST_F(ProgramPaths, WritesThroughLinksStayInTheDrive)
{
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "secret.txt") << "kept";
    fs::create_directory_symlink(root / "outside", root / "home" / "out");
    fs::create_symlink("out", root / "home" / "hop");                                    // a link to a link
    fs::create_symlink(root / "outside" / "new.txt", root / "home" / "dangling");        // to nothing yet
    fs::create_directory_symlink("Apps/Tool", root / "home" / "tool");                   // inside the home
    fs::create_directory_symlink(root / "home" / "Apps", root / "home" / "Apps" / "up"); // inside, absolute
    struct Case {
        const char* program;
        const char* mode;
        bool opens;
    };
    const Case cases[] = {
        {"c:\\out\\secret.txt", "r", true}, // reading follows the user's links
        {"c:\\hop\\secret.txt", "rb", true}, {"c:\\out\\secret.txt", "w", false}, {"c:\\out\\secret.txt", "a", false},
        {"c:\\out\\secret.txt", "r+", false}, {"c:\\hop\\secret.txt", "w", false}, {"c:\\out\\new.txt", "w", false},
        {"c:\\dangling", "w", false}, {"c:\\tool\\made.txt", "w", true},
        {"c:\\apps\\up\\up\\tool\\made2.txt", "w", true},
        {"c:\\out\\..\\apps\\made3.txt", "w", true}, // ".." is the DOS path's, before any link
    };
    for (const Case& c : cases) {
        std::FILE* file = ProgramFileOpen(c.program, c.mode);
        EXPECT_EQ(file != nullptr, c.opens) << c.program << " " << c.mode;
        if (file)
            std::fclose(file);
    }
    EXPECT_FALSE(fs::exists(root / "outside" / "new.txt"));
    EXPECT_TRUE(fs::is_regular_file(root / "home" / "Apps" / "Tool" / "made.txt"));
    EXPECT_TRUE(fs::is_regular_file(root / "home" / "Apps" / "Tool" / "made2.txt"));
    EXPECT_TRUE(fs::is_regular_file(root / "home" / "Apps" / "made3.txt"));

    EXPECT_EQ(ProgramFileBeginReplace("c:\\out\\secret.txt"), nullptr);
    EXPECT_FALSE(ProgramMakeDirectory("c:\\out\\made"));
    EXPECT_FALSE(ProgramFileRemove("c:\\out\\secret.txt"));
    EXPECT_FALSE(ProgramFileReplace("c:\\apps\\made3.txt", "c:\\out\\secret.txt"));
    std::ifstream kept(root / "outside" / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_TRUE(ProgramMakeDirectory("c:\\tool\\made"));
    // The link itself is the home's to remove; what it points at stays.
    EXPECT_TRUE(ProgramFileRemove("c:\\out"));
    EXPECT_TRUE(fs::is_regular_file(root / "outside" / "secret.txt"));
    EXPECT_FALSE(ProgramFileRemove("c:\\")) << "nor the drive's root";
}

TEST_F(ProgramPaths, ADriveWhoseRootIsALinkIsWrittenThroughIt)
{
    fs::create_directory_symlink(root / "disk", root / "disklink");
    setenv("W16_DRIVE_A", (root / "disklink").c_str(), 1);
    ResetDriveTable();
    std::FILE* file = ProgramFileOpen("a:\\written.txt", "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(fs::is_regular_file(root / "disk" / "written.txt"));
}

TEST_F(ProgramPaths, DosPathsNeverNameAHostPath)
{
    StartIn(root / "disk", root / "disk");
    struct Case {
        const char* program;
        fs::path host;
    };
    const Case cases[] = {
        {"/etc/evil", root / "disk" / "etc" / "evil"},
        {"/setup.scr", root / "disk" / "Setup.Scr"},
        {"//x/../..", root / "disk"},
        {"c:/apps", root / "home" / "Apps"},
        {"rel/x", root / "disk" / "rel" / "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosPath(c.program).size(), std::string(c.program).size());
        EXPECT_EQ(HostPath(DosPath(c.program)), c.host.string()) << c.program;
    }
    EXPECT_EQ(HostPath("/etc/evil"), "/etc/evil") << "without it, a host path as it stands";
}

TEST_F(ProgramPaths, TheWindowsDirectoryIsTheConfigurationDirectoryInDriveForm)
{
    char buffer[145];
    ASSERT_GT(GetWindowsDirectory(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "C:\\.config");
    EXPECT_TRUE(fs::is_directory(root / "home" / ".config"));
    EXPECT_EQ(GetWindowsDirectory(buffer, 3), 0); // does not fit, not even as a drive

    fs::create_directories(root / "linked");
    fs::create_directory_symlink(root / "linked", root / "home" / "cfg");
    struct Case {
        fs::path config;
        const char* driveZ;
        const char* windows;
    };
    const Case cases[] = {
        {root / "elsewhere", nullptr, "Z:\\"},        // valid XDG, outside the home
        {root / "elsewhere", "/nonexistent", "Y:\\"}, // the last free letter
        {root / "disk" / "config", nullptr, "Z:\\"},  // not on a:, which moves with the start directory
        {root / "home" / "cfg", nullptr, "Z:\\"},     // in the home, but it leads out of it
        {root / "home" / "Apps" / "cfg", nullptr, "C:\\Apps\\cfg"},
    };
    for (const Case& c : cases) {
        setenv("XDG_CONFIG_HOME", c.config.c_str(), 1);
        c.driveZ ? setenv("W16_DRIVE_Z", c.driveZ, 1) : unsetenv("W16_DRIVE_Z");
        ResetDriveTable();
        // Every program has the drive before it asks for the directory.
        EXPECT_EQ(HostPath(std::string(c.windows) + "\\KELDOWAN.INI"), (c.config / "KELDOWAN.INI").string())
            << c.config;
        ASSERT_GT(GetWindowsDirectory(buffer, sizeof buffer), 0u) << c.config;
        EXPECT_STREQ(buffer, c.windows) << c.config;
        EXPECT_TRUE(fs::is_directory(c.config));
        std::FILE* file = ProgramFileOpen((std::string(buffer) + "\\KELDOWAN.INI").c_str(), "w");
        EXPECT_NE(file, nullptr) << c.config;
        if (file)
            std::fclose(file);
        ProgramFileRemove((std::string(buffer) + "\\KELDOWAN.INI").c_str());
    }
}

TEST_F(ProgramPaths, AWindowsDirectoryTooLongOrWithABackslashHasADriveOfItsOwn)
{
    const fs::path cases[] = {
        root / "home" / std::string(150, 'l'), // does not fit the program's 144 characters
        root / "a\\b",                         // a host name the program would split
        root / "home" / "c\\d",
    };
    for (const fs::path& dir : cases) {
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        char buffer[145];
        UINT length = GetWindowsDirectory(buffer, 144);
        // Stops here on zero, since length - 1 is used as an index below.
        ASSERT_GT(length, 0u) << dir;
        EXPECT_TRUE(fs::is_directory(dir));
        // A drive root already ends in a backslash, so one is added only where it is missing.
        std::string file = std::string(buffer) + (buffer[length - 1] == '\\' ? "" : "\\") + "KELDOWAN.INI";
        EXPECT_EQ(HostPath(file), (dir / "KELDOWAN.INI").string()) << file;
        // Asked again, the same drive.
        char again[145];
        GetWindowsDirectory(again, 144);
        EXPECT_STREQ(again, buffer);
    }
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ProgramPaths, FilesOpenReplaceAndRemove)
{
    std::FILE* f = ProgramFileOpen("c:\\apps\\tool\\a.ini", "wa"); // the second letter counts for nothing
    ASSERT_NE(f, nullptr);
    std::fputs("one\r\n", f);
    EXPECT_TRUE(ProgramFileCommit(f));
    f = ProgramFileOpen("c:\\apps\\tool\\b.ini", "w");
    std::fputs("two\r\n", f);
    EXPECT_TRUE(ProgramFileCommit(f));
    EXPECT_TRUE(ProgramFileReplace("c:\\apps\\tool\\b.ini", "c:\\apps\\tool\\a.ini"));
    f = ProgramFileOpen("C:\\APPS\\TOOL\\A.INI", "ra");
    ASSERT_NE(f, nullptr);
    char line[16] = {};
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "two\r\n");
    EXPECT_FALSE(fs::exists(root / "home" / "Apps" / "Tool" / "b.ini"));
    EXPECT_TRUE(ProgramFileRemove("c:\\apps\\tool\\a.ini"));
    EXPECT_EQ(ProgramFileOpen("c:\\apps\\tool\\a.ini", "r"), nullptr);
    EXPECT_EQ(ProgramFileOpen("c:\\x", "q"), nullptr);
}

TEST_F(ProgramPaths, MakeDirectoryMakesOneLevelOnAMappedDrive)
{
    EXPECT_TRUE(ProgramMakeDirectory("c:\\APPS\\new"));
    EXPECT_TRUE(fs::is_directory(root / "home" / "Apps" / "new")) << "the existing parent is found whatever its case";
    EXPECT_FALSE(ProgramMakeDirectory("c:\\apps\\new")) << "exists already";
    EXPECT_FALSE(ProgramMakeDirectory("c:\\one\\two")) << "no parents are made";
    EXPECT_FALSE(fs::exists(root / "home" / "one"));
    EXPECT_FALSE(ProgramMakeDirectory("c:"));
    EXPECT_FALSE(ProgramMakeDirectory("q:\\tool")) << "an unmapped drive";
    EXPECT_FALSE(fs::exists("q:")) << "nor made as a relative name";
}

TEST_F(ProgramPaths, ProgramNamesInTheCodePageFindHostNamesInUtf8)
{
    fs::create_directories(root / "home" / "Docs");
    std::ofstream(root / "home" / "Docs" / "\u00E9t\u00E9.txt") << "x"; // été.txt
    std::ofstream(root / "home" / "Docs" / "\u0152uvre") << "x";        // Œuvre
    struct Case {
        const char* program;
        fs::path host;
    };
    // The program's bytes are Windows-1252: C9 is É and has to match é on disk, so case folding
    // goes beyond ASCII. A hex escape ends at the first character that is no hex digit, here T, a
    // dot, u or a space; a letter from a to f straight after it would be swallowed.
    const Case cases[] = {
        {"C:\\DOCS\\\xC9T\xC9.TXT", root / "home" / "Docs" / "\u00E9t\u00E9.txt"}, // ÉTÉ.TXT
        {"c:\\docs\\\x9Cuvre", root / "home" / "Docs" / "\u0152uvre"},             // œuvre
        {"c:\\docs\\ete.txt", root / "home" / "Docs" / "ete.txt"},                 // no accent, no match
        {"c:\\docs\\\xE0 faire", root / "home" / "Docs" / "\u00E0 faire"},         // a new file in UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPath(c.program), c.host.string()) << c.program;
    // Back in the code page, é is the single byte E9, where the host name has two bytes in UTF-8.
    EXPECT_EQ(ProgramPath((root / "home" / "Docs" / "\u00E9t\u00E9.txt").string()), "C:\\Docs\\\xE9t\xE9.txt");
}

// The entry a case-blind lookup finds follows every change to its folder, made
// by this process or another, at once: the lookups that follow one another here
// are far quicker than a file system's time stamps tell changes apart.
TEST_F(ProgramPaths, ACaseBlindLookupFollowsEveryChangeToItsFolder)
{
    const fs::path box = root / "home" / "Box";
    fs::create_directories(box);
    const auto touch = [](const fs::path& path) { std::ofstream(path) << "x"; };
    // What reading the folder finds first for a name, as the lookup always found it.
    const auto firstMatch = [&box](const std::string& upper) {
        for (const fs::directory_entry& entry : fs::directory_iterator(box)) {
            std::string name = entry.path().filename().string();
            std::string folded = name;
            for (char& c : folded)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (folded == upper)
                return name;
        }
        return upper;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* program;
        std::string host; // "" for what the folder's first match is
    };
    const Step steps[] = {
        {"nothing there", [] {}, "c:\\box\\READ.ME", "READ.ME"},
        {"made here", [&] { touch(box / "Read.me"); }, "c:\\box\\READ.ME", "Read.me"},
        {"renamed", [&] { fs::rename(box / "Read.me", box / "other.txt"); }, "c:\\box\\read.me", "read.me"},
        {"renamed, the new name", [] {}, "c:\\box\\OTHER.TXT", "other.txt"},
        {"removed and made again",
            [&] {
                fs::remove(box / "other.txt");
                touch(box / "oTHER.txt");
            },
            "c:\\box\\Other.Txt", "oTHER.txt"},
        {"made by another process",
            [&] {
                pid_t child = fork();
                if (child == 0) {
                    int fd = ::open((box / "Child.Dat").c_str(), O_CREAT | O_WRONLY, 0600);
                    _exit(fd >= 0 && ::close(fd) == 0 ? 0 : 1);
                }
                int status = -1;
                waitpid(child, &status, 0);
                ASSERT_EQ(status, 0);
            },
            "c:\\box\\child.dat", "Child.Dat"},
        {"two names that differ in case", [&] { touch(box / "OTHER.txt"); }, "c:\\box\\other.TXT", ""},
        {"one of them gone", [&] { fs::remove(box / "oTHER.txt"); }, "c:\\box\\other.TXT", "OTHER.txt"},
        {"the folder made anew",
            [&] {
                fs::remove_all(box);
                fs::create_directories(box);
                touch(box / "Fresh.Txt");
            },
            "c:\\box\\FRESH.TXT", "Fresh.Txt"},
        {"the old names gone with it", [] {}, "c:\\box\\child.dat", "child.dat"},
        {"a folder in its place", [&] { fs::create_directories(box / "Sub"); }, "c:\\box\\SUB", "Sub"},
        {"a link", [&] { fs::create_symlink("Sub", box / "Link"); }, "c:\\box\\LINK", "Link"},
    };
    for (const Step& step : steps) {
        step.change();
        std::string expected = step.host.empty() ? firstMatch("OTHER.TXT") : step.host;
        EXPECT_EQ(HostPath(step.program), (box / expected).string()) << step.what;
    }
    // Many names made one after another, each found at once.
    for (int i = 0; i < 300; ++i) {
        std::string name = "File" + std::to_string(i) + ".Bin";
        touch(box / name);
        ASSERT_EQ(HostPath("c:\\box\\FILE" + std::to_string(i) + ".BIN"), (box / name).string()) << i;
    }
}

// An installer's copies look up a new name for every file: each is answered
// from the folder's index, read once, never by reading the folder again.
TEST_F(ProgramPaths, NewNamesInOneFolderAreAnsweredFromItsIndexReadOnce)
{
    const fs::path box = root / "home" / "Box";
    fs::create_directories(box);
    struct statfs system {};
    ASSERT_EQ(statfs(box.c_str(), &system), 0);
    const auto type = static_cast<unsigned long>(system.f_type);
    if (type != EXT4_SUPER_MAGIC && type != TMPFS_MAGIC && type != BTRFS_SUPER_MAGIC && type != XFS_SUPER_MAGIC
        && type != OVERLAYFS_SUPER_MAGIC)
        GTEST_SKIP() << "a folder of this file system is read at every lookup";
    const FolderLookupCounts before = FolderLookups();
    for (int i = 0; i < 200; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        std::optional<std::string> host = HostPath("c:\\Box\\" + name, PathUse::Write);
        ASSERT_EQ(host, (box / name).string());
        std::ofstream(*host) << "x";
    }
    const FolderLookupCounts after = FolderLookups();
    EXPECT_EQ(after.read - before.read, 0u);
    EXPECT_EQ(after.built - before.built, 1u);
    EXPECT_EQ(after.indexed - before.indexed, 200u);
    EXPECT_EQ(after.overflows - before.overflows, 0u);
}

// A forked child looks up names too, and the parent still learns of every
// change afterwards.
TEST_F(ProgramPaths, AForkedChildsLookupsLeaveTheParentsIntact)
{
    const fs::path box = root / "home" / "Box";
    fs::create_directories(box);
    std::ofstream(box / "First.Txt") << "x";
    ASSERT_EQ(HostPath("c:\\box\\FIRST.TXT"), (box / "First.Txt").string());
    pid_t child = fork();
    if (child == 0) {
        std::ofstream(box / "Second.Txt") << "x";
        bool ok = HostPath("c:\\box\\SECOND.TXT") == (box / "Second.Txt").string();
        std::ofstream(box / "Third.Txt") << "x";
        ok = ok && HostPath("c:\\box\\THIRD.TXT") == (box / "Third.Txt").string();
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(HostPath("c:\\box\\second.txt"), (box / "Second.Txt").string());
    EXPECT_EQ(HostPath("c:\\box\\third.txt"), (box / "Third.Txt").string());
}
