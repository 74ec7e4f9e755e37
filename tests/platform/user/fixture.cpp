// Shared pieces of the window manager's tests.
#include "fixture.h"

#include "user_test_resources.h"

#include <sstream>

namespace w16 {

namespace {

// The driver's own findings (steps that never ran) fail the test that made them.
const bool DriverFailuresFailTheTest = [] {
    // ADD_FAILURE is non-fatal, so the test runs on after a finding.
    TestDriver::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << "test driver: " << message; });
    return true;
}();

} // namespace

HINSTANCE TestInstance()
{
    // Registered on the first call; later calls return the same handle.
    static HINSTANCE instance = RegisterInstance({UserTestResources, UserTestResourcesCount});
    return instance;
}

std::vector<Logged>& Log()
{
    // One log for the whole process, which nothing here empties between tests.
    static std::vector<Logged> log;
    return log;
}

// Keeps the log's order and repeats; the order of `wanted` has no effect.
std::vector<UINT> LoggedMessages(std::initializer_list<UINT> wanted)
{
    std::vector<UINT> out;
    for (const Logged& l : Log()) {
        if (std::find(wanted.begin(), wanted.end(), l.message) != wanted.end())
            out.push_back(l.message);
    }
    return out;
}

// Matches greedily in one pass: for got {1, 3} and expected {1, optional 2, 3}, 2 is skipped and
// `at` ends at 2, the size of `got`. An optional entry takes a matching message even if a required
// twin follows.
void ExpectSequence(const std::vector<UINT>& got, const std::vector<Expect>& expected, const char* scenario)
{
    std::size_t at = 0;
    std::ostringstream seen;
    for (UINT m : got)
        seen << std::hex << "0x" << m << " ";

    for (const Expect& e : expected) {
        if (at < got.size() && got[at] == e.message) {
            ++at;
        } else if (!e.optional) {
            ADD_FAILURE() << scenario << ": expected message 0x" << std::hex << e.message << " at position " << std::dec
                          << at << "; got " << seen.str();
            // Stops at the first mismatch, since later positions would only repeat it.
            return;
        }
    }
    EXPECT_EQ(at, got.size()) << scenario << ": messages left over; got " << seen.str();
}

BOOL LoggingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Logged before the switch, so the command that ends the dialog is recorded too.
    Log().push_back({message, wParam, lParam});
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            // The button's id becomes the dialog's result.
            EndDialog(dialog, wParam);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

} // namespace w16
