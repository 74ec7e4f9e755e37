// The viewer's test fixture: prepared copies made in the test (a record and a
// picture put into an instance ahead of the built-in resources), the headless
// driver, and a next program that the test adopts, to know whether it ran.
#pragma once

#include "gdi/gdi.h"
#include "kernel/resource.h"
#include "testing/driver.h"
#include "user/menu.h"
#include "viewer/core/picture_info.h"
#include "viewer/ui/viewer.h"
#include "viewer/ui/volmirex_ids.h"
#include "volmirex_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace w16;
using namespace std::chrono_literals;

namespace viewer_test {

inline const bool DriverFailuresFailTheTest = [] {
    TestDriver::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << "test driver: " << message; });
    return true;
}();

// --- Prepared copies made in the test ----------------------------------------------------

struct Colour {
    BYTE red, green, blue;
};

// A record with the fields the tests set; the rest zero.
struct Record {
    std::vector<BYTE> bytes = std::vector<BYTE>(PictureInformationSize, 0);

    Record& Word(std::size_t at, int value)
    {
        bytes[at] = static_cast<BYTE>(value);
        bytes[at + 1] = static_cast<BYTE>(value >> 8);
        return *this;
    }
    Record& Text(std::size_t at, const std::string& text)
    {
        std::memcpy(bytes.data() + at, text.data(), text.size());
        return *this;
    }
    Record& Size(int width, int height, int bitCount)
    {
        return Word(PictureField::Width, width)
            .Word(PictureField::Height, height)
            .Word(PictureField::BitCount, bitCount);
    }
    Record& Flags(DWORD flags)
    {
        return Word(PictureField::Flags, static_cast<int>(flags & 0xFFFF))
            .Word(PictureField::Flags + 2, static_cast<int>(flags >> 16));
    }
    Record& Delay(int seconds) { return Word(PictureField::DelaySeconds, seconds); }
    Record& Palette(const std::vector<Colour>& colours)
    {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            bytes[PictureField::Palette + 3 * i] = colours[i].red;
            bytes[PictureField::Palette + 3 * i + 1] = colours[i].green;
            bytes[PictureField::Palette + 3 * i + 2] = colours[i].blue;
        }
        return *this;
    }
};

// A DIB laid out as the preparing tool writes it: the 40-byte header, the colour
// table, then the rows bottom-up, each padded to 4 bytes. `index` gives each
// pixel's table entry (or, for 24 bits, its colour through `palette`).
inline std::vector<BYTE> Picture(int width, int height, int bits, const std::vector<Colour>& palette,
    const std::function<int(int x, int y)>& index)
{
    BITMAPINFOHEADER header{};
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = static_cast<WORD>(bits);
    std::vector<BYTE> dib(sizeof header);
    std::memcpy(dib.data(), &header, sizeof header);
    const int colours = bits == 24 ? 0 : 1 << bits;
    for (int i = 0; i < colours; ++i) {
        Colour c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : Colour{0, 0, 0};
        dib.insert(dib.end(), {c.blue, c.green, c.red, 0});
    }
    const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    for (int row = height - 1; row >= 0; --row) {
        std::vector<BYTE> line(stride, 0);
        for (int x = 0; x < width; ++x) {
            const int i = index(x, row);
            if (bits == 24) {
                const Colour c = palette[static_cast<std::size_t>(i)];
                line[3 * static_cast<std::size_t>(x)] = c.blue;
                line[3 * static_cast<std::size_t>(x) + 1] = c.green;
                line[3 * static_cast<std::size_t>(x) + 2] = c.red;
            } else {
                const int bitAt = x * bits;
                const int shift = 8 - bits - bitAt % 8;
                line[static_cast<std::size_t>(bitAt / 8)] |= static_cast<BYTE>(i << shift);
            }
        }
        dib.insert(dib.end(), line.begin(), line.end());
    }
    return dib;
}

inline std::vector<Colour> Colours(int count)
{
    std::vector<Colour> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(
            {static_cast<BYTE>(i * 37 % 256), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 5 % 256)});
    return colours;
}

// One prepared copy's resources, kept for the process as instances keep their tables.
struct Prepared {
    std::vector<BYTE> record;
    std::vector<BYTE> picture;
    std::vector<ResourceEntry> entries;
};

inline HINSTANCE Prepare(const std::optional<std::vector<BYTE>>& record,
    const std::optional<std::vector<BYTE>>& picture)
{
    static std::deque<Prepared> kept;
    Prepared& p = kept.emplace_back();
    if (record) {
        p.record = *record;
        p.entries.push_back({10, nullptr, 0, "PictureInformation", p.record.data(), p.record.size()});
    }
    if (picture) {
        p.picture = *picture;
        p.entries.push_back({2, nullptr, 0, "Picture", p.picture.data(), p.picture.size()});
    }
    HINSTANCE instance = RegisterInstance({VolmirexResources, VolmirexResourcesCount});
    AddInstanceResources(instance, p.entries);
    return instance;
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // WinExec starts the next program detached, through a middle process that
        // ends at once: as the subreaper, this process becomes its parent, so it
        // is a child here from WinExec's return until it has been reaped.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(::testing::TempDir())
            / (std::string("w16-volmirex-") + test->test_suite_name() + "-" + test->name());
        fs::remove_all(root);
        fs::create_directories(root);
        saved = fs::current_path();
        fs::current_path(root);
        NewDriver();
    }
    void TearDown() override
    {
        driver.reset();
        fs::current_path(saved);
    }

    // The screen belongs to one driver at a time: the old one goes before the new one comes.
    void NewDriver(SIZE screen = {1024, 768})
    {
        driver.reset();
        driver = std::make_unique<TestDriver>(LocalDateTime{1994, 3, 5, 9, 30, 0, 0}, screen);
    }
    int Run(const Record& record, const std::optional<std::vector<BYTE>>& picture = std::nullopt,
        const char* commandLine = "")
    {
        return VolmirexMain(Prepare(record.bytes, picture), HINSTANCE{}, commandLine, SW_SHOWNORMAL);
    }
    HWND Window() { return GetActiveWindow(); }
    RECT WindowRect()
    {
        RECT r{};
        GetWindowRect(Window(), &r);
        return r;
    }
    void Close() { SendMessage(Window(), WM_COMMAND, CmdClose, 0); }
    void ClickWithRightHeld() { SendMessage(Window(), WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0); }
    bool QuitPosted()
    {
        MSG quit;
        return PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
    }
    // A next program that leaves a mark when it runs: a script, which WinExec
    // does not wait for.
    std::string NextProgram()
    {
        const fs::path script = root / "next.sh";
        std::ofstream(script) << "#!/bin/sh\necho $$ > '" << (root / "next-ran").string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }
    // Whether the last run started its next program. A started program is our
    // child (see SetUp) by the time the run returns, so no child means none was
    // started; one that was is waited for (10 seconds at most) and reaped.
    bool NextRan()
    {
        for (int i = 0; i < 2000; ++i) {
            int status = 0;
            const pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid < 0)
                return false;
            if (pid > 0)
                return fs::exists(root / "next-ran");
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "the next program did not end within 10 seconds";
        return false;
    }
    std::string MenuText(HWND window, UINT id)
    {
        char text[32] = "";
        GetMenuString(GetSystemMenu(window, FALSE), id, text, sizeof text, MF_BYCOMMAND);
        return text;
    }

    fs::path root;
    fs::path saved;
    std::unique_ptr<TestDriver> driver;
};

inline const Pixel LightGreyPixel = PixelFromColor(RGB(192, 192, 192));

inline Pixel PixelOf(Colour c)
{
    return PixelFromColor(RGB(c.red, c.green, c.blue));
}

} // namespace viewer_test

using namespace viewer_test;
