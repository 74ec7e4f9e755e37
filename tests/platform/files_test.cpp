// Program paths on the host: drives, separators, letter case, the Windows directory.
#include "kernel/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        ResetDriveTable();
    }
    void TearDown() override
    {
        unsetenv("W16_DRIVE_A");
        ResetDriveTable();
    }
    fs::path root;
};

TEST_F(ProgramPaths, DrivesSeparatorsAndLetterCase)
{
    struct Case {
        const char* program;
        fs::path host;
    };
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
    EXPECT_EQ(ProgramPath((root / "home" / "Apps").string()), "C:\\Apps");
    EXPECT_EQ(ProgramPath((root / "disk").string()), "A:\\");
    EXPECT_EQ(ProgramPath("/usr/share"), "/usr/share");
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

TEST_F(ProgramPaths, TheWindowsDirectoryIsTheConfigurationDirectoryInDriveForm)
{
    char buffer[145];
    ASSERT_GT(GetWindowsDirectory(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "C:\\.config");
    EXPECT_TRUE(fs::is_directory(root / "home" / ".config"));
    setenv("XDG_CONFIG_HOME", (root / "elsewhere").c_str(), 1);
    ASSERT_GT(GetWindowsDirectory(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), (root / "elsewhere").string());
    EXPECT_EQ(GetWindowsDirectory(buffer, 3), 0); // does not fit, not even as a drive
    unsetenv("XDG_CONFIG_HOME");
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
        ASSERT_GT(length, 0u) << dir;
        EXPECT_TRUE(fs::is_directory(dir));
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
    const Case cases[] = {
        {"C:\\DOCS\\\xC9T\xC9.TXT", root / "home" / "Docs" / "\u00E9t\u00E9.txt"}, // ÉTÉ.TXT
        {"c:\\docs\\\x9Cuvre", root / "home" / "Docs" / "\u0152uvre"},             // œuvre
        {"c:\\docs\\ete.txt", root / "home" / "Docs" / "ete.txt"},                 // no accent, no match
        {"c:\\docs\\\xE0 faire", root / "home" / "Docs" / "\u00E0 faire"},         // a new file in UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPath(c.program), c.host.string()) << c.program;
    EXPECT_EQ(ProgramPath((root / "home" / "Docs" / "\u00E9t\u00E9.txt").string()), "C:\\Docs\\\xE9t\xE9.txt");
}
