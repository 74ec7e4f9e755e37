// The wait of a real back end whose display has gone: both native back ends
// share it, so that a program ends its loops the same way on either.
#pragma once

#include "backend/backend.h"

#include <chrono>
#include <optional>
#include <vector>

namespace w16 {

// The first call reports DisplayLost (and sets `lossReported`) without waiting.
// Later calls sleep until `timeout` passes, one of `watched` is ready or `wake`
// (an eventfd, -1 for none) counts a wake, whose count is then taken; the dead
// connection is never polled, as it reads as always ready. Returns true when a
// wake was taken.
bool SleepWithoutDisplay(bool& lossReported, int wake, std::optional<std::chrono::milliseconds> timeout,
    std::vector<InputEvent>& out, const std::vector<WatchedDescriptor>& watched);

} // namespace w16
