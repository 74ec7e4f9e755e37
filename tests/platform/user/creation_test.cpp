// Window creation: what WM_NCCREATE and WM_CREATE carry, the calls CreateWindow
// refuses, class names compared case-blind in the code page, and WM_MOVE.
#include "fixture.h"

namespace w16 {
namespace {

// What a procedure of the "Made" class is told to do at creation, through its creation parameter.
enum class Answer { Accept, RefuseNcCreate, RefuseCreate };

// One creation message with its own copy of the CREATESTRUCT, so the numbers and handles can be
// checked after CreateWindow has returned. The copy is shallow: lpszName and lpszClass still point
// at the caller's strings, which are literals here.
struct Seen {
    UINT message;
    CREATESTRUCT create;
};
// Filled by MadeProc for each window of the "Made" class, parents included, so a test clears it
// again after making its parent.
std::vector<Seen> Created;

// Records the two creation messages and refuses the one its creation parameter names. The refusals
// differ: WM_NCCREATE is refused with 0, WM_CREATE with -1.
LRESULT MadeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE || message == WM_CREATE) {
        const auto* create = LParamAs<const CREATESTRUCT>(lParam);
        if (!create)
            return message == WM_CREATE ? -1 : 0;
        // Recorded before the answer is looked at, so a refused message still counts:
        // RefuseNcCreate leaves one entry, RefuseCreate two.
        Created.push_back({message, *create});
        // This is the last argument of CreateWindow. A null one means no special answer, and the
        // window is created normally.
        const auto* answer = static_cast<const Answer*>(create->lpCreateParams);
        if (answer && *answer == Answer::RefuseNcCreate && message == WM_NCCREATE)
            return 0;
        if (answer && *answer == Answer::RefuseCreate && message == WM_CREATE)
            return -1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class Creation : public ::testing::Test {
protected:
    void SetUp() override
    {
        Created.clear();
        // The class is registered once for the whole process, because a second RegisterClass of
        // the same name would be refused. Later tests reuse the stored result.
        static bool registered = [] {
            WNDCLASS wc;
            wc.lpfnWndProc = MadeProc;
            wc.lpszClassName = "Made";
            return RegisterClass(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
    }
    TestDriver driver;
};

TEST_F(Creation, TheProcedureReadsItsCreationParameterAndArguments)
{
    HWND parent =
        CreateWindow("Made", "Parent", WS_OVERLAPPED, 10, 20, 200, 100, nullptr, nullptr, HINSTANCE{}, nullptr);
    ASSERT_TRUE(parent);
    // Drops the parent's own two messages, so entries 0 and 1 below belong to the child.
    Created.clear();
    Answer accept = Answer::Accept;
    HINSTANCE instance = TestInstance();
    HWND child = CreateWindow("made", "Child", WS_CHILD | WS_VISIBLE | WS_BORDER, 3, 4, 50, 60, parent, HMENU{42},
        instance, &accept);
    ASSERT_TRUE(child);
    // Must stop the test on failure, as the next lines index both entries.
    ASSERT_EQ(Created.size(), 2u);
    EXPECT_EQ(Created[0].message, WM_NCCREATE);
    EXPECT_EQ(Created[1].message, WM_CREATE);
    for (const Seen& seen : Created) {
        const CREATESTRUCT& c = seen.create;
        EXPECT_EQ(c.lpCreateParams, &accept);
        EXPECT_EQ(c.hInstance, instance);
        EXPECT_EQ(c.hMenu, HMENU{42});
        EXPECT_EQ(c.hwndParent, parent);
        // RECT serves only as four comparable numbers here: position 3, 4 and size 50, 60, not a
        // right and bottom edge.
        EXPECT_EQ((RECT{c.x, c.y, c.cx, c.cy}), (RECT{3, 4, 50, 60}));
        EXPECT_EQ(c.style, WS_CHILD | WS_VISIBLE | WS_BORDER);
        EXPECT_STREQ(c.lpszName, "Child");
        EXPECT_STREQ(c.lpszClass, "made"); // as the caller spelt it
    }
    DestroyWindow(parent);
}

TEST_F(Creation, RefusedCallsLeaveNoWindowBehind)
{
    HWND parent = CreateWindow("Made", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, HINSTANCE{}, nullptr);
    HWND gone = CreateWindow("Made", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, HINSTANCE{}, nullptr);
    // The variable keeps the old handle value, which gives the table a parent that once existed.
    DestroyWindow(gone);
    Answer refuseNc = Answer::RefuseNcCreate, refuseCreate = Answer::RefuseCreate;
    struct Case {
        const char* name;
        const char* className;
        DWORD style;
        HWND parent;
        const void* param;
        // 0 means refused before the procedure was called, 1 that WM_NCCREATE was the last
        // message, 2 that WM_CREATE was reached too.
        std::size_t creationMessages; // how far the creation got
    };
    const Case cases[] = {
        {"an unknown class", "NoSuchClass", WS_OVERLAPPED, HWND{}, nullptr, 0},
        {"no class name", nullptr, WS_OVERLAPPED, HWND{}, nullptr, 0},
        {"an empty class name", "", WS_OVERLAPPED, HWND{}, nullptr, 0},
        {"a child without a parent", "Made", WS_CHILD, HWND{}, nullptr, 0},
        {"a child of a destroyed window", "Made", WS_CHILD, gone, nullptr, 0},
        {"WM_NCCREATE answering 0", "Made", WS_OVERLAPPED, HWND{}, &refuseNc, 1},
        {"WM_CREATE answering -1", "Made", WS_OVERLAPPED, HWND{}, &refuseCreate, 2},
        {"a child whose WM_CREATE answers -1", "Made", WS_CHILD, parent, &refuseCreate, 2},
    };
    for (const Case& c : cases) {
        Created.clear();
        // Counted anew for each case, so the parent, itself a top-level window, does not disturb
        // the comparison.
        std::size_t topLevels = TopLevelWindows().size();
        HWND hwnd = CreateWindow(c.className, "x", c.style | WS_VISIBLE, 0, 0, 40, 40, c.parent, HMENU{7}, HINSTANCE{},
            c.param);
        EXPECT_FALSE(hwnd) << c.name;
        EXPECT_EQ(Created.size(), c.creationMessages) << c.name;
        EXPECT_EQ(TopLevelWindows().size(), topLevels) << c.name;
        // Matters for the last case, the one that names this parent: the child refused at
        // WM_CREATE must not stay linked to it.
        EXPECT_FALSE(GetWindow(parent, GW_CHILD)) << c.name;
    }
    DestroyWindow(parent);
}

TEST_F(Creation, ClassNamesMatchWithoutRegardToCaseInTheCodePage)
{
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    // The two letters need a real case table: É and é (C9, E9) lie 0x20 apart, but Œ and œ (8C,
    // 9C) only 0x10.
    wc.lpszClassName =
        "\xC9T\xC9-\x8C"
        "UVRE"; // ÉTÉ-ŒUVRE
    ASSERT_TRUE(RegisterClass(&wc));
    struct Case {
        const char* name;
        bool found;
    };
    // The last row lacks the final E, so a match on the beginning of a name is not enough.
    const Case cases[] = {
        {"\xE9t\xE9-\x9Cuvre", true}, // été-œuvre
        {"\xC9t\xE9-\x9C"
         "UVRE",
            true},
        {"ETE-OEUVRE", false}, // a letter's accent is not its case
        {"\xC9T\xC9-\x9CUVR", false},
    };
    for (const Case& c : cases) {
        HWND hwnd = CreateWindow(c.name, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, HINSTANCE{}, nullptr);
        EXPECT_EQ(static_cast<bool>(hwnd), c.found) << c.name;
        DestroyWindow(hwnd);
    }
    wc.lpszClassName = "\xE9t\xE9-\x9Cuvre";
    EXPECT_FALSE(RegisterClass(&wc)); // the same name in other letters
    EXPECT_TRUE(UnregisterClass("\xE9T\xE9-\x9Cuvre", HINSTANCE{}));
}

TEST_F(Creation, ABorderedChildMovesItsClientOrigin)
{
    HWND parent = CreateWindow("Made", "", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr, HINSTANCE{}, nullptr);
    // Static, like the previous procedure below, because a lambda used as a window procedure
    // cannot capture. It outlives the test, hence the clear.
    static std::vector<LPARAM> moves;
    moves.clear();
    HWND child = CreateWindow("Made", "", WS_CHILD | WS_BORDER, 0, 0, 40, 40, parent, HMENU{1}, HINSTANCE{}, nullptr);
    static WNDPROC previous;
    // Installed after creation, so the list holds just the moves that follow. Every message is
    // passed on to the procedure that was there before.
    previous = SubclassWindow(child, [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_MOVE)
            moves.push_back(lParam);
        return CallWindowProc(previous, hwnd, message, wParam, lParam);
    });
    MoveWindow(child, 10, 20, 40, 40, TRUE);
    ASSERT_EQ(moves.size(), 1u);
    // WM_MOVE carries the client area's origin, not the window's: 10 + 1 and 20 + 1.
    EXPECT_EQ(PointFromLParam(moves[0]), (POINT{11, 21})); // inside its one-pixel border
    DestroyWindow(parent);
}

TEST(PointsInAnLParam, SignedWordsEachWay)
{
    struct Case {
        LPARAM packed;
        POINT point;
    };
    const Case cases[] = {
        {MAKELPARAM(5, 7), {5, 7}},
        {MAKELPARAM(0xFFFF, 0xFFFE), {-1, -2}}, // left of and above a window
        {MAKELPARAM(0x7FFF, 0x8000), {32767, -32768}},
    };
    // Unpacking must extend the sign of each word, and packing must cut each coordinate to 16
    // bits: {-1, -2} becomes 0xFFFEFFFF, with no bits of x spilling into y.
    for (const Case& c : cases) {
        EXPECT_EQ(PointFromLParam(c.packed), c.point) << c.packed;
        EXPECT_EQ(LParamFromPoint(c.point), c.packed) << c.packed;
    }
}

} // namespace
} // namespace w16
