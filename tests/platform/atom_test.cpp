// Global atoms: reference counts, case-blind names, integer atoms, limits.
#include "kernel/atom.h"

#include <gtest/gtest.h>

#include <string>

using namespace w16;

namespace {

// The string is built from the returned length, so an atom that is refused, with length 0, gives
// an empty one. The buffer has room for the longest name, 255 characters and the terminator.
std::string NameOf(ATOM atom)
{
    char buffer[300];
    UINT n = GlobalGetAtomName(atom, buffer, sizeof buffer);
    return std::string(buffer, n);
}

} // namespace

TEST(GlobalAtoms, ReferenceCountsAndCaseBlindNames)
{
    unsigned before = GlobalAtomCount();
    ATOM app = GlobalAddAtom("PROGMAN");
    ATOM topic = GlobalAddAtom("progman");
    ASSERT_GE(app, MAXINTATOM);
    EXPECT_EQ(topic, app) << "case-blind names share one atom";
    EXPECT_EQ(NameOf(app), "PROGMAN") << "the name keeps the case it was first added with";
    EXPECT_EQ(GlobalFindAtom("ProgMan"), app);

    // Two adds need two deletes before the name is gone. A delete returns 0 when it succeeds and
    // the atom itself when it is refused.
    EXPECT_EQ(GlobalDeleteAtom(app), 0);
    EXPECT_EQ(GlobalFindAtom("PROGMAN"), app) << "one reference is left";
    EXPECT_EQ(GlobalDeleteAtom(topic), 0);
    EXPECT_EQ(GlobalFindAtom("PROGMAN"), 0);
    EXPECT_EQ(GlobalDeleteAtom(app), app) << "a deleted atom is refused";
    EXPECT_EQ(NameOf(app), "");
    EXPECT_EQ(GlobalAtomCount(), before);

    // "Café" and "CAFÉ" are one name: the fold is the Windows-1252 one.
    ATOM cafe = GlobalAddAtom("Caf\xE9");
    EXPECT_EQ(GlobalFindAtom("CAF\xC9"), cafe);
    GlobalDeleteAtom(cafe);
}

TEST(GlobalAtoms, LimitsAndIntegerAtoms)
{
    // 255 characters is the longest name taken; one more is refused with 0, not cut.
    std::string longest(255, 'x');
    std::string tooLong(256, 'x');
    ATOM atom = GlobalAddAtom(longest.c_str());
    EXPECT_NE(atom, 0);
    EXPECT_EQ(NameOf(atom), longest);
    EXPECT_EQ(GlobalAddAtom(tooLong.c_str()), 0);
    EXPECT_EQ(GlobalAddAtom(""), 0);
    EXPECT_EQ(GlobalAddAtom(nullptr), 0);
    GlobalDeleteAtom(atom);

    // "#" and a decimal number give that number as the atom, just as MAKEINTATOM does.
    EXPECT_EQ(GlobalAddAtom("#123"), 123);
    EXPECT_EQ(GlobalAddAtom(MAKEINTATOM(77)), 77);
    // 49152 is 0xC000, where the atoms for names begin.
    EXPECT_EQ(GlobalAddAtom("#49152"), 0) << "beyond the integer atoms";
    EXPECT_EQ(NameOf(123), "#123");
    EXPECT_EQ(GlobalDeleteAtom(123), 0);

    // A short buffer gets what fits, terminated.
    ATOM fit = GlobalAddAtom("Almanac");
    char small[4];
    // The returned length leaves out the terminator: 3 characters and a zero fill the 4 bytes.
    EXPECT_EQ(GlobalGetAtomName(fit, small, sizeof small), 3);
    EXPECT_STREQ(small, "Alm");
    GlobalDeleteAtom(fit);
}
