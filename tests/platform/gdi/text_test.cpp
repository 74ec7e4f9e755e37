// Text: where TextOut and DrawText put their pixels, alignment, wrapping and prefixes.
#include "gdi_test_support.h"

#include <cstring>

using namespace gditest;

namespace {

constexpr Pixel kYellow = 0xFFFF00;

// A canvas with a 16-pixel Arial selected, black text on a yellow background.
struct TextCanvas : Canvas {
    TextCanvas(int width, int height, int mode = TRANSPARENT) : Canvas(width, height)
    {
        font = CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        oldFont = SelectObject(dc, font);
        SetBkMode(dc, mode);
        SetBkColor(dc, ColorFromPixel(kYellow));
        GetTextMetrics(dc, &tm);
    }
    ~TextCanvas()
    {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    SIZE Extent(const char* s) const
    {
        SIZE size;
        EXPECT_TRUE(GetTextExtentPoint(dc, s, static_cast<int>(std::strlen(s)), &size));
        return size;
    }
    HFONT font;
    HFONT oldFont;
    TEXTMETRIC tm;
};

} // namespace

TEST(TextOut, InkStaysInsideTheReportedExtent)
{
    TextCanvas c(200, 50);
    SIZE size = c.Extent("Hello");
    ASSERT_TRUE(TextOut(c.dc, 10, 10, "Hello", 5));
    RECT ink = InkBounds(*c.surface);
    ASSERT_TRUE(HasArea(ink));
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, 10 + size.cx);
    EXPECT_LE(ink.bottom, 10 + size.cy);
    // Dark pixels, not a faint haze: the letters are drawn in the text colour.
    bool black = false;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x)
            black |= c.surface->At(x, y) == 0;
    EXPECT_TRUE(black);
    EXPECT_EQ(GetTextExtent(c.dc, "Hello", 5),
        static_cast<DWORD>(MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy))));
    EXPECT_EQ(size.cy, 16);
}

TEST(TextOut, AlignmentPlacesTheOpaqueCell)
{
    struct Case {
        UINT align;
        int dx; // where the cell's left edge lies, in widths from x: 0, -1, -1/2
        int dy; // 0 top, 1 bottom, 2 baseline
    };
    const Case cases[] = {
        {TA_LEFT | TA_TOP, 0, 0},
        {TA_RIGHT | TA_TOP, 2, 0},
        {TA_CENTER | TA_TOP, 1, 0},
        {TA_LEFT | TA_BOTTOM, 0, 1},
        {TA_RIGHT | TA_BASELINE, 2, 2},
        {TA_CENTER | TA_BOTTOM, 1, 1},
    };
    for (const Case& k : cases) {
        TextCanvas c(200, 80, OPAQUE);
        SIZE size = c.Extent("Align");
        SetTextAlign(c.dc, k.align);
        ASSERT_TRUE(TextOut(c.dc, 100, 40, "Align", 5));
        int left = 100 - (k.dx == 2 ? size.cx : k.dx == 1 ? size.cx / 2 : 0);
        int top = 40 - (k.dy == 1 ? size.cy : k.dy == 2 ? c.tm.tmAscent : 0);
        EXPECT_EQ(InkBounds(*c.surface), (RECT{left, top, left + size.cx, top + size.cy})) << k.align;
        EXPECT_EQ(c.surface->At(left, top), kYellow) << k.align;
    }
}

TEST(TextOut, AnsiBytesDrawTheirOwnLetters)
{
    // Each byte must differ from its ASCII look-alike and from the missing-glyph box (0x81 has no letter).
    auto render = [](const char* s) {
        TextCanvas c(40, 20);
        TextOut(c.dc, 4, 2, s, 1);
        return *c.surface;
    };
    Surface missing = render("\x81");
    struct Case {
        const char* ansi;
        const char* lookalike;
    };
    const Case cases[] = {{"\x96", "-"}, {"\xF3", "o"}, {"\xE6", "a"}, {"\xC6", "A"}, {"\x80", "C"}};
    for (const Case& c : cases) {
        Surface drawn = render(c.ansi);
        EXPECT_NE(InkBounds(drawn), RECT{}) << int{static_cast<unsigned char>(c.ansi[0])};
        EXPECT_FALSE(drawn == render(c.lookalike)) << int{static_cast<unsigned char>(c.ansi[0])};
        EXPECT_FALSE(drawn == missing) << int{static_cast<unsigned char>(c.ansi[0])};
    }
    RECT dash = InkBounds(render("\x96"));
    RECT hyphen = InkBounds(render("-"));
    EXPECT_GT(dash.right - dash.left, hyphen.right - hyphen.left) << "the en dash is the longer";
}

TEST(DrawText, WordsWrapAtTheRectanglesWidth)
{
    TextCanvas c(300, 200);
    const char* text = "ab ab ab ab ab ab";
    int twoWords = c.Extent("ab ab").cx;
    ASSERT_LT(twoWords, c.Extent("ab ab ab").cx);

    RECT calc{10, 20, 10 + twoWords, 21};
    int height = DrawText(c.dc, text, -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 3 * c.tm.tmHeight);
    EXPECT_EQ(calc, (RECT{10, 20, 10 + twoWords, 20 + 3 * c.tm.tmHeight}));
    EXPECT_EQ(InkBounds(*c.surface), RECT{}) << "DT_CALCRECT draws nothing";

    RECT box{10, 20, 10 + twoWords, 200};
    EXPECT_EQ(DrawText(c.dc, text, -1, &box, DT_WORDBREAK), 3 * c.tm.tmHeight);
    for (int line = 0; line < 4; ++line) {
        Surface band(c.surface->Width(), c.tm.tmHeight);
        for (int y = 0; y < c.tm.tmHeight; ++y)
            for (int x = 0; x < band.Width(); ++x)
                band.Put(x, y, c.surface->At(x, 20 + line * c.tm.tmHeight + y));
        RECT ink = InkBounds(band);
        if (line < 3) {
            EXPECT_TRUE(HasArea(ink)) << line;
            EXPECT_GE(ink.left, 10) << line;
            EXPECT_LE(ink.right, 10 + twoWords) << line;
        } else {
            EXPECT_FALSE(HasArea(ink)) << "nothing below the third line";
        }
    }
}

TEST(DrawText, LineBreaksPrefixesAndTabsMeasureAsThePlatformDoes)
{
    TextCanvas c(10, 10);
    const int h = c.tm.tmHeight;
    struct Case {
        const char* text;
        UINT format;
        const char* sameWidthAs; // measured with GetTextExtent
        int lines;
    };
    const Case cases[] = {
        {"one\r\ntwo\nthree\rfour", 0, "three", 4},
        {"one\r\n\r\nthree", 0, "three", 3},
        {"one\r\ntwo", DT_SINGLELINE | DT_NOPREFIX, nullptr, 1},
        {"&File", 0, "File", 1},
        {"A&&B", 0, "A&B", 1},
        {"&File", DT_NOPREFIX, "&File", 1},
        {"Save &As", DT_SINGLELINE, "Save As", 1},
    };
    for (const Case& k : cases) {
        RECT r{0, 0, 500, 0};
        EXPECT_EQ(DrawText(c.dc, k.text, -1, &r, k.format | DT_CALCRECT), k.lines * h) << k.text;
        if (k.sameWidthAs) {
            EXPECT_EQ(r.right, c.Extent(k.sameWidthAs).cx) << k.text;
        }
    }
    RECT tabbed{0, 0, 500, 0};
    DrawText(c.dc, "a\tb", -1, &tabbed, DT_EXPANDTABS | DT_CALCRECT);
    EXPECT_EQ(tabbed.right, 8 * c.tm.tmAveCharWidth + c.Extent("b").cx);
}

TEST(DrawText, APrefixUnderlinesItsLetter)
{
    TextCanvas plain(80, 30), marked(80, 30);
    RECT r{2, 2, 80, 30};
    DrawText(plain.dc, "File", -1, &r, 0);
    DrawText(marked.dc, "&File", -1, &r, 0);
    // The underline lies below the baseline, under the first letter only.
    int below = 2 + plain.tm.tmAscent;
    bool underlined = false, elsewhere = false;
    int fWidth = plain.Extent("F").cx;
    for (int y = below; y < 2 + plain.tm.tmHeight; ++y)
        for (int x = 0; x < 80; ++x)
            if (marked.surface->At(x, y) != plain.surface->At(x, y))
                (x >= 2 && x < 2 + fWidth ? underlined : elsewhere) = true;
    EXPECT_TRUE(underlined);
    EXPECT_FALSE(elsewhere);
}

TEST(DrawText, AlignsTheTextCellInItsRectangle)
{
    struct Case {
        UINT format;
        int xPlace; // 0 left, 1 centre, 2 right
        int yPlace; // 0 top, 1 centre, 2 bottom
    };
    const Case cases[] = {
        {DT_SINGLELINE, 0, 0},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 1, 1},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 2, 2},
        {DT_CENTER, 1, 0},
    };
    for (const Case& k : cases) {
        TextCanvas c(200, 100, OPAQUE);
        RECT r{20, 10, 181, 91};
        SIZE size = c.Extent("Centre");
        int height = DrawText(c.dc, "Centre", -1, &r, k.format);
        int left = 20 + (k.xPlace == 0 ? 0 : k.xPlace == 1 ? (161 - size.cx) / 2 : 161 - size.cx);
        int top = 10 + (k.yPlace == 0 ? 0 : k.yPlace == 1 ? (81 - size.cy) / 2 : 81 - size.cy);
        EXPECT_EQ(InkBounds(*c.surface), (RECT{left, top, left + size.cx, top + size.cy})) << k.format;
        EXPECT_EQ(height, top - 10 + size.cy) << k.format;
    }
}

TEST(DrawText, ClipsToItsRectangleUnlessToldNotTo)
{
    for (UINT noclip : {UINT{0}, DT_NOCLIP}) {
        TextCanvas c(200, 40);
        RECT r{10, 5, 30, 35};
        DrawText(c.dc, "Wide words overflow", -1, &r, DT_SINGLELINE | noclip);
        RECT ink = InkBounds(*c.surface);
        if (noclip) {
            EXPECT_GT(ink.right, 30);
        } else {
            EXPECT_LE(ink.right, 30);
        }
    }
}
