// The X11 back end's restacking: only the windows out of place are moved.
#include "backend/x11/x11_stacking.h"

#include <gtest/gtest.h>

using namespace w16;

namespace {

// Applies the requests as the server would, topmost first.
std::vector<std::uint32_t> Apply(std::vector<std::uint32_t> stack, const std::vector<StackRequest>& requests)
{
    // Applied strictly in order, because a sibling may itself have just been moved. For the
    // reversed case 1 2 3 becomes 2 1 3, and only then can 3 go above 2.
    for (const StackRequest& r : requests) {
        // Erased before the sibling is looked up, since erasing would invalidate the iterator.
        std::erase(stack, r.window);
        stack.insert(std::find(stack.begin(), stack.end(), r.sibling), r.window);
    }
    return stack;
}

} // namespace

TEST(X11Stacking, MovesOnlyTheWindowsOutOfPlace)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> current;
        std::vector<std::uint32_t> target;
        // Set when the current order cannot be relied on; even equal lists then need a request for
        // each neighbouring pair, from the bottom up.
        bool unknown;
        std::vector<StackRequest> requests;
    };
    const Case cases[] = {
        {"unchanged", {1, 2, 3}, {1, 2, 3}, false, {}},
        {"one window", {1}, {1}, true, {}},
        {"the bottom one raised", {1, 2, 3}, {3, 1, 2}, false, {{3, 1}}},
        {"the top one lowered: the others go above it", {1, 2, 3}, {2, 3, 1}, false, {{3, 1}, {2, 3}}},
        {"the middle one raised", {1, 2, 3}, {2, 1, 3}, false, {{1, 3}}},
        {"reversed", {1, 2, 3}, {3, 2, 1}, false, {{2, 1}, {3, 2}}},
        {"unknown order: every pair set", {1, 2, 3}, {1, 2, 3}, true, {{2, 3}, {1, 2}}},
    };
    for (const Case& c : cases) {
        auto requests = PlanRestack(c.current, c.target, c.unknown);
        EXPECT_EQ(requests, c.requests) << c.name;
        // Replaying the plan proves that the expected requests really lead to the target.
        EXPECT_EQ(Apply(c.current, requests), c.target) << c.name;
    }
}
