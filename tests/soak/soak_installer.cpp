// An installer for the soak (tests/soak/soak.sh): quillix's own code, run as a
// program of its own against whatever Program Manager runs, with the headless
// driver in the place of a person: OK pressed in the main box, and every
// message box that follows read out on standard output and closed with Enter.
// It exits with the installer's own status.
#include "dde/dde.h"
#include "installer/ui/mainbox.h"
#include "installer/ui/quillix_ids.h"
#include "quillix_resources.h"
#include "testing/driver.h"
#include "user/user.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

using namespace w16;

namespace {

std::unique_ptr<TestDriver> Driver;

std::string TextOf(HWND window)
{
    char text[512] = {};
    GetWindowText(window, text, sizeof text);
    return text;
}

// Runs whenever the installer would wait: while it talks to Program Manager no
// box is up, and the step only looks again a little later, which costs no more
// than the installer's own wait would.
void AnswerBoxes()
{
    HWND active = GetActiveWindow();
    if (active && TextOf(active) == "Message") {
        std::printf("message: %s\n", TextOf(GetDlgItem(active, IdBoxText)).c_str());
        std::fflush(stdout);
        Driver->Key(VK_RETURN);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    Driver->Then(AnswerBoxes);
}

} // namespace

int main()
{
    // The step that answers boxes is always queued again; one left when the run ends is no failure.
    TestDriver::SetFailureHandler([](const std::string&) {});
    StartDdeTransport();
    Driver = std::make_unique<TestDriver>();
    HINSTANCE instance = RegisterInstance({QuillixResources, QuillixResourcesCount});
    Driver->Then([] {
        Driver->Key(VK_RETURN);
        Driver->Then(AnswerBoxes);
    });
    const int result = QuillixMain(instance, HINSTANCE{}, "", SW_SHOWNORMAL);
    Driver.reset();
    StopDdeTransport();
    return result;
}
