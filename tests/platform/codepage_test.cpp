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

TEST(CodePage, OnlyTheShortestFormOfAScalarValueIsUtf8)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\x7F", true},
        {"\xC2\x80", true},          // U+0080, the first two-byte value
        {"\xDF\xBF", true},          // U+07FF
        {"\xE0\xA0\x80", true},      // U+0800, the first three-byte value
        {"\xED\x9F\xBF", true},      // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},      // U+E000, just above them
        {"\xEF\xBF\xBF", true},      // U+FFFF
        {"\xF0\x90\x80\x80", true},  // U+10000, the first four-byte value
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last
        {"\xC0\x80", false},         // overlong NUL
        {"\xC1\xBF", false},         // overlong U+007F
        {"\xE0\x80\x80", false},     // overlong in three bytes
        {"\xE0\x9F\xBF", false},     // overlong U+07FF
        {"\xF0\x80\x80\x80", false}, // overlong in four bytes
        {"\xF0\x8F\xBF\xBF", false}, // overlong U+FFFF
        {"\xED\xA0\x80", false},     // the first surrogate
        {"\xED\xBF\xBF", false},     // the last
        {"\xF4\x90\x80\x80", false}, // U+110000, past the last plane
        {"\xF5\x80\x80\x80", false}, // leads that could only open such values
        {"\xF7\xBF\xBF\xBF", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\xFE", false},
        {"\xFF", false},
        {"\x80", false},  // a continuation with no lead
        {"a\xC3", false}, // cut short
        {"\xE2\x82", false},
        {"\xE2\x28\xA1", false}, // a lead followed by a non-continuation
        {"\xC3\xA9t\xC3\xA9", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
        // Conversion agrees with the check on everything the code page can carry.
        if (!c.valid) {
            EXPECT_FALSE(Utf8ToAnsi(c.text).ok) << testing::PrintToString(std::string(c.text));
        }
    }
    EXPECT_TRUE(IsValidUtf8(std::string_view("a\0b", 3)));
    char32_t ch = 0;
    EXPECT_EQ(DecodeUtf8("\xF4\x8F\xBF\xBF", 0, ch), 4u);
    EXPECT_EQ(ch, 0x10FFFFu);
    EXPECT_EQ(DecodeUtf8("x", 1, ch), 0u); // past the end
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
