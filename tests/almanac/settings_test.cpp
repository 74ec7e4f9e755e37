// The settings file: how lines read, how the file is written, and what survives a failed write.
#include "almanac/core/settings.h"

#include "kernel/clock.h"
#include "tests/almanac/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadTextFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned ModeOf(const fs::path& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777u : ~0u;
}

// The settings file on a clock that the written file's time stamp reads.
class SettingsFile : public AlmanacTest {
protected:
    void SetUp() override
    {
        AlmanacTest::SetUp();
        w16::InstallClock(&clock);
    }
    void TearDown() override
    {
        w16::InstallClock(nullptr);
        AlmanacTest::TearDown();
    }
    w16::ManualClock clock{{1994, 3, 5, 9, 30, 7, 0}};
};

TEST(Settings, DecimalsReadAsTheRunTimeLibraryReadsThem)
{
    const std::pair<const char*, w16::DWORD> cases[] = {
        {"42", 42}, {"  \t\v\r\n7", 7},              // any white space before the number
        {"+12", 12}, {"-5", 0xFFFFFFFBu},            // a negative number in 32 bits
        {"12abc", 12},                               // digits up to the first other character
        {"1 2", 1}, {"abc", 0}, {"", 0}, {"--1", 0}, // one sign only
        {"4294967297", 1},                           // formed in 32 bits, wrapping
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(ReadDecimal(text), value) << text;
}

TEST_F(SettingsFile, EachLineReadsAsTheOldProgramReadIt)
{
    struct Case {
        const char* line;
        w16::WORD backRed;
        const char* font;
    };
    const Case cases[] = {
        {"BackRed = 50", 50, "Arial"},
        {"backred = 50", 0, "Arial"},  // keys are case-sensitive
        {"Back = 50", 50, "Arial"},    // a leading part of a name picks its first entry
        {"BackRedX = 50", 0, "Arial"}, // longer than any name
        {"BackRed 50", 50, "Arial"},   // the '=' is optional
        {"BackRed == 50", 50, "Arial"},
        {"BackRed = = 50", 0, "Arial"}, // the value begins with '='
        {"BackRed\t= 50", 0, "Arial"},  // a tab ends the line: an empty number is 0
        {"BackRed = -1", 65535, "Arial"},
        {"BackRed = 65537", 1, "Arial"},
        {"BackRed = 12abc", 12, "Arial"},
        {"BackRed = 300", 300, "Arial"},
        {";BackRed = 50", 0, "Arial"}, // a comment
        {"", 0, "Arial"},              // matches ControlFontName with nothing to set
        {"===", 0, "Arial"},
        {"  Times New Roman", 0, "Times New Roman"},     // an empty key is ControlFontName
        {"ControlFontName = Helv", 0, "Helv"},           // four letters replace the five of "Arial" whole
        {"ControlFontName\t= Helv", 0, "Arial"},         // an empty text keeps the old one
        {"ControlFontName = Courier  ", 0, "Courier  "}, // blanks at the end stay
        {"ControlFontName = Ca\xF0ks\xE6", 0, "Ca\xF0ks\xE6"},
    };
    for (const Case& c : cases) {
        ResetSettings();
        CurrentSettings.Colours.Back.Red = 0;
        WriteSettings(std::string(c.line) + "\r\n");
        LoadSettings();
        EXPECT_EQ(CurrentSettings.Colours.Back.Red, c.backRed) << c.line;
        EXPECT_STREQ(CurrentSettings.ControlFontName, c.font) << c.line;
    }
}

TEST_F(SettingsFile, LongLinesNulBytesAndTheLastWordOfATwiceSetKey)
{
    // A 200-character line is read as 127 characters and the rest as a line of its own.
    std::string longLine = "DelayTime = 7" + std::string(114, ' ') + "BackRed = 9" + std::string(62, 'x');
    WriteSettings(longLine + "\nBackGreen = 1\r\nBackGreen = 2"); // the later line wins; no final line feed needed
    LoadSettings();
    EXPECT_EQ(CurrentSettings.DelayTime, 7);
    EXPECT_EQ(CurrentSettings.Colours.Back.Red, 9);
    EXPECT_EQ(CurrentSettings.Colours.Back.Green, 2);
    // A NUL byte ends what the line says; bytes from 0x80 up are ordinary characters.
    WriteSettings(std::string("DelayTime = 3\0 = 8\nTextRed = 4\n\xFF\xFE = 1\n", 34));
    LoadSettings();
    EXPECT_EQ(CurrentSettings.DelayTime, 3);
    EXPECT_EQ(CurrentSettings.Colours.Text.Red, 4);
}

TEST_F(SettingsFile, TheWrittenFileHasItsEighteenLinesAndReadsBack)
{
    WriteSettings("; a user's comment\r\nUnknown = 1\r\n");
    CurrentSettings.Colours.Back.Red = 300;
    CurrentSettings.DelayTime = 300;
    std::strcpy(CurrentSettings.ControlFontName, "Liberation Serif");
    SaveSettings();
    EXPECT_EQ(ReadSettings(),
        ";Keldowan configuration file\r\n"
        ";Last updated Sat Mar 05 09:30:07 1994\r\n"
        ";\r\n"
        "[Keldowan]\r\n"
        "ControlFontName = Liberation Serif\r\n"
        "BackRed = 300\r\n"
        "BackGreen = 128\r\n"
        "BackBlue = 0\r\n"
        "DarkBackRed = 128\r\n"
        "DarkBackGreen = 128\r\n"
        "DarkBackBlue = 0\r\n"
        "TextRed = 255\r\n"
        "TextGreen = 255\r\n"
        "TextBlue = 0\r\n"
        "DarkTextRed = 0\r\n"
        "DarkTextGreen = 0\r\n"
        "DarkTextBlue = 0\r\n"
        "DelayTime = 300\r\n");
    SettingsRecord written = CurrentSettings;
    ResetSettings();
    LoadSettings();
    EXPECT_EQ(std::memcmp(&written, &CurrentSettings, sizeof written), 0);
    // A stored 300 composes as its low 8 bits.
    EXPECT_EQ(RoleColour(Back), w16::RGB(44, 128, 0));
    // Nothing of the save is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, NoFileKeepsTheDefaultsAndTheFirstExitWritesThem)
{
    LoadSettings();
    EXPECT_STREQ(CurrentSettings.ControlFontName, "Arial");
    EXPECT_EQ(RoleColour(Back), w16::RGB(0, 128, 0));
    EXPECT_EQ(RoleColour(Text), w16::RGB(255, 255, 0));
    EXPECT_EQ(RoleColour(DarkBack), w16::RGB(128, 128, 0));
    EXPECT_EQ(RoleColour(DarkText), w16::RGB(0, 0, 0));
    EXPECT_EQ(CurrentSettings.DelayTime, 0);
    SaveSettings();
    std::string written = ReadSettings();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 18);
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWhole)
{
    WriteSettings("DelayTime = 42\r\n");
    // The directory takes no new file: this run's changes are lost, silently,
    // and the old file stays as it was. (Root writes anywhere: a file is in the
    // way of the directory instead.)
    fs::path inner = dir / "inner";
    fs::create_directories(inner);
    std::ofstream(inner / "KELDOWAN.INI", std::ios::binary) << "DelayTime = 42\r\n";
    setenv("XDG_CONFIG_HOME", inner.c_str(), 1);
    fs::permissions(inner, fs::perms::owner_read | fs::perms::owner_exec);
    CurrentSettings.DelayTime = 7;
    SaveSettings();
    fs::permissions(inner, fs::perms::owner_all);
    if (geteuid() != 0) {
        EXPECT_EQ(ReadTextFile(inner / "KELDOWAN.INI"), "DelayTime = 42\r\n");
    }
    // No Windows directory at all: nothing is read or written, nothing breaks.
    setenv("XDG_CONFIG_HOME", (dir / "KELDOWAN.INI" / "below-a-file").c_str(), 1);
    ResetSettings();
    LoadSettings();
    SaveSettings();
    EXPECT_STREQ(CurrentSettings.ControlFontName, "Arial");
    EXPECT_EQ(ReadSettings(), "DelayTime = 42\r\n");
}

TEST_F(SettingsFile, TheSaveKeepsThePermissionsAndFollowsALink)
{
    // A first save: 0666 less the umask, as the platform's library creates a file.
    mode_t mask = umask(027);
    SaveSettings();
    umask(mask);
    EXPECT_EQ(ModeOf(dir / "KELDOWAN.INI"), 0640u);
    // The bits the user gave the file stay, whatever the umask.
    for (mode_t mode : {0600u, 0664u, 0640u}) {
        chmod((dir / "KELDOWAN.INI").c_str(), mode);
        CurrentSettings.DelayTime = static_cast<w16::WORD>(mode);
        SaveSettings();
        EXPECT_EQ(ModeOf(dir / "KELDOWAN.INI"), mode);
        EXPECT_NE(ReadSettings().find("DelayTime = " + std::to_string(mode)), std::string::npos);
    }
    // A link stays a link; the file it names gets the settings, in its own directory.
    fs::create_directories(dir / "elsewhere");
    fs::rename(dir / "KELDOWAN.INI", dir / "elsewhere" / "settings.ini");
    fs::create_symlink("elsewhere/settings.ini", dir / "KELDOWAN.INI");
    CurrentSettings.DelayTime = 99;
    SaveSettings();
    EXPECT_TRUE(fs::is_symlink(dir / "KELDOWAN.INI"));
    EXPECT_NE(ReadTextFile(dir / "elsewhere" / "settings.ini").find("DelayTime = 99"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, NothingInTheWayIsWrittenThroughOrBlocksTheSave)
{
    // Links and a directory under every name an earlier save used or might use.
    std::ofstream(dir / "victim", std::ios::binary) << "untouched";
    fs::create_symlink(dir / "victim", dir / "KELDOWAN.NEW");
    fs::create_symlink(dir / "victim", dir / "keldowan.new");
    fs::create_directories(dir / ".KELDOWAN.INI.new");
    for (int round = 0; round < 3; ++round) {
        CurrentSettings.DelayTime = static_cast<w16::WORD>(round + 1);
        SaveSettings();
        EXPECT_NE(ReadSettings().find("DelayTime = " + std::to_string(round + 1)), std::string::npos);
    }
    EXPECT_EQ(ReadTextFile(dir / "victim"), "untouched");
}

TEST_F(SettingsFile, AConfigurationDirectoryOfAnyLengthOrNameHoldsTheSettings)
{
    for (const fs::path& inner : {dir / std::string(200, 'l'), dir / "a\\b"}) {
        setenv("XDG_CONFIG_HOME", inner.c_str(), 1);
        ResetSettings();
        CurrentSettings.DelayTime = 77;
        SaveSettings();
        ResetSettings();
        LoadSettings();
        EXPECT_EQ(CurrentSettings.DelayTime, 77) << inner;
        EXPECT_TRUE(fs::exists(inner / "KELDOWAN.INI")) << inner;
    }
    EXPECT_FALSE(fs::exists(dir / "a" / "b"));
}

// Run as the user whose settings they are: root may read and write anything.
TEST_F(SettingsFile, AFileTheUserCannotReadOrWriteIsLeftAlone)
{
    auto check = [this] {
        bool ok = true;
        for (mode_t mode : {0000u, 0444u, 0200u}) {
            WriteSettings("BackRed = 255\r\n");
            chmod((dir / "KELDOWAN.INI").c_str(), mode);
            ResetSettings();
            LoadSettings();
            SaveSettings();
            chmod((dir / "KELDOWAN.INI").c_str(), 0600);
            if (ReadSettings() != "BackRed = 255\r\n") {
                std::fprintf(stderr, "mode %o: the file was saved over\n", unsigned{mode});
                ok = false;
            }
        }
        return ok;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // Root: as nobody, in a child of its own.
    EXPECT_EXIT(
        {
            if (chown(dir.c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                std::exit(2);
            std::exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What stands in the settings file's place and is not a regular file is neither
// waited on nor read: the defaults hold, and the save leaves it where it is.
TEST_F(SettingsFile, OnlyARegularFileIsRead)
{
    const fs::path settings = dir / "KELDOWAN.INI";
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"a FIFO no one writes", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    for (const Case& c : cases) {
        fs::remove_all(settings);
        c.make(settings);
        ResetSettings();
        CurrentSettings.DelayTime = 5;
        // On another thread, so that a read that waits fails here, at once, and
        // not at the test runner's time limit.
        std::future<void> load = std::async(std::launch::async, [] { LoadSettings(); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // The read cannot be called back (an endless device never ends it):
            // the test ends here, failed.
            std::fprintf(stderr, "%s: the read waits or never ends\n", c.what);
            std::fflush(stderr);
            std::_Exit(1);
        }
        EXPECT_EQ(CurrentSettings.DelayTime, 5) << c.what;
        EXPECT_STREQ(CurrentSettings.ControlFontName, "Arial") << c.what;
        fs::file_type before = fs::symlink_status(settings).type();
        SaveSettings();
        EXPECT_EQ(fs::symlink_status(settings).type(), before) << c.what << ": the save replaced it";
    }
}

} // namespace
