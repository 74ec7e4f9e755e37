// The dialog-template reader: the compiled fixture read back field by field,
// and truncated or lying templates refused without reading past their end.
#include "user/dialog_template.h"

#include "fixture_resources.h"
#include "user/styles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace w16;

namespace {

// Checks a dialog-template parser against two kinds of input: templates the resource compiler
// built into the test program, and byte strings put together by hand. Compiled bytes are fetched
// by name, parsed and compared with the values expected from the script. Damaged input goes
// through ParseExactly, which gives the parser a heap block with no spare byte behind it, so a
// wrong length check can show as a memory error as well as a wrong result. Hand-made templates
// come from chained calls on Bytes, whose order must follow the order of fields in a 16-bit dialog
// template.
constexpr DWORD ChildVisible = WS_CHILD | WS_VISIBLE;
constexpr std::size_t CountOffset = 4; // after the style DWORD

std::vector<BYTE> CompiledDialog(LPCSTR name)
{
    // A resource that cannot be locked comes back as an empty vector, not as an error, so callers
    // notice it when the parse fails.
    return ResourceBytes(FixtureInstance(), name, RT_DIALOG);
}

// A copy in a heap block of exactly `size` bytes, so that AddressSanitizer
// catches any read past it.
std::optional<DialogTemplate> ParseExactly(const std::vector<BYTE>& bytes, std::size_t size)
{
    auto block = std::make_unique<BYTE[]>(size);
    // The data() of an empty vector may be null, which memcpy must not be given even for zero
    // bytes. The block itself is non-null at length 0, so that case tests the length and not a
    // null pointer.
    if (size)
        std::memcpy(block.get(), bytes.data(), size);
    return ParseDialogTemplate(block.get(), size);
}

// Little-endian pieces for hand-made templates.
struct Bytes {
    std::vector<BYTE> v;
    // Returning the object lets calls chain on a temporary. The `.v` that ends a chain is copied
    // into its destination before the temporary is destroyed.
    Bytes& B(BYTE b)
    {
        v.push_back(b);
        return *this;
    }
    Bytes& W(WORD w) { return B(LOBYTE(w)).B(HIBYTE(w)); }
    // The low word goes first, and W puts the low byte first: D(0x12345678) appends 78 56 34 12.
    Bytes& D(DWORD d) { return W(LOWORD(d)).W(HIWORD(d)); }
    Bytes& S(const char* s)
    {
        // The 1 takes in the terminating NUL, so S("") still appends one zero byte, which is how
        // an empty string is stored.
        v.insert(v.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
    // Header of a dialog with no menu, class or caption.
    Bytes& Header(DWORD style, BYTE count) { return D(style).B(count).W(1).W(2).W(3).W(4).B(0).B(0).B(0); }
    // Position, size, id and style, 14 bytes in all. The caller must still add the class, the text
    // and the count of extra bytes.
    Bytes& ItemStart() { return W(1).W(2).W(3).W(4).W(5).D(ChildVisible); }
};

} // namespace

TEST(DialogTemplate, ReadsBackEveryFieldTheCompilerWrote)
{
    const std::vector<BYTE> bytes = CompiledDialog("About");
    const std::optional<DialogTemplate> t = ParseDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{69, 55, 284, 188}));
    EXPECT_EQ(t->menuName, "#3");
    EXPECT_EQ(t->className, "BorDlg");
    // The literal is split after \xC6 because a hex escape takes in every hex digit that follows
    // it, and the f of "fterra" is one.
    EXPECT_EQ(t->caption,
        "About M\xF3rr\xEDgan \x96 \xC6"
        "fterra");
    EXPECT_TRUE(t->hasFont);
    EXPECT_EQ(t->pointSize, 8);
    EXPECT_EQ(t->faceName, "Helv");

    // In the order of the template's items. The EDIT row has negative coordinates, which would
    // come back as large positive numbers if the words were read unsigned, and it lacks
    // WS_VISIBLE. The "#7" row is a text stored as an ordinal.
    const struct {
        WORD id;
        const char* className;
        DWORD style;
        int x, y, cx, cy;
        const char* text;
    } expected[] = {
        {101, "STATIC", SS_CENTER | ChildVisible, 8, 8, 268, 8, "Line one\r\nline two"},
        {1, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | ChildVisible, 292, 188, 28, 12, "OK"},
        {0xFFFF, "STATIC", SS_BLACKFRAME | ChildVisible, 8, 41, 268, 56, ""},
        {201, "BorBtn", WS_TABSTOP | ChildVisible, 10, 10, 32, 20, "\x80 5 \"quoted\" \\"},
        {202, "EDIT", ES_LOWERCASE | WS_BORDER | WS_CHILD, -4, -2, 40, 12, ""},
        {203, "STATIC", SS_ICON | ChildVisible, 4, 4, 0, 0, "#7"},
        {204, "BUTTON", BS_CHECKBOX | 0x100 | ChildVisible, 1, 2, 3, 4, "Tick"},
    };
    // Stops the test on a mismatch, since the loop below indexes t->items by the length of the
    // expected table.
    ASSERT_EQ(t->items.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const DialogItemTemplate& item = t->items[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(item.id, e.id);
        EXPECT_EQ(item.className, e.className);
        EXPECT_EQ(item.style, e.style);
        EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}), (std::vector<int>{e.x, e.y, e.cx, e.cy}));
        EXPECT_EQ(item.text, e.text);
        EXPECT_TRUE(item.extra.empty());
    }
}

TEST(DialogTemplate, ReadsTheLeastADialogMayHold)
{
    const std::vector<BYTE> bytes = CompiledDialog(MAKEINTRESOURCE(7));
    const std::optional<DialogTemplate> t = ParseDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->style, WS_POPUP);
    EXPECT_FALSE(t->hasFont);
    EXPECT_EQ(t->menuName, "");
    EXPECT_EQ(t->className, "");
    EXPECT_EQ(t->caption, "");
    EXPECT_TRUE(t->items.empty());
}

TEST(DialogTemplate, EveryTruncationIsRefused)
{
    for (LPCSTR name : {"About", MAKEINTRESOURCE(7)}) {
        const std::vector<BYTE> bytes = CompiledDialog(name);
        // Without this, a resource that failed to load would pass: the loop below would have no
        // sizes to try.
        ASSERT_TRUE(ParseExactly(bytes, bytes.size()));
        for (std::size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE(ParseExactly(bytes, size)) << "cut to " << size << " of " << bytes.size();
    }
}

TEST(DialogTemplate, ItemCountsThatTheBytesCannotHoldAreRefused)
{
    std::vector<BYTE> bytes = CompiledDialog("About");
    const BYTE count = bytes[CountOffset];
    ASSERT_EQ(count, 7);
    // The smallest lie, 8, asks for one item more than the seven present, so the parser has to
    // notice the end exactly where the real items stop.
    for (BYTE lie : {BYTE{8}, BYTE{9}, BYTE{255}}) {
        bytes[CountOffset] = lie;
        EXPECT_FALSE(ParseExactly(bytes, bytes.size())) << int{lie};
    }
    // Claiming fewer reads fewer; what follows is left alone.
    bytes[CountOffset] = 2;
    const std::optional<DialogTemplate> fewer = ParseExactly(bytes, bytes.size());
    ASSERT_TRUE(fewer);
    EXPECT_EQ(fewer->items.size(), 2u);
}

TEST(DialogTemplate, MalformedPiecesAreRefused)
{
    // Each case is meant to break at one place. For "extra bytes that are not there" the count
    // says 3 and two bytes follow; for "text ordinal cut short" the 0xFF marker is followed by one
    // byte of a two-byte number.
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"class byte past the predefined ones", Bytes().Header(0, 1).ItemStart().B(0x86).S("").B(0).v},
        {"empty class name", Bytes().Header(0, 1).ItemStart().B(0).S("").B(0).v},
        {"unterminated class name", Bytes().Header(0, 1).ItemStart().B('A').B('b').v},
        {"unterminated text", Bytes().Header(0, 1).ItemStart().B(0x80).B('O').B('K').v},
        {"text ordinal cut short", Bytes().Header(0, 1).ItemStart().B(0x80).B(0xFF).B(7).v},
        {"extra bytes that are not there", Bytes().Header(0, 1).ItemStart().B(0x80).S("").B(3).B(1).B(2).v},
        {"font flag without a font", Bytes().Header(DS_SETFONT, 0).v},
        {"font face unterminated", Bytes().Header(DS_SETFONT, 0).W(8).B('H').v},
        {"menu ordinal cut short", Bytes().D(0).B(0).W(1).W(2).W(3).W(4).B(0xFF).B(1).v},
        {"caption unterminated", Bytes().D(0).B(0).W(1).W(2).W(3).W(4).B(0).B(0).B('x').v},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ParseExactly(c.bytes, c.bytes.size())) << c.what;

    // The same pieces made whole are read.
    const std::vector<BYTE> good = Bytes().Header(0, 1).ItemStart().B(0x80).B(0xFF).W(7).B(2).B(0xAB).B(0xCD).v;
    const std::optional<DialogTemplate> t = ParseExactly(good, good.size());
    ASSERT_TRUE(t);
    ASSERT_EQ(t->items.size(), 1u);
    EXPECT_EQ(t->items[0].text, "#7");
    EXPECT_EQ(t->items[0].extra, (std::vector<BYTE>{0xAB, 0xCD}));
    EXPECT_FALSE(ParseDialogTemplate(nullptr, 10));
}
