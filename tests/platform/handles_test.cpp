// The handle table: fresh slots first, freed ones oldest-first after them, and
// a stale handle refused once another kind of object holds its slot.
#include "kernel/handles.h"

#include <gtest/gtest.h>

#include <vector>

namespace w16 {
namespace {

struct Brushlike : HandleObject {
    static constexpr HandleKind kKind = HandleKind::Brush;
    Brushlike() : HandleObject(kKind) {}
};

struct Penlike : HandleObject {
    static constexpr HandleKind kKind = HandleKind::Pen;
    Penlike() : HandleObject(kKind) {}
};

TEST(HandleTable, FreedSlotsAreReusedOldestFirstOnlyAfterTheFreshOnesAreSpent)
{
    std::size_t liveBefore = LiveHandleCount();
    std::vector<WORD> held;
    WORD early = AllocateHandle(std::make_unique<Brushlike>());
    ASSERT_NE(early, 0);
    ASSERT_TRUE(FreeHandle(early));
    EXPECT_FALSE(FreeHandle(early)) << "freed twice";
    EXPECT_EQ(LookupHandle(early), nullptr);

    // Fresh slots come in rising order, and the early slot stays unused while any is left.
    WORD last = early;
    for (;;) {
        WORD h = AllocateHandle(std::make_unique<Brushlike>());
        ASSERT_NE(h, 0) << "the table filled up before the freed slot came back";
        held.push_back(h);
        if (h <= last)
            break;
        last = h;
    }
    EXPECT_EQ(last, 0xFFFE)
        << "a freed slot came back before the fresh ones were spent, or HWND_BROADCAST was given out";
    // Whatever was freed before this test came back first; ours is among them.
    while (held.back() != early) {
        WORD h = AllocateHandle(std::make_unique<Brushlike>());
        ASSERT_NE(h, 0) << "the slot freed first never came back";
        held.push_back(h);
    }
    // The table is full now; what is freed next comes back in the order it was freed.
    while (WORD h = AllocateHandle(std::make_unique<Brushlike>()))
        held.push_back(h);
    std::vector<WORD> freed{held[300], held[100], held[200]};
    for (WORD h : freed)
        ASSERT_TRUE(FreeHandle(h));
    std::vector<WORD> reused;
    for (std::size_t i = 0; i < freed.size(); ++i)
        reused.push_back(AllocateHandle(std::make_unique<Penlike>()));
    EXPECT_EQ(reused, freed);
    EXPECT_EQ(AllocateHandle(std::make_unique<Penlike>()), 0) << "a full table gave out a handle";

    // A stale brush handle whose slot now holds a pen is no brush.
    EXPECT_EQ(Lookup<Brushlike>(freed[0]), nullptr);
    EXPECT_NE(Lookup<Penlike>(freed[0]), nullptr);
    EXPECT_EQ(LiveHandleCount(HandleKind::Pen), 3u);

    for (WORD h : held)
        EXPECT_TRUE(FreeHandle(h));
    EXPECT_EQ(LiveHandleCount(), liveBefore);
}

} // namespace
} // namespace w16
