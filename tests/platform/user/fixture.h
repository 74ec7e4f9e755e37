// Shared pieces of the window manager's tests: the test resources, a message
// log, and expected-sequence checks with optional entries.
#pragma once

#include "fixtures/user_test_ids.h"
#include "gdi/gdi.h"
#include "testing/driver.h"
#include "user/controls.h"
#include "user/desktop.h"
#include "user/menu.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace w16 {

HINSTANCE TestInstance();

struct Logged {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the dialog procedures of a test saw, in order.
std::vector<Logged>& Log();
std::vector<UINT> LoggedMessages(std::initializer_list<UINT> wanted);

struct Expect {
    UINT message;
    bool optional = false;
};
// Compares a message sequence with a table; optional entries may be missing.
void ExpectSequence(const std::vector<UINT>& got, const std::vector<Expect>& expected, const char* scenario);

// A dialog procedure that logs and ends its dialog on OK (1) and Cancel (2).
BOOL LoggingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace w16
