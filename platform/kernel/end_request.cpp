// The process asked to end, as a flag that a signal handler may set.
#include "kernel/end_request.h"

#include <csignal>

namespace w16 {

namespace {

volatile std::sig_atomic_t requested = 0;

} // namespace

void RequestEnd() noexcept
{
    requested = 1;
}

bool EndRequested() noexcept
{
    return requested != 0;
}

} // namespace w16
