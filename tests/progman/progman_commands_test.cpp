// The Program Manager command language: what parses to which commands, and
// each thing that refuses a whole execute string.
#include "progman/core/progman_commands.h"

#include <gtest/gtest.h>

using namespace progman;
using V = ProgmanVerb;

namespace {

// One row of the parsing table: a command string and the exact commands it must give, in order.
// The table keeps an argument given empty, {""}, apart from no argument at all, {}.
struct GoodCase {
    // A C string ends at its first NUL, so an input with a NUL inside cannot stand here; BadCase
    // holds a std::string for that reason.
    const char* text;
    std::vector<ProgmanCommand> commands;
};

// Every row is also written back and measured against its own text, so a row sets an upper bound
// on the written form. The empty string must come back empty, and [CreateGroup(Keldowan)], at 23
// characters, leaves no room for quotes that are not needed.
const GoodCase kGood[] = {
    {"", {}},
    {"  \t ", {}},
    {"[CreateGroup(Keldowan)]", {{V::CreateGroup, {"Keldowan"}}}},
    {"[deletegroup(Keldowan)][creategroup(Keldowan)]",
        {{V::DeleteGroup, {"Keldowan"}}, {V::CreateGroup, {"Keldowan"}}}},
    {R"([additem(c:\keldowan\keldowan.exe,"Keldowan Almanac",c:\keldowan\keldowan.exe,0)])",
        {{V::AddItem, {R"(c:\keldowan\keldowan.exe)", "Keldowan Almanac", R"(c:\keldowan\keldowan.exe)", "0"}}}},
    {"[exitprogman(1)]", {{V::ExitProgman, {"1"}}}},
    {"[EXITPROGMAN(0)]", {{V::ExitProgman, {"0"}}}},
    // Blanks between brackets, around names and arguments; inner blanks stay.
    {"  [ CreateGroup ( My Programs , x.grp ) ]  [ShowGroup(My Programs,1)] ",
        {{V::CreateGroup, {"My Programs", "x.grp"}}, {V::ShowGroup, {"My Programs", "1"}}}},
    // Quotes carry commas, brackets, parentheses and blanks; "" is one quote.
    {R"([CreateGroup("a,b [c] (d)  ")])", {{V::CreateGroup, {"a,b [c] (d)  "}}}},
    {R"([CreateGroup("say ""hi""")])", {{V::CreateGroup, {"say \"hi\""}}}},
    {R"([CreateGroup(  "x"  )])", {{V::CreateGroup, {"x"}}}},
    // No arguments, written both ways; one argument given empty.
    {"[Reload][Reload()][Reload( )]", {{V::Reload, {}}, {V::Reload, {}}, {V::Reload, {}}}},
    {R"([Reload("")])", {{V::Reload, {""}}}},
    // Empty arguments are given but empty; an optional number may be left empty.
    {"[AddItem(prog.exe,,,,,,c:\\work)]", {{V::AddItem, {"prog.exe", "", "", "", "", "", "c:\\work"}}}},
    {"[AddItem(p,t,i,-3,-10,+20,w,0,1)]", {{V::AddItem, {"p", "t", "i", "-3", "-10", "+20", "w", "0", "1"}}}},
    {"[DeleteItem(Read Me)][ReplaceItem(Keldowan Almanac)]",
        {{V::DeleteItem, {"Read Me"}}, {V::ReplaceItem, {"Keldowan Almanac"}}}},
};

// Checks parsing and formatting together: text to commands, commands to text, and that text to
// commands again.
TEST(ProgmanCommands, ParsesToTheGivenCommands)
{
    // A refused row ends the test through ASSERT, since its commands mean nothing; a mere mismatch
    // goes on to the next row.
    for (const GoodCase& c : kGood) {
        ProgmanParse parsed = ParseProgmanCommands(c.text);
        ASSERT_TRUE(parsed.ok) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.commands, c.commands) << c.text;
        // Written back, the commands read the same and take no more room.
        std::string again = FormatProgmanCommands(parsed.commands);
        ProgmanParse reparsed = ParseProgmanCommands(again);
        ASSERT_TRUE(reparsed.ok) << again << ": " << reparsed.error;
        // Compared with the row's own commands rather than the first parse, so an error shared by
        // both directions still shows.
        EXPECT_EQ(reparsed.commands, c.commands) << again;
        EXPECT_LE(again.size(), std::string_view(c.text).size()) << again;
    }
}

// One refused input. The text is a std::string so that it can be built from the limits and can
// hold a NUL.
struct BadCase {
    std::string text;
    const char* reason; // a part of the reason given
};

// The row with a NUL passes its length, 18, because the literal alone would stop after
// "[CreateGroup(a". The last row is a valid [Reload] followed by blanks, which are allowed after a
// command, so only its length, eight over kMaxCommandString, can refuse it. The two rows of
// kMaxArgument + 1 letters try the limit both unquoted and quoted.
const BadCase kBad[] = {
    {"[Frobnicate(x)]", "unknown command"},
    {"[]", "empty command name"},
    {"[()]", "empty command name"},
    {"[ 1CreateGroup(x)]", "bad command name"},
    {"[CreateGroup x]", "text after the command name"},
    {"CreateGroup(x)", "outside brackets"},
    {"[CreateGroup(x)] junk", "outside brackets"},
    {"[CreateGroup(x)", "unterminated bracket"},
    {"[CreateGroup(x]", "unterminated parenthesis"},
    {"[CreateGroup(x", "unterminated parenthesis"},
    {"[CreateGroup(\"x)]", "unterminated quote"},
    {"[CreateGroup(\"x\"y)]", "text after a quoted argument"},
    {"[CreateGroup(a\"b)]", "unquoted"},
    {"[CreateGroup(a(b))]", "unquoted"},
    {"[CreateGroup([x])]", "bracket inside"},
    {"[CreateGroup(x)[", "bracket inside"},
    {"[CreateGroup(x) [DeleteGroup(y)]", "bracket inside"},
    {"[CreateGroup(a\nb)]", "control character"},
    {std::string("[CreateGroup(a\0b)]", 18), "control character"},
    {"[CreateGroup]", "wrong number of arguments"},
    {"[CreateGroup(a,b,c)]", "wrong number of arguments"},
    {"[DeleteGroup()]", "wrong number of arguments"},
    {"[ShowGroup(x)]", "wrong number of arguments"},
    {"[ShowGroup(x,9)]", "out of range"},
    {"[ShowGroup(x,0)]", "out of range"},
    {"[ShowGroup(x,one)]", "not a number"},
    {"[ShowGroup(x,)]", "not a number"},
    {"[ExitProgman(yes)]", "not a number"},
    {"[ExitProgman(0x1)]", "not a number"},
    {"[ExitProgman(1234567890)]", "not a number"},
    {"[AddItem(p,t,i,zero)]", "not a number"},
    {"[AddItem(p,t,i,0,10)]", "both coordinates"},
    {"[AddItem(p,t,i,0,1,2,w,0,1,extra)]", "wrong number of arguments"},
    {"[Reload(a,b)]", "wrong number of arguments"},
    // A good command before a bad one is refused with it.
    {"[CreateGroup(x)][Frobnicate]", "unknown command"},
    {"[CreateGroup(" + std::string(kMaxArgument + 1, 'a') + ")]", "argument too long"},
    {"[CreateGroup(\"" + std::string(kMaxArgument + 1, 'a') + "\")]", "argument too long"},
    {"[Reload]" + std::string(kMaxCommandString, ' '), "too long"},
};

// A refusal must leave no commands behind, so that a caller cannot run the good half of a bad
// string. The reason is matched as a substring, which leaves the rest of its wording free.
TEST(ProgmanCommands, RefusesTheWholeStringWithAReason)
{
    for (const BadCase& c : kBad) {
        ProgmanParse parsed = ParseProgmanCommands(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_TRUE(parsed.commands.empty()) << c.text;
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.text << ": " << parsed.error;
    }
}

// The accepting side of the limit: kMaxArgument characters pass here, while kBad has one more
// refused.
TEST(ProgmanCommands, TakesArgumentsUpToTheLimits)
{
    std::string longest(kMaxArgument, 'a');
    ProgmanParse parsed = ParseProgmanCommands("[CreateGroup(\"" + longest + "\")]");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.commands[0].args[0], longest);
    // A doubled quote counts once towards the limit.
    std::string quotes;
    // Adds two characters a turn, so the text between the outer quotes is twice kMaxArgument long
    // and reads as kMaxArgument quotes. With a limit of 3, six marks would read as three.
    for (std::size_t i = 0; i < kMaxArgument; ++i)
        quotes += "\"\"";
    parsed = ParseProgmanCommands("[CreateGroup(\"" + quotes + "\")]");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.commands[0].args[0], std::string(kMaxArgument, '"'));
}

// Arguments are looked up by index, counted from 0, and an index past the end is a normal question
// with an answer, not an error.
TEST(ProgmanCommands, NumbersReadAsGivenOrAbsent)
{
    // The five commas make six arguments, 0 to 5: p, t, empty, -3, empty, empty. Indexes 7 and 8
    // below therefore lie past the end.
    ProgmanParse parsed = ParseProgmanCommands("[AddItem(p,t,,-3,,)]");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const ProgmanCommand& add = parsed.commands[0];
    EXPECT_EQ(NumberArgument(add, 3), -3);
    EXPECT_EQ(NumberArgument(add, 4), std::nullopt); // given empty
    EXPECT_EQ(NumberArgument(add, 7), std::nullopt); // absent
    EXPECT_EQ(TextArgument(add, 8), "");
}

} // namespace
