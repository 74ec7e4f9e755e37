// The settings file: how lines read, how the file is written, and what survives a failed write.
#include "almanac/core/settings.h"

#include "kernel/clock.h"
#include "kernel/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(::testing::TempDir()) / (std::string("keldowan-settings-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        w16::ResetDriveTable();
        ResetSettings();
        w16::InstallClock(&clock);
    }
    void TearDown() override
    {
        w16::InstallClock(nullptr);
        fs::permissions(dir, fs::perms::owner_all);
        unsetenv("XDG_CONFIG_HOME");
        ResetSettings();
    }
    void Write(const std::string& content) { std::ofstream(dir / "KELDOWAN.INI", std::ios::binary) << content; }
    std::string Read()
    {
        std::ifstream in(dir / "KELDOWAN.INI", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
    w16::ManualClock clock{{1994, 3, 5, 9, 30, 7, 0}};
};

TEST_F(SettingsFile, EachLineReadsAsTheOldProgramReadIt)
{
    struct Case {
        const char* line;
        w16::WORD backRed;
        const char* font;
    };
    const Case cases[] = {
        {"BackRed = 50", 50, "Arial"},
        {"backred = 50", 0, "Arial"},            // keys are case-sensitive
        {"Back = 50", 50, "Arial"},              // a leading part of a name picks its first entry
        {"BackRedX = 50", 0, "Arial"},           // longer than any name
        {"BackRed 50", 50, "Arial"},             // the '=' is optional
        {"BackRed == 50", 50, "Arial"},
        {"BackRed = = 50", 0, "Arial"},          // the value begins with '='
        {"BackRed\t= 50", 0, "Arial"},           // a tab ends the line: an empty number is 0
        {"BackRed = -1", 65535, "Arial"},
        {"BackRed = 65537", 1, "Arial"},
        {"BackRed = 12abc", 12, "Arial"},
        {"BackRed = 300", 300, "Arial"},
        {";BackRed = 50", 0, "Arial"},           // a comment
        {"", 0, "Arial"},                        // matches ControlFontName with nothing to set
        {"===", 0, "Arial"},
        {"  Times New Roman", 0, "Times New Roman"}, // an empty key is ControlFontName
        {"ControlFontName = Helv", 0, "Helv"},   // four letters replace the five of "Arial" whole
        {"ControlFontName\t= Helv", 0, "Arial"}, // an empty text keeps the old one
        {"ControlFontName = Courier  ", 0, "Courier  "}, // blanks at the end stay
        {"ControlFontName = Ca\xF0ks\xE6", 0, "Ca\xF0ks\xE6"},
    };
    for (const Case& c : cases) {
        ResetSettings();
        Settings.Colours.Back.Red = 0;
        Write(std::string(c.line) + "\r\n");
        LoadSettings();
        EXPECT_EQ(Settings.Colours.Back.Red, c.backRed) << c.line;
        EXPECT_STREQ(Settings.ControlFontName, c.font) << c.line;
    }
}

TEST_F(SettingsFile, LongLinesNulBytesAndTheLastWordOfATwiceSetKey)
{
    // A 200-character line is read as 127 characters and the rest as a line of its own.
    std::string longLine = "DelayTime = 7" + std::string(114, ' ') + "BackRed = 9" + std::string(62, 'x');
    Write(longLine + "\nBackGreen = 1\r\nBackGreen = 2"); // the later line wins; no final line feed needed
    LoadSettings();
    EXPECT_EQ(Settings.DelayTime, 7);
    EXPECT_EQ(Settings.Colours.Back.Red, 9);
    EXPECT_EQ(Settings.Colours.Back.Green, 2);
    // A NUL byte ends what the line says; bytes from 0x80 up are ordinary characters.
    Write(std::string("DelayTime = 3\0 = 8\nTextRed = 4\n\xFF\xFE = 1\n", 34));
    LoadSettings();
    EXPECT_EQ(Settings.DelayTime, 3);
    EXPECT_EQ(Settings.Colours.Text.Red, 4);
}

TEST_F(SettingsFile, TheWrittenFileHasItsEighteenLinesAndReadsBack)
{
    Write("; a user's comment\r\nUnknown = 1\r\n");
    Settings.Colours.Back.Red = 300;
    Settings.DelayTime = 300;
    std::strcpy(Settings.ControlFontName, "Liberation Serif");
    SaveSettings();
    EXPECT_EQ(Read(), ";Keldowan configuration file\r\n"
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
    SettingsRecord written = Settings;
    ResetSettings();
    LoadSettings();
    EXPECT_EQ(std::memcmp(&written, &Settings, sizeof written), 0);
    // A stored 300 composes as its low 8 bits.
    EXPECT_EQ(RoleColour(Back), w16::RGB(44, 128, 0));
    EXPECT_FALSE(fs::exists(dir / "KELDOWAN.NEW"));
}

TEST_F(SettingsFile, NoFileKeepsTheDefaultsAndTheFirstExitWritesThem)
{
    LoadSettings();
    EXPECT_STREQ(Settings.ControlFontName, "Arial");
    EXPECT_EQ(RoleColour(Back), w16::RGB(0, 128, 0));
    EXPECT_EQ(RoleColour(Text), w16::RGB(255, 255, 0));
    EXPECT_EQ(RoleColour(DarkBack), w16::RGB(128, 128, 0));
    EXPECT_EQ(RoleColour(DarkText), w16::RGB(0, 0, 0));
    EXPECT_EQ(Settings.DelayTime, 0);
    SaveSettings();
    std::string written = Read();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 18);
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWhole)
{
    Write("DelayTime = 42\r\n");
    // The new file cannot be made (its name is taken by a directory): this run's
    // changes are lost, silently, and the old file stays as it was.
    fs::create_directories(dir / "KELDOWAN.NEW");
    Settings.DelayTime = 7;
    SaveSettings();
    EXPECT_EQ(Read(), "DelayTime = 42\r\n");
    // No Windows directory at all: nothing is read or written, nothing breaks.
    setenv("XDG_CONFIG_HOME", (dir / "KELDOWAN.INI" / "below-a-file").c_str(), 1);
    ResetSettings();
    LoadSettings();
    SaveSettings();
    EXPECT_STREQ(Settings.ControlFontName, "Arial");
}

} // namespace
