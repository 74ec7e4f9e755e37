// Fonts: face matching through fontconfig, cell heights, the system font and enumeration.
#include "gdi_test_support.h"

#include <map>
#include <string>

using namespace gditest;

namespace {

// Makes fonts by name, height, weight and pitch, and checks what the DC reports once they are
// selected. Font creates the handle and Selected takes it over: it selects the font into a canvas
// of its own, then restores the old font and deletes the new one when it goes out of scope, so
// even a temporary cleans up after itself. Enumerate gathers the family callbacks into a map for
// the last two tests. The expected names come from fontconfig's matching, so the results depend on
// the Liberation, DejaVu and OpenSymbol fonts being installed.
struct Selected {
    explicit Selected(HFONT f) : font(f) { old = SelectObject(canvas.dc, font); }
    ~Selected()
    {
        // The font must be out of the DC before it can be deleted. The canvas is still alive here,
        // because members are destroyed after this body has run.
        SelectObject(canvas.dc, old);
        DeleteObject(font);
    }
    std::string Face() const
    {
        char name[LF_FACESIZE] = {};
        int n = GetTextFace(canvas.dc, sizeof name, name);
        return std::string(name, static_cast<std::size_t>(n));
    }
    TEXTMETRIC Metrics() const
    {
        TEXTMETRIC tm;
        EXPECT_TRUE(GetTextMetrics(canvas.dc, &tm));
        return tm;
    }
    // One canvas per object lets two fonts be selected and compared at the same time.
    Canvas canvas{4, 4};
    HFONT font;
    HFONT old;
};

HFONT Font(int height, const char* face, int weight = FW_NORMAL, BYTE pitchAndFamily = 0)
{
    return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
        DEFAULT_QUALITY, pitchAndFamily, face);
}

} // namespace

TEST(Font, FaceNamesResolveThroughFontconfig)
{
    struct Case {
        const char* asked;
        const char* reported;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        HFONT font = Font(16, c.asked);
        ASSERT_TRUE(font) << c.asked;
        // The temporary lives to the end of the comparison and then deletes the font, so the
        // handle must not be used after this line.
        EXPECT_EQ(Selected(font).Face(), c.reported) << c.asked;
    }
}

TEST(Font, AMissingFaceStillGivesAFont)
{
    HFONT font = Font(16, "NoSuchFace123");
    ASSERT_TRUE(font);
    Selected s(font);
    // Which face stands in is left open, but the requested height must still hold.
    EXPECT_FALSE(s.Face().empty());
    EXPECT_EQ(s.Metrics().tmHeight, 16);
}

TEST(Font, HeightsFollowThePlatformsRule)
{
    // Positive: the cell; negative: the em, the cell less its internal leading; zero: a 16-pixel cell.
    for (int height : {8, 13, 16, 20, 33, 72}) {
        Selected cell(Font(height, "Arial"));
        EXPECT_EQ(cell.Metrics().tmHeight, height);
        EXPECT_EQ(cell.Metrics().tmAscent + cell.Metrics().tmDescent, height);
        // A negative height asks for the em. With -20, the cell height less the internal leading
        // must come to 20, give or take one pixel since metrics are whole pixels.
        Selected em(Font(-height, "Arial"));
        TEXTMETRIC tm = em.Metrics();
        EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, height, 1) << height;
        EXPECT_GT(tm.tmInternalLeading, 0) << height;
    }
    EXPECT_EQ(Selected(Font(0, "Arial")).Metrics().tmHeight, 16);
}

TEST(Font, TheSystemFontIsABoldSansFaceWithA16PixelCell)
{
    Canvas c(4, 4);
    TEXTMETRIC tm;
    // No font is selected here, so these are the metrics of the DC's default, the system font.
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    // The high four bits hold the family and the low ones the pitch flags.
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);
    // This flag works the opposite way to its name: set means variable pitch, clear means fixed.
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH) << "variable pitch";
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
}

TEST(Font, BoldAndFixedPitchShowInTheMetrics)
{
    Selected normal(Font(16, "Arial"));
    Selected bold(Font(16, "Arial", FW_BOLD));
    // The low word is the width and the high word the height. Comparing the whole value would let
    // the height decide.
    EXPECT_GT(GetTextExtent(bold.canvas.dc, "Mammoth", 7) & 0xFFFF,
        GetTextExtent(normal.canvas.dc, "Mammoth", 7) & 0xFFFF);
    EXPECT_EQ(bold.Metrics().tmWeight, FW_BOLD);

    // With no face name, only the pitch and family bits are left to choose the font.
    Selected fixed(Font(16, "", FW_NORMAL, FIXED_PITCH | FF_MODERN));
    EXPECT_FALSE(fixed.Metrics().tmPitchAndFamily & TMPF_FIXED_PITCH) << "fixed pitch";
    EXPECT_EQ(LOWORD(GetTextExtent(fixed.canvas.dc, "iiii", 4)), LOWORD(GetTextExtent(fixed.canvas.dc, "MMMM", 4)));
}

namespace {

struct Family {
    int fontType = 0;
    BYTE charSet = 0;
    BYTE metricsCharSet = 0;
    int calls = 0;
};

// LPARAM is 32 bits wide, so the collection is found through a small table instead of a pointer.
std::map<std::string, Family> Enumerate(const char* family)
{
    // A callback without captures can still reach a static local. The map outlives each call, so
    // it is cleared first; otherwise the search for a missing face would still show the families
    // found before it.
    static std::map<std::string, Family> families;
    families.clear();
    EnumFontFamilies(
        nullptr, family,
        [](const LOGFONT* lf, const TEXTMETRIC* tm, int type, LPARAM) {
            // The first report of a name creates its entry. Later reports, one per style,
            // overwrite the type and character sets and add to the count.
            Family& f = families[lf->lfFaceName];
            f.fontType = type;
            f.charSet = lf->lfCharSet;
            f.metricsCharSet = tm->tmCharSet;
            ++f.calls;
            // Non-zero asks for the next font; zero would end the enumeration.
            return 1;
        },
        0);
    return families;
}

} // namespace

TEST(Font, EnumerationReportsEachFamilyOnceWithTypeAndCharSet)
{
    std::map<std::string, Family> families = Enumerate(nullptr);
    struct Case {
        const char* family;
        BYTE charSet;
    };
    const Case cases[] = {
        {"Liberation Sans", ANSI_CHARSET},
        {"DejaVu Sans", ANSI_CHARSET},
        {"OpenSymbol", SYMBOL_CHARSET}, // no Latin letters at all
        {"Arial", ANSI_CHARSET},        // the metric twin fontconfig stands in for it
        {"Times New Roman", ANSI_CHARSET},
        {"Courier New", ANSI_CHARSET},
    };
    for (const Case& c : cases) {
        // Checked before the lookup below, because operator[] would add an empty entry for a
        // missing family.
        ASSERT_TRUE(families.count(c.family)) << c.family;
        const Family& f = families[c.family];
        EXPECT_EQ(f.calls, 1) << c.family;
        EXPECT_TRUE(f.fontType & TRUETYPE_FONTTYPE) << c.family;
        EXPECT_EQ(f.charSet, c.charSet) << c.family;
        EXPECT_EQ(f.metricsCharSet, c.charSet) << c.family;
    }
}

TEST(Font, EnumeratingOneFamilyListsItsStylesAndACallbackCanStop)
{
    std::map<std::string, Family> styles = Enumerate("Liberation Sans");
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles["Liberation Sans"].calls, 4) << "regular, bold, italic, bold italic";
    styles = Enumerate("Arial");
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles["Arial"].calls, 4);
    // A name that fontconfig only falls back from is no family of its own.
    EXPECT_TRUE(Enumerate("NoSuchFace123").empty());

    int calls = 0;
    static int* counter;
    // Assigned on every run and not as the static's initialiser, so a repeated test does not keep
    // a pointer to an earlier run's local.
    counter = &calls;
    int result = EnumFontFamilies(
        nullptr, nullptr,
        [](const LOGFONT*, const TEXTMETRIC*, int, LPARAM) {
            ++*counter;
            return 0;
        },
        0);
    // The return value is the callback's last one. Together with a single call, it shows that zero
    // stopped the enumeration at once.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls, 1);
}
