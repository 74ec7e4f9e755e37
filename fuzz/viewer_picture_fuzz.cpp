// Fuzzes the viewer's set-up and painting with malformed records and pictures:
// the input's first two bytes give the record's length, the record follows and
// the picture is the rest. The picture window opens, paints and closes on the
// headless screen, and the picture is painted once more into a memory DC at
// the record's size; nothing may be read outside either resource.
//
// The layer is one process-wide state that every input shares, so each input
// must leave it as it found it: the viewer's close posts the quit message that
// ends its program, which is taken here before the next input (else every later
// dialog would end before it painted); the driver's step must have run (it runs
// only while the dialog waits, so an input whose dialog never waited fails);
// the instance is made once and its table refilled; and the live handles may
// not grow from input to input.
//
// The record's next program and media file are blanked: a fuzzer must not start
// programs or open files of its own choosing. Its width and height are kept as
// they come, up to 32767 x 32767: the window is made that large, and is backed
// only where the screen shows it.
#include "gdi/gdi.h"
#include "kernel/handles.h"
#include "kernel/resource.h"
#include "reach.h"
#include "testing/driver.h"
#include "viewer/core/picture_info.h"
#include "viewer/ui/mainbox.h"
#include "viewer/ui/viewer.h"
#include "viewer/ui/volmirex_ids.h"
#include "volmirex_resources.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace w16;

// Fontconfig keeps what it allocates for the life of the process, which the
// leak checker would report at the first input that draws text.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

fuzzreach::Reach DialogWaited("the picture window shown and waiting");
fuzzreach::Reach PictureDrawn("a picture drawn into the memory DC");
fuzzreach::Reach NothingDrawn("a record or picture that draws nothing");

// Live handles may differ between inputs by what the layer makes once on first
// use (a font, a stock object); one leaked per input passes this within a run.
constexpr std::size_t HandleSlack = 64;

// A colour no seed's picture holds at the corner that is looked at.
constexpr COLORREF Untouched = RGB(1, 2, 3);

bool StepRan;

void PaintByHand()
{
    HWND window = GetActiveWindow();
    if (!window)
        std::abort();
    StepRan = true;
    DialogWaited.Hit();
    // The same picture once more, by hand, into a bitmap the size of the screen.
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 640, 480);
    HGDIOBJ previous = SelectObject(memory, canvas);
    HBRUSH untouched = CreateSolidBrush(Untouched);
    const RECT all{0, 0, 640, 480};
    FillRect(memory, &all, untouched);
    DeleteObject(untouched);
    HRSRC info = FindResource(ViewerInstance, "Picture", RT_BITMAP);
    HGLOBAL resource = info ? LoadResource(ViewerInstance, info) : HGLOBAL{};
    const int height = PictureRecord.Height();
    PaintPicture(window, memory, resource, PictureRecord.Width(), height, PictureRecord.BitCount());
    // The lowest row is the first a picture holds: drawn whenever anything is.
    if (height > 0 && height <= 480 && GetPixel(memory, 0, height - 1) != Untouched)
        PictureDrawn.Hit();
    else
        NothingDrawn.Hit();
    if (resource)
        FreeResource(resource);
    SelectObject(memory, previous);
    DeleteObject(canvas);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    SendMessage(window, WM_COMMAND, CmdClose, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    fuzzreach::Input();
    const std::size_t recordSize = std::min<std::size_t>(static_cast<std::size_t>(data[0] | data[1] << 8), size - 2);
    // Each resource in a block of its own size, so a read past its end is a read past the allocation.
    auto record = std::make_unique<BYTE[]>(std::max<std::size_t>(recordSize, 1));
    std::memcpy(record.get(), data + 2, recordSize);
    for (std::size_t at = PictureField::NextProgram; at < PictureField::MediaFile + PictureField::MediaFileWidth;
         ++at) {
        if (at < recordSize)
            record[at] = 0;
    }
    const std::size_t pictureSize = size - 2 - recordSize;
    auto picture = std::make_unique<BYTE[]>(std::max<std::size_t>(pictureSize, 1));
    std::memcpy(picture.get(), data + 2 + recordSize, pictureSize);

    // One instance for the whole run, its overriding table refilled for every
    // input: a load copies the bytes, and every load ends before the input does.
    static ResourceEntry prepared[2];
    prepared[0] = {10, nullptr, 0, "PictureInformation", record.get(), recordSize};
    prepared[1] = {2, nullptr, 0, "Picture", picture.get(), pictureSize};
    static TestDriver* driver = [] {
        TestDriver::SetFailureHandler([](const std::string&) { std::abort(); });
        return new TestDriver({1994, 3, 5, 9, 30, 0, 0}, {640, 480});
    }();
    static HINSTANCE instance = [] {
        HINSTANCE made = RegisterInstance({VolmirexResources, VolmirexResourcesCount});
        AddInstanceResources(made, prepared);
        return made;
    }();

    StepRan = false;
    driver->Then(PaintByHand);
    VolmirexMain(instance, HINSTANCE{}, "", SW_SHOWNORMAL);
    if (!StepRan)
        std::abort();
    // The quit the close posted, and whatever else the program left, end with its input.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    static const std::size_t firstHandles = LiveHandleCount();
    if (LiveHandleCount() > firstHandles + HandleSlack) {
        for (int k = 0; k <= static_cast<int>(HandleKind::RemoteWindow); ++k)
            std::fprintf(stderr, "kind %d: %zu\n", k, LiveHandleCount(static_cast<HandleKind>(k)));
        std::abort();
    }
    return 0;
}
