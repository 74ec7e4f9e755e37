// Which stacking requests bring the native windows into the layer's order.
#pragma once

#include <cstdint>
#include <vector>

namespace w16 {

// `window` goes just above `sibling`.
struct StackRequest {
    std::uint32_t window = 0;
    std::uint32_t sibling = 0;
    friend bool operator==(const StackRequest&, const StackRequest&) = default;
};

// `current` is the order the server has (as far as we know), `target` the one
// wanted, both topmost first and of the same windows. Each window goes just
// above the one beneath it in `target`, unless it is there already: the windows
// already stacked right are not raised. `unknown`: the desktop may have
// restacked on its own, and every window is set.
std::vector<StackRequest> PlanRestack(std::vector<std::uint32_t> current, const std::vector<std::uint32_t>& target,
    bool unknown);

} // namespace w16
