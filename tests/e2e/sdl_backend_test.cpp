// The SDL back end without a display: SDL's offscreen driver stands in for the
// desktop, events are put into SDL's queue as the desktop would make them, and the
// window surfaces are read back.
#include "backend/sdl/sdl_backend.h"

#include "backend/beeper.h"
#include "backend/sdl/sdl_keys.h"
#include "gdi/surface.h"
#include "kernel/keys.h"
#include "private_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace w16 {
namespace {

// Checks the pure helpers first, by direct calls: key mapping, modifier rules, scale and beep
// tone, with a recording output in place of an audio device. The SdlOffscreen tests then run a
// whole backend at scale 2 that shows one view, window 7. They either read the native window and
// its surface back, or push SDL events and collect the translated ones with Take. Tests that push
// events call Take once beforehand, so that whatever making the window queued is not counted as
// their own.
TEST(SdlKeys, VirtualKeys)
{
    struct Case {
        SDL_Keycode sdl;
        UINT vk;
    } cases[] = {
        {SDLK_a, 'A'},
        {SDLK_z, 'Z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_F1, 0x70},
        {SDLK_F4, VK_F4},
        {SDLK_F12, 0x7B},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_UP, VK_UP},
        {SDLK_RIGHT, VK_RIGHT},
        {SDLK_DOWN, VK_DOWN},
        {SDLK_HOME, VK_HOME},
        {SDLK_END, VK_END},
        {SDLK_PAGEUP, VK_PRIOR},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_TAB, VK_TAB},
        {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_BACKSPACE, VK_BACK},
        {SDLK_DELETE, VK_DELETE},
        {SDLK_SPACE, VK_SPACE},
        {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RSHIFT, VK_SHIFT},
        {SDLK_LCTRL, VK_CONTROL},
        {SDLK_LALT, VK_MENU},
    };
    // Both Shift keys, and both Enter keys, give one code, so the side or the keypad cannot be
    // told from the result.
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromSdl(c.sdl), std::optional<UINT>{c.vk}) << SDL_GetKeyName(c.sdl);
    // A key without a mapping gives an empty optional, not a zero code, so it cannot be taken for
    // a real key.
    EXPECT_EQ(VirtualKeyFromSdl(SDLK_CAPSLOCK), std::nullopt);
}

TEST(SdlKeys, AltAndText)
{
    // The two answers are independent: left Control alone is neither a system key nor text, so one
    // cannot be derived from the other.
    struct Case {
        Uint16 mod;
        bool alt;
        bool text;
    } cases[] = {
        {KMOD_NONE, false, true}, {KMOD_LSHIFT, false, true}, {KMOD_LALT, true, false}, {KMOD_LCTRL, false, false},
        {KMOD_RALT, false, true},              // AltGr types characters
        {KMOD_RALT | KMOD_LCTRL, false, true}, // as does Control+Alt where AltGr is missing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AltHeld(c.mod), c.alt) << c.mod;
        EXPECT_EQ(TextWanted(c.mod), c.text) << c.mod;
    }
}

TEST(SdlScale, FromDensity)
{
    // The scale is a whole number: 192 is twice 96 and gives 2, while 144, one and a half times,
    // stays at 1.
    EXPECT_EQ(ScaleForDpi(96), 1);
    EXPECT_EQ(ScaleForDpi(144), 1);
    EXPECT_EQ(ScaleForDpi(192), 2);
}

TEST(SdlBeep, ToneRampsInAndOut)
{
    auto tone = BeepTone(44100);
    // 120 milliseconds of samples: 44100 * 120 / 1000 is 5292.
    ASSERT_EQ(tone.size(), 44100u * 120 / 1000);
    // Starting or ending away from zero would be heard as a click.
    EXPECT_EQ(tone.front(), 0);
    EXPECT_EQ(tone.back(), 0);
    // Without this a buffer of pure silence would pass the two checks above.
    EXPECT_GT(*std::max_element(tone.begin(), tone.end()), 3000);
}

// An output that records what the beeper asks of it, and plays nothing.
class RecordingOutput final : public AudioOutput {
public:
    // The counter belongs to the test, because the beeper owns the output; it must outlive the
    // beeper.
    explicit RecordingOutput(int* starts) : m_starts(starts) {}
    bool Open() override { return true; }
    int Rate() const override { return 8000; }
    // The source and the completion callback are dropped, so a started sound is never reported as
    // finished.
    unsigned Start(std::shared_ptr<SampleSource>, std::function<void()>) override
    {
        // Incremented before use, so the first handle is 1 and 0 is never handed out.
        return static_cast<unsigned>(++*m_starts);
    }
    void Stop(unsigned) override {}
    std::uint64_t PlayedFrames(unsigned) const override { return 0; }

private:
    int* m_starts;
};

// The device, and with it the SDL module, is asked for at the first beep and once only;
// without one the beep is quiet; a beep in the first half of the last one is not stacked.
TEST(SdlBeep, TheDeviceIsAskedForAtTheFirstBeepOnly)
{
    int made = 0;
    int starts = 0;
    Beeper beeper([&] {
        ++made;
        return std::make_unique<RecordingOutput>(&starts);
    });
    // Constructing the beeper must not call the factory.
    EXPECT_EQ(made, 0);
    beeper.Beep();
    // Follows at once, so it falls inside the first tone: the output is reused and no second start
    // is made.
    beeper.Beep();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(starts, 1);

    int asked = 0;
    Beeper silent([&] {
        ++asked;
        // A null output stands for a machine without sound.
        return std::unique_ptr<AudioOutput>();
    });
    silent.Beep();
    // The failure is remembered: the factory is not tried again, and asked stays at 1.
    silent.Beep();
    silent.Close();
    EXPECT_EQ(asked, 1);
}

class SdlOffscreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        backend = SdlBackend::Create({2, false, {}}, error);
        ASSERT_TRUE(backend) << error;
        surface = std::make_shared<Surface>(4, 3, 0x102030);
        surface->Put(1, 0, 0xFF0000);
        surface->Put(3, 2, 0x00FF00);
        view.window = 7;
        view.rect = {100, 50, 104, 53};
        view.visible = true;
        view.surface = surface;
        view.title = "Caf\xE9"; // Windows-1252
        backend->TopLevelsChanged({view});
    }

    void TearDown() override { backend.reset(); }

    // The native pixel at a native place of the window.
    Uint32 NativeAt(int x, int y)
    {
        SDL_Surface* s = SDL_GetWindowSurface(backend->NativeWindowOf(7));
        // The pitch is in bytes and a pixel takes four, so with a pitch of 32 the pixel (1, 5) is
        // at index 5 * 32 / 4 + 1 = 41. The mask drops the unused top byte.
        return static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x] & 0xFFFFFF;
    }

    std::vector<InputEvent> Take()
    {
        std::vector<InputEvent> out;
        // A wait of zero milliseconds returns with what is already queued instead of blocking.
        backend->WaitForEvents(std::chrono::milliseconds{0}, out);
        return out;
    }

    // SDL's events name a window by SDL's own id, not by the layer's number 7.
    Uint32 WindowId() { return SDL_GetWindowID(backend->NativeWindowOf(7)); }

    std::unique_ptr<SdlBackend> backend;
    std::shared_ptr<Surface> surface;
    TopLevelView view;
};

TEST_F(SdlOffscreen, WindowTakesPlaceSizeAndTitle)
{
    SDL_Window* w = backend->NativeWindowOf(7);
    ASSERT_TRUE(w);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    // Layer pixels times the scale of 2: the place 100,50 becomes 200,100 and the size 4 by 3
    // becomes 8 by 6.
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 6);
    // SDL takes UTF-8, so the single byte E9 must have become the pair C3 A9.
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Caf\xC3\xA9");
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS);

    view.rect = {10, 20, 16, 24};
    // The surface grows along with the rectangle, 16 - 10 by 24 - 20, before the view is
    // announced.
    surface->Resize(6, 4);
    view.title = "Other";
    backend->TopLevelsChanged({view});
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    EXPECT_EQ(backend->NativeWindowOf(7), w) << "a moved window is the same native window";
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 8);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Other");

    // The list is the complete set of top-level windows, so one that is left out is destroyed.
    backend->TopLevelsChanged({});
    EXPECT_EQ(backend->NativeWindowOf(7), nullptr);
}

TEST_F(SdlOffscreen, PresentScalesEachPixelToASquare)
{
    backend->Flush();
    struct Case {
        int x, y;
        Uint32 pixel;
    } cases[] = {
        {0, 0, 0x102030},
        {2, 0, 0xFF0000},
        {3, 1, 0xFF0000},
        {4, 0, 0x102030},
        {6, 4, 0x00FF00},
        {7, 5, 0x00FF00},
    };
    // Layer pixel (1, 0) covers native columns 2 to 3 and rows 0 to 1; (3, 2) covers columns 6 to
    // 7 and rows 4 to 5. Column 4 is the first one past the red square.
    for (const Case& c : cases)
        EXPECT_EQ(NativeAt(c.x, c.y), c.pixel) << c.x << "," << c.y;

    // A later present sends only its rectangle.
    surface->Put(0, 2, 0x0000FF);
    // Changed in the surface but left out of the rectangle presented next, so the window must keep
    // the old colour there.
    surface->Put(2, 1, 0x0000FF);
    // Right and bottom are exclusive: this is the single pixel (0, 2), native columns 0 to 1 and
    // rows 4 to 5.
    backend->Present(7, {0, 2, 1, 3});
    backend->Flush();
    EXPECT_EQ(NativeAt(1, 5), 0x0000FFu);
    EXPECT_EQ(NativeAt(4, 2), 0x102030u) << "outside the dirty rectangle nothing changes";
}

TEST_F(SdlOffscreen, InputInLayerCoordinates)
{
    Take();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = WindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 2;
    e.button.x = 5; // native pixels: 2 layer pixels and a half
    e.button.y = 3;
    SDL_PushEvent(&e);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = WindowId();
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_F4;
    key.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&key);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = WindowId();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);

    auto out = Take();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, InputEvent::Type::MouseDown);
    EXPECT_EQ(out[0].screen, (POINT{102, 51}));
    EXPECT_EQ(out[0].clicks, 2);
    EXPECT_EQ(out[0].button, 1);
    EXPECT_EQ(out[0].window, 7) << "a press names the window it came in";
    EXPECT_EQ(out[1].type, InputEvent::Type::KeyDown);
    EXPECT_EQ(out[1].key, VK_F4);
    EXPECT_TRUE(out[1].alt);
    EXPECT_EQ(out[2].type, InputEvent::Type::CloseRequest);
    EXPECT_EQ(out[2].window, 7);
}

TEST_F(SdlOffscreen, ASizeFromOutsideIsReportedAndShownAroundThePicture)
{
    view.desktopColour = 0xC0C0C0;
    backend->TopLevelsChanged({view});
    Take();
    // The desktop, not the layer, sizes the native window.
    SDL_SetWindowSize(backend->NativeWindowOf(7), 20, 12);
    auto out = Take();
    auto resized =
        std::find_if(out.begin(), out.end(), [](const InputEvent& e) { return e.type == InputEvent::Type::Resized; });
    ASSERT_NE(resized, out.end());
    EXPECT_EQ(resized->window, 7);
    EXPECT_EQ(resized->size, (SIZE{10, 6}));
    backend->Flush();
    struct Case {
        int x, y;
        Uint32 pixel;
    } cases[] = {
        {0, 0, 0x102030},                     // the picture, as it was
        {7, 5, 0x00FF00}, {8, 0, 0xC0C0C0},   // right of it
        {19, 11, 0xC0C0C0}, {0, 6, 0xC0C0C0}, // below it
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeAt(c.x, c.y), c.pixel) << c.x << "," << c.y;
    // A size of the layer's own is no news.
    view.rect = {100, 50, 106, 54};
    surface->Resize(6, 4);
    backend->TopLevelsChanged({view});
    out = Take();
    EXPECT_TRUE(
        std::none_of(out.begin(), out.end(), [](const InputEvent& e) { return e.type == InputEvent::Type::Resized; }));
}

TEST_F(SdlOffscreen, TypedTextInWindows1252)
{
    Take();
    struct Case {
        const char* utf8;
        // One byte for each expected Char event; empty when the text must produce none.
        std::vector<BYTE> ansi;
    } cases[] = {
        {"a", {'a'}},
        {"\xC3\xA9", {0xE9}},     // é
        {"\xE2\x82\xAC", {0x80}}, // the euro sign
        {"\xC4\x81", {}},         // ā: not in the code page, refused
        {"ok", {'o', 'k'}},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = WindowId();
        // The event was zeroed, so copying at most one byte less than the buffer leaves it
        // terminated.
        std::strncpy(e.text.text, c.utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
        std::vector<BYTE> got;
        for (const InputEvent& in : Take()) {
            EXPECT_EQ(in.type, InputEvent::Type::Char);
            got.push_back(in.ch);
        }
        EXPECT_EQ(got, c.ansi) << c.utf8;
    }
}

TEST_F(SdlOffscreen, WakeFromAnotherThreadEndsTheWait)
{
    Take();
    // The wake may come before the wait begins or during it; both must end it, so the threads are
    // not synchronised.
    std::thread other([this] { backend->Wake(); });
    std::vector<InputEvent> out;
    // No time limit: a lost wake would show as a test that hangs.
    backend->WaitForEvents(std::nullopt, out);
    other.join();
    ASSERT_FALSE(out.empty());
    // Only the last event is checked, as others may have been queued ahead of the wake.
    EXPECT_EQ(out.back().type, InputEvent::Type::Wake);
}

// SDL waits only on its display connection; the loop's own descriptors are
// watched by a thread of the back end, which must end the wait when one is
// ready, rest once it has, and watch again when the loop arms it again.
TEST_F(SdlOffscreen, AReadyDescriptorEndsTheWaitEachTimeItIsArmed)
{
    Take();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::vector<WatchedDescriptor> watched{{ends[0], true, false}};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds{20});
            const char byte = 'x';
            EXPECT_EQ(write(ends[1], &byte, 1), 1);
        });
        // The watcher ends the wait with a wake-up of the loop; a wait that only
        // timed out brings none, and a broken watcher fails after three of them.
        std::vector<InputEvent> out;
        auto woken = [&] {
            return std::any_of(out.begin(), out.end(),
                [](const InputEvent& e) { return e.type == InputEvent::Type::Wake; });
        };
        for (int wait = 0; wait < 3 && !woken(); ++wait)
            backend->WaitForEvents(std::chrono::seconds{10}, out, watched);
        writer.join();
        ASSERT_TRUE(woken());
        pollfd ready{ends[0], POLLIN, 0};
        EXPECT_EQ(poll(&ready, 1, 0), 1);
        char byte = 0;
        EXPECT_EQ(read(ends[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'x');
    }
    close(ends[0]);
    close(ends[1]);
}

TEST_F(SdlOffscreen, ScreenInLayerPixels)
{
    SDL_Rect bounds{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    // Native bounds divided by the scale of 2.
    EXPECT_EQ(backend->ScreenSize(), (SIZE{bounds.w / 2, bounds.h / 2}));
}

// On X, SDL reads a move report's place from the window's parent when it takes
// the report: one made before a window manager framed a new window comes out
// at twice its place. Such a report is no move of the desktop's: the window
// stays where the layer put it, and where the server has it.
TEST(SdlOnX, AMisreadMoveOfTheLayersOwnWindowIsNoMove)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    const PrivateScreen screen("640x480x24");
    ASSERT_FALSE(screen.display.empty()) << "Xvfb gave no display";
    setenv("DISPLAY", screen.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<SdlBackend> backend = SdlBackend::Create({1, false, {}}, error);
    ASSERT_TRUE(backend) << error;
    auto surface = std::make_shared<Surface>(40, 30, 0x102030);
    TopLevelView view;
    view.window = 7;
    view.rect = {120, 80, 160, 110};
    view.visible = true;
    view.surface = surface;
    view.title = "Box";
    backend->TopLevelsChanged({view});
    std::vector<InputEvent> out;
    backend->WaitForEvents(std::chrono::milliseconds{200}, out);
    const Uint32 id = SDL_GetWindowID(backend->NativeWindowOf(7));
    const struct {
        const char* what;
        POINT reported;
    } cases[] = {
        {"twice its place", {240, 160}},
        {"its place again", {120, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Event moved{};
        moved.type = SDL_WINDOWEVENT;
        moved.window.windowID = id;
        moved.window.event = SDL_WINDOWEVENT_MOVED;
        moved.window.data1 = c.reported.x;
        moved.window.data2 = c.reported.y;
        SDL_PushEvent(&moved);
        out.clear();
        backend->WaitForEvents(std::chrono::milliseconds{0}, out);
        EXPECT_TRUE(std::none_of(out.begin(), out.end(),
            [](const InputEvent& e) { return e.type == InputEvent::Type::Moved; }));
    }
    // A move the desktop truly made is still news.
    ASSERT_EQ(0, std::system("xdotool search --name '^Box$' windowmove 300 200 >/dev/null"));
    out.clear();
    for (int i = 0; i < 20
         && std::none_of(out.begin(), out.end(), [](const InputEvent& e) { return e.type == InputEvent::Type::Moved; });
         ++i)
        backend->WaitForEvents(std::chrono::milliseconds{50}, out);
    auto moved =
        std::find_if(out.begin(), out.end(), [](const InputEvent& e) { return e.type == InputEvent::Type::Moved; });
    ASSERT_NE(moved, out.end());
    EXPECT_EQ(moved->screen, (POINT{300, 200}));
    backend.reset();
    unsetenv("DISPLAY");
}

} // namespace
} // namespace w16
