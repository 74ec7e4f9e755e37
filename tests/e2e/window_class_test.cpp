// The window class a program's windows carry on the desktop, and the bytes of
// the X properties that name a window and its program, without a server.
#include "backend/backend.h"
#include "backend/x11/x11_properties.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>

using namespace std::string_literals;
using namespace w16;

TEST(WindowClass, IsTheProgramsFileNameWithItsFirstLetterCapitalised)
{
    struct Case {
        const char* argv0;
        const char* instance;
        const char* name;
    };
    const Case cases[] = {
        {"keldowan", "keldowan", "Keldowan"},
        {"/usr/bin/keldowan", "keldowan", "Keldowan"},
        {"./quillix", "quillix", "Quillix"},
        {"build/progman/ui/progman", "progman", "Progman"},
        {"/usr/bin/volmirex", "volmirex", "Volmirex"},
        // A prepared viewer copy is a program of its own, and a digit has no capital.
        {"./02-green", "02-green", "02-green"},
        {"/home/me/show/ZZ-Top", "ZZ-Top", "ZZ-Top"},
        // A letter beyond ASCII is left as it is rather than cut in half.
        {"/opt/\xC3\xB6lbild", "\xC3\xB6lbild", "\xC3\xB6lbild"},
    };
    for (const Case& c : cases) {
        WindowClass windowClass = WindowClassForProgram(c.argv0);
        EXPECT_EQ(windowClass.instance, c.instance) << c.argv0;
        EXPECT_EQ(windowClass.name, c.name) << c.argv0;
    }
}

TEST(WindowClass, OfAProgramStartedWithoutANameIsTheFileItRuns)
{
    // This test's own file: its name does not depend on how the test was started.
    WindowClass windowClass = WindowClassForProgram("");
    EXPECT_EQ(windowClass.instance, "window_class_tests");
    EXPECT_EQ(windowClass.name, "Window_class_tests");
    EXPECT_EQ(WindowClassForProgram("/some/directory/").instance, "window_class_tests");
}

TEST(WindowClass, TheProgramsIsItsProcessNameUntilItGivesOne)
{
    EXPECT_EQ(ProgramWindowClass().instance, program_invocation_short_name);
    SetProgramWindowClass(WindowClassForProgram("/usr/bin/quillix"));
    EXPECT_EQ(ProgramWindowClass().instance, "quillix");
    EXPECT_EQ(ProgramWindowClass().name, "Quillix");
}

TEST(X11ProgramProperties, ClassIsTwoStringsEachEndedByANul)
{
    X11ProgramProperties properties = MakeX11ProgramProperties({"keldowan", "Keldowan"}, 4242, "almanac-host");
    EXPECT_EQ(properties.wmClass, "keldowan\0Keldowan\0"s);
    ASSERT_TRUE(properties.clientMachine);
    EXPECT_EQ(*properties.clientMachine, "almanac-host");
    EXPECT_EQ(properties.pid, 4242u);
}

TEST(X11ProgramProperties, NoHostNameMeansNoPidEither)
{
    X11ProgramProperties properties = MakeX11ProgramProperties({"02-green", "02-green"}, 4242, "");
    EXPECT_EQ(properties.wmClass,
        "02-green\0"
        "02-green\0"s);
    EXPECT_FALSE(properties.clientMachine);
    EXPECT_EQ(properties.pid, 0u);
}

TEST(X11ProgramProperties, HostNameIsTheMachines)
{
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(X11HostName(), name);
}

TEST(X11TitleProperties, CaptionsInUtf8AndLatin1WhereTheyFit)
{
    struct Case {
        const char* name;
        std::string ansi;
        std::string utf8;
        bool latin1;
    };
    const Case cases[] = {
        {"plain", "The Keldowan", "The Keldowan", true},
        {"a Latin-1 letter", "Caf\xE9", "Caf\xC3\xA9", true},
        {"the euro sign of 0x80", "5 \x80", "5 \xE2\x82\xAC", false},
        {"an en dash and curly quotes", "\x93Gr\xFCn\x94 \x96 Sun",
            "\xE2\x80\x9CGr\xC3\xBCn\xE2\x80\x9D \xE2\x80\x93 Sun", false},
        {"a tab", "a\tb", "a\tb", true},
        {"another control",
            "a\x01"
            "b",
            "a\x01"
            "b",
            false},
        {"a menu's empty caption", "", "", true},
    };
    for (const Case& c : cases) {
        X11TitleProperties title = MakeX11TitleProperties(c.ansi);
        EXPECT_EQ(title.netWmName, c.utf8) << c.name;
        EXPECT_EQ(title.wmNameIsLatin1, c.latin1) << c.name;
        // Latin-1 is Windows-1252's bytes where the caption fits it, and UTF-8 where not.
        EXPECT_EQ(title.wmName, c.latin1 ? c.ansi : c.utf8) << c.name;
    }
}
