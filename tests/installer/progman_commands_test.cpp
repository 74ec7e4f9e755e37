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

TEST(ProgmanCommands, RefusedRatherThanCut)
{
    char group[GroupCommandSize];
    EXPECT_TRUE(FormatCreateGroup(group, sizeof group, std::string(128, 'g').c_str())) << "128 characters fit";
    EXPECT_FALSE(FormatCreateGroup(group, sizeof group, std::string(129, 'g').c_str()));
    EXPECT_STREQ(group, "") << "nothing that could be sent is left behind";
    EXPECT_TRUE(FormatCreateGroup(group, sizeof group, ("(" + std::string(125, 'g')).c_str()))
        << "126 characters and the quotes fit";
    EXPECT_FALSE(FormatCreateGroup(group, sizeof group, ("(" + std::string(126, 'g')).c_str()))
        << "the quotes take room in the buffer";
    EXPECT_STREQ(group, "");

    char item[ItemCommandSize];
    // 199 characters in all fit; one more does not.
    std::string command(199 - std::string("[additem(,\"\",,0)]").size() - 2, 'c'); // the title and icon take 2
    EXPECT_TRUE(FormatAddItem(item, sizeof item, command.c_str(), "t", "i"));
    EXPECT_EQ(std::string(item).size(), 199u);
    EXPECT_FALSE(FormatAddItem(item, sizeof item, (command + "c").c_str(), "t", "i"));
    EXPECT_STREQ(item, "");
}

// Every text arrives as it stood: what Program Manager would read as the end of
// an argument, or trim from it, is sent quoted, with "" for each quote.
TEST(ProgmanCommands, QuotedWhereTheTextWouldBendTheCommand)
{
    struct GroupCase {
        const char* name;
        const char* created;
    } groups[] = {
        {"Bad(Name)", R"x([creategroup("Bad(Name)")])x"},
        {"a,b", R"x([creategroup("a,b")])x"},
        {"x)][deletegroup(Main", R"x([creategroup("x)][deletegroup(Main")])x"},
        {"say \"hi\"", R"x([creategroup("say ""hi""")])x"},
        {"[x]", R"x([creategroup("[x]")])x"},
        {" Tools ", R"x([creategroup(" Tools ")])x"},
        {"My Tools", "[creategroup(My Tools)]"},
        {"c:\\odd$name", "[creategroup(c:\\odd$name)]"},
    };
    char group[GroupCommandSize];
    for (const GroupCase& c : groups) {
        ASSERT_TRUE(FormatCreateGroup(group, sizeof group, c.name)) << c.name;
        EXPECT_STREQ(group, c.created) << c.name;
    }
    ASSERT_TRUE(FormatDeleteGroup(group, sizeof group, "Bad(Name)"));
    EXPECT_STREQ(group, R"x([deletegroup("Bad(Name)")])x");

    struct ItemCase {
        const char* commandLine;
        const char* title;
        const char* icon;
        const char* added;
    } items[] = {
        {"c:\\apps\\tool.exe", "a, \"b\" [c]", "",
            R"x([additem(c:\apps\tool.exe,"a, ""b"" [c]",c:\apps\tool.exe,0)])x"},
        {"prog.exe", "Brackets [and] (parens), commas", "",
            R"x([additem(prog.exe,"Brackets [and] (parens), commas",prog.exe,0)])x"},
        {"prog.exe a,b", "t", "", R"x([additem("prog.exe a,b","t","prog.exe a,b",0)])x"},
        {"prog.exe)][exitprogman(0", "t", "i.ico", R"x([additem("prog.exe)][exitprogman(0","t",i.ico,0)])x"},
        {"prog.exe", "t", "icon.ico,3", R"x([additem(prog.exe,"t","icon.ico,3",0)])x"},
        {"c:\\my(x)\\p.exe /q", "\"", "", R"x([additem("c:\my(x)\p.exe /q","""","c:\my(x)\p.exe /q",0)])x"},
        {"prog.exe ", "t", "", R"x([additem("prog.exe ","t","prog.exe ",0)])x"},
    };
    char item[ItemCommandSize];
    for (const ItemCase& c : items) {
        ASSERT_TRUE(FormatAddItem(item, sizeof item, c.commandLine, c.title, c.icon)) << c.commandLine;
        EXPECT_STREQ(item, c.added) << c.commandLine;
    }
}
