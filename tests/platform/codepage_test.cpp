// Windows-1252 text to and from UTF-8.
#include "kernel/codepage.h"

#include <gtest/gtest.h>

using namespace w16;

TEST(CodePage, AnsiBytesBecomeTheirUnicodeCharacters)
{
    struct Case {
        unsigned char byte;
        char32_t ch;
    };
    const Case cases[] = {
        {'A', U'A'},
        {0x96, U'\u2013'},
        {0x80, U'\u20AC'},
        {0xF3, U'\u00F3'},
        {0xE6, U'\u00E6'},
        {0x9F, U'\u0178'},
        {0x81, U'\u0081'},
        {0xA0, U'\u00A0'},
        {0xFF, U'\u00FF'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToUnicode(c.byte), c.ch) << int{c.byte};
        EXPECT_EQ(UnicodeToAnsi(c.ch), c.byte) << int{c.byte};
    }
    EXPECT_EQ(AnsiToUtf8("M\xF3rr\xEDgan \x96 \xC6"), "M\u00F3rr\u00EDgan \u2013 \u00C6");
}

TEST(CodePage, Utf8ToAnsiRefusesWhatItCannotCarry)
{
    AnsiConversion good = Utf8ToAnsi("\u00C6fterra Geola \u2013 \u20AC5");
    ASSERT_TRUE(good.ok);
    EXPECT_EQ(good.text,
        "\xC6"
        "fterra Geola \x96 \x80"
        "5");

    struct Case {
        const char* utf8;
        std::size_t badOffset;
    };
    const Case bad[] = {
        {"ab\u0101c", 2},       // a letter Windows-1252 lacks
        {"x\xC3", 1},           // cut short
        {"\xC0\xAF", 0},        // overlong slash
        {"ok \xED\xA0\x80", 3}, // a surrogate
        {"\xFF", 0},
    };
    for (const Case& c : bad) {
        AnsiConversion r = Utf8ToAnsi(c.utf8);
        EXPECT_FALSE(r.ok) << c.utf8;
        EXPECT_EQ(r.badOffset, c.badOffset) << c.utf8;
    }
}

TEST(CodePage, CaseFoldsTheCodePagesLetterPairs)
{
    struct Case {
        unsigned char byte;
        unsigned char folded;
    };
    const Case cases[] = {
        {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'@', '@'}, {'[', '['}, {0xC0, 0xE0}, {0xC9, 0xE9}, {0xDE, 0xFE}, // À, É, Þ
        {0xD7, 0xD7}, {0xF7, 0xF7},                             // × and ÷ are no letters
        {0xDF, 0xDF}, {0xFF, 0xFF},                             // ß has no capital; ÿ is already small
        {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}, // Š, Œ, Ž, Ÿ
        {0x9A, 0x9A}, {0x80, 0x80}, {0xB5, 0xB5},               // š, €, µ
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldCase(c.byte), c.folded) << int{c.byte};
    EXPECT_TRUE(SameTextIgnoringCase("\xC9T\xC9.TXT", "\xE9t\xE9.txt"));
    EXPECT_FALSE(SameTextIgnoringCase("ETE.TXT", "\xE9t\xE9.txt"));
    EXPECT_FALSE(SameTextIgnoringCase("abc", "ab"));
    EXPECT_LT(CompareTextIgnoringCase("ab", "ABC"), 0);
    EXPECT_GT(CompareTextIgnoringCase("\xC9", "z"), 0);
    EXPECT_EQ(CompareTextIgnoringCase("\x8C"
                                      "UVRE",
                  "\x9C"
                  "uvre"),
        0);
}
