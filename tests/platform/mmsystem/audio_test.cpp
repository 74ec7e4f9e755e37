// Which audio output a program's sounds go to: the one its back end says it goes with.
#include "mmsystem/audio.h"

#include "backend/backend.h"
#include "backend/headless/headless_backend.h"
#include "mmsystem/null_audio.h"

#include <gtest/gtest.h>

namespace w16 {
namespace {

// A real screen that says nothing of its sound has the machine's device.
class PlainScreen : public Backend {
public:
    SIZE ScreenSize() const override { return {640, 480}; }
    void TopLevelsChanged(const std::vector<TopLevelView>&) override {}
    void Present(WORD, const RECT&) override {}
    void WaitForEvents(std::optional<std::chrono::milliseconds>, std::vector<InputEvent>&,
        const std::vector<WatchedDescriptor>&) override
    {}
    void Wake() override {}
    void Beep() override {}
    void SetCursor(CursorShape) override {}
};

// A screen of no known type whose sound, like a test's, is heard by no one.
class SilentScreen final : public PlainScreen {
public:
    AudioOutputKind AudioOutput() const override { return AudioOutputKind::Null; }
};

TEST(AudioOutputChoice, EachBackEndSaysWhichOutputGoesWithIt)
{
    EXPECT_EQ(HeadlessBackend({640, 480}, true).AudioOutput(), AudioOutputKind::Null);
    EXPECT_EQ(PlainScreen().AudioOutput(), AudioOutputKind::Device);
    EXPECT_EQ(SilentScreen().AudioOutput(), AudioOutputKind::Null);
}

TEST(AudioOutputChoice, ABackEndWithoutADeviceGetsTheNullOutputWhateverItsType)
{
    InstallBackend(std::make_unique<SilentScreen>());
    InstallAudioOutput(nullptr);
    EXPECT_NE(dynamic_cast<NullAudioOutput*>(&ActiveAudioOutput()), nullptr);
    InstallAudioOutput(nullptr);
    InstallBackend(nullptr);
}

} // namespace
} // namespace w16
