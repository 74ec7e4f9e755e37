// The fewest stacking requests from one order of windows to another.
#include "backend/x11/x11_stacking.h"

#include <algorithm>

namespace w16 {

std::vector<StackRequest> PlanRestack(std::vector<std::uint32_t> current, const std::vector<std::uint32_t>& target,
    bool unknown)
{
    std::vector<StackRequest> requests;
    // Bottom up: once a window sits right above the one beneath it, the pair stays
    // together whatever moves later, as nothing else goes between them.
    for (std::size_t i = target.size(); i-- > 1;) {
        std::uint32_t below = target[i];
        std::uint32_t window = target[i - 1];
        auto at = std::find(current.begin(), current.end(), below);
        bool placed = at != current.begin() && at != current.end() && *(at - 1) == window;
        if (placed && !unknown)
            continue;
        requests.push_back({window, below});
        std::erase(current, window);
        current.insert(std::find(current.begin(), current.end(), below), window);
    }
    return requests;
}

} // namespace w16
