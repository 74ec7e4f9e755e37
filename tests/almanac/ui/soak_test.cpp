// The almanac worked for a few hundred rounds of its dialogs through the headless
// driver: the handle table holds as many handles of each kind afterwards as it
// did after the first round, so a long-running program does not fill it up.
// Under the sanitizers it also shows that nothing is freed twice or read after.
// The open descriptors stay as they were too. scripts/run-soak runs it for
// longer: for W16_SOAK_SECONDS instead of 200 rounds.
#include "almanac/core/layout.h"
#include "almanac/core/settings.h"
#include "almanac/ui/keldowan_ids.h"
#include "almanac/ui/mainscreen.h"
#include "fixture.h"
#include "kernel/handles.h"
#include "testing/driver.h"
#include "user/controls.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace w16;

namespace {

// 200 rounds, or as many as W16_SOAK_SECONDS lets run (scripts/run-soak).
struct Length {
    int rounds = 200;
    std::optional<std::chrono::steady_clock::time_point> until;
};

Length SoakLength()
{
    Length length;
    const char* seconds = std::getenv("W16_SOAK_SECONDS");
    if (seconds && std::atoi(seconds) > 0) {
        length.rounds = 2;
        length.until = std::chrono::steady_clock::now() + std::chrono::seconds{std::atoi(seconds)};
    }
    return length;
}

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}
constexpr std::size_t KindCount = static_cast<std::size_t>(HandleKind::RemoteWindow) + 1;
using Counts = std::array<std::size_t, KindCount>;

Counts CountHandles()
{
    Counts counts{};
    for (std::size_t kind = 0; kind < KindCount; ++kind)
        counts[kind] = LiveHandleCount(static_cast<HandleKind>(kind));
    return counts;
}

class Soak : public AlmanacTest {
protected:
    HWND Active() { return GetActiveWindow(); }
    HWND Item(int id) { return GetDlgItem(Active(), id); }
    // One round: the calendar scrolled and clicked, the setup dialog with the
    // colour chooser and the font box, and the About box.
    void QueueRound(int round)
    {
        TestDriver& queue = *driver;
        queue.Then([this] { Driver().ChooseSystemMenu(main, "Calendar"); });
        queue.Then([this] { Driver().Click(Item(IdYearBar)); });
        queue.Then([this] { Driver().Click(Item(IdMonthBar)); });
        queue.Then([this] { Driver().ClickClient(Active(), {GridColumnLeft(3) + 5, GridRowTop(2) + 5}); });
        queue.Then([this] { SendMessage(Active(), WM_COMMAND, IDOK, 0); });
        queue.Then([this] { Driver().ChooseSystemMenu(main, "Setup"); });
        queue.Then([this] { Driver().Click(Item(IdBackgroundButton)); });
        queue.Then([this] { Driver().Click(Item(IDCANCEL)); });
        queue.Then([this] { Driver().Click(Item(IdFontButton)); });
        queue.Then([this, round] {
            // A face of its own each time round, so the main screen makes its font anew.
            HWND list = Item(IdFaceList);
            LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
            if (count > 0) {
                SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(round % count), 0);
                SendMessage(Active(), WM_COMMAND, IdFaceList, MAKELPARAM(list.value, LBN_SELCHANGE));
            }
            Driver().Click(Item(IDOK));
        });
        queue.Then([this] { Driver().Click(Item(IDOK)); });
        queue.Then([this] { Driver().ChooseSystemMenu(main, "About"); });
        queue.Then([this] { Driver().Click(Item(IDOK)); });
    }
    TestDriver& Driver() { return *driver; }

    HWND main;
    std::unique_ptr<TestDriver> driver;
};

TEST_F(Soak, HandleCountsStayFlatOverRoundsOfEveryDialog)
{
    Counts afterFirst{}, afterAll{};
    std::size_t descriptorsAfterFirst = 0, descriptorsAfterAll = 0;
    int rounds = 0;
    driver = std::make_unique<TestDriver>(LocalDateTime{1994, 3, 5, 9, 30, 0, 0});
    driver->Then([this] { main = GetActiveWindow(); });
    // The first round fills what is made once and kept (resource handles, caches).
    QueueRound(0);
    driver->Then([&] {
        afterFirst = CountHandles();
        descriptorsAfterFirst = OpenDescriptors();
    });
    const Length length = SoakLength();
    // Each round queues the next, or the final count, once it is done.
    std::function<void(int)> next = [&](int round) {
        if (round < length.rounds || (length.until && std::chrono::steady_clock::now() < *length.until)) {
            QueueRound(round);
            driver->Then([&next, round] { next(round + 1); });
            return;
        }
        afterAll = CountHandles();
        descriptorsAfterAll = OpenDescriptors();
        rounds = round;
        SendMessage(main, WM_COMMAND, CmdClose, 0);
    };
    driver->Then([&] { next(1); });
    KeldowanMain(KeldowanInstance(), HINSTANCE{}, "/NOTIMEOUT", 1);
    driver = nullptr;
    for (std::size_t kind = 0; kind < KindCount; ++kind)
        EXPECT_EQ(afterAll[kind], afterFirst[kind]) << "handles of kind " << kind;
    EXPECT_EQ(descriptorsAfterAll, descriptorsAfterFirst);
    std::printf("%d rounds of every dialog\n", rounds);
}

} // namespace
