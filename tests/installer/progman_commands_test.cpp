// The Program Manager commands as the installer builds them.
#include "installer/core/progman_commands.h"

#include <gtest/gtest.h>

#include <string>

// Each formatter writes one complete command into the caller's fixed buffer and returns true, or
// returns false when the text would be too long or would not keep its shape. The first test
// compares whole strings, so a stray blank or quote fails it, and the second walks the limits and
// the characters that are refused.
TEST(ProgmanCommands, AsBuilt)
{
    char buffer[ItemCommandSize];
    ASSERT_TRUE(FormatAddItem(buffer, sizeof buffer, "c:\\keldowan\\keldowan.exe", "Keldowan Almanac", ""));
    EXPECT_STREQ(buffer, "[additem(c:\\keldowan\\keldowan.exe,\"Keldowan Almanac\",c:\\keldowan\\keldowan.exe,0)]")
        << "an empty icon file stands for the command line";
    ASSERT_TRUE(FormatAddItem(buffer, sizeof buffer, "c:\\k\\k.exe /NOTIMEOUT", "Almanac", "c:\\k\\k.ico"));
    EXPECT_STREQ(buffer, "[additem(c:\\k\\k.exe /NOTIMEOUT,\"Almanac\",c:\\k\\k.ico,0)]");

    char group[GroupCommandSize];
    ASSERT_TRUE(FormatDeleteGroup(group, sizeof group, "Keldowan"));
    EXPECT_STREQ(group, "[deletegroup(Keldowan)]");
    ASSERT_TRUE(FormatCreateGroup(group, sizeof group, "Keldowan"));
    EXPECT_STREQ(group, "[creategroup(Keldowan)]");
}

TEST(ProgmanCommands, RefusedRatherThanCutOrBentOutOfShape)
{
    char group[GroupCommandSize];
    EXPECT_TRUE(FormatCreateGroup(group, sizeof group, std::string(128, 'g').c_str())) << "128 characters fit";
    EXPECT_FALSE(FormatCreateGroup(group, sizeof group, std::string(129, 'g').c_str()));
    // The buffer still held the 128-character command of the call before last, so an empty string
    // shows that a refusal clears it.
    EXPECT_STREQ(group, "") << "nothing that could be sent is left behind";
    // A group name stands in the command without quotes. The third name would otherwise give
    // [creategroup(x)][deletegroup(Main)], which is two commands.
    for (const char* name : {"a,b", "Tools (extra)", "x)][deletegroup(Main", "say \"hi\""})
        EXPECT_FALSE(FormatCreateGroup(group, sizeof group, name)) << name;

    char item[ItemCommandSize];
    // 199 characters in all fit; one more does not.
    std::string command(199 - std::string("[additem(,\"\",,0)]").size() - 2, 'c'); // the title and icon take 2
    // The frame alone has 17 characters, so the command line is 180 long: 17 + 180 + 1 + 1 = 199.
    EXPECT_TRUE(FormatAddItem(item, sizeof item, command.c_str(), "t", "i"));
    EXPECT_EQ(std::string(item).size(), 199u);
    EXPECT_FALSE(FormatAddItem(item, sizeof item, (command + "c").c_str(), "t", "i"));
    struct Case {
        const char* commandLine;
        const char* title;
        const char* icon;
    } shapeBreakers[] = {
        {"prog.exe", "a \"quoted\" title", ""},
        {"prog.exe a,b", "t", ""},
        {"prog.exe)][exitprogman(0", "t", ""},
        {"prog.exe", "t", "icon.ico,3"},
    };
    for (const Case& c : shapeBreakers)
        EXPECT_FALSE(FormatAddItem(item, sizeof item, c.commandLine, c.title, c.icon))
            << c.commandLine << " " << c.title;
    EXPECT_TRUE(FormatAddItem(item, sizeof item, "prog.exe", "Brackets [and] (parens), commas", ""))
        << "the title sits between quotes, where these are plain text";
}
