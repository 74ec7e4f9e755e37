// The window manager's costs: a full repaint of a main-screen-sized dialog, and
// an idle window with a one-second timer.
#include "backend/headless/headless_backend.h"
#include "bench_resources.h"
#include "gdi/gdi.h"
#include "kernel/resource.h"
#include "testing/driver.h"
#include "user/user.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

using namespace w16;

namespace {

// A 150 x 150 one-bit picture, black rings on white, as a date picture is drawn.
struct Picture {
    BITMAPINFOHEADER header;
    // The two colours must directly follow the header: RepaintProc casts the header's address to a
    // BITMAPINFO, whose colour table starts there.
    RGBQUAD colours[2];
    std::vector<BYTE> bits;
    Picture()
    {
        header.biWidth = 150;
        header.biHeight = 150;
        header.biBitCount = 1;
        colours[0] = {0, 0, 0, 0};
        colours[1] = {255, 255, 255, 0};
        // Rows of a DIB are padded to whole 32-bit words: 150 bits take 5 words, so 20 bytes.
        int stride = ((150 + 31) / 32) * 4;
        // All bits set means colour 1, white, everywhere; the loop below clears bits to draw in
        // black.
        bits.assign(static_cast<std::size_t>(stride * 150), 0xFF);
        for (int y = 0; y < 150; ++y) {
            for (int x = 0; x < 150; ++x) {
                int dx = x - 75, dy = y - 75;
                // Squared distance in bands of 200, even bands black: at dx 10, dy 0 it is 100 /
                // 200 = 0, black; at dx 15, 225 / 200 = 1, white; at dx 20, 400 / 200 = 2, black
                // again.
                if ((dx * dx + dy * dy) / 200 % 2 == 0)
                    bits[static_cast<std::size_t>(y * stride + x / 8)] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
            }
        }
    }
};

Picture ThePicture;

BOOL RepaintProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message != WM_PAINT)
        return FALSE;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    RECT client;
    GetClientRect(dialog, &client);
    // The bitmap is made anew from the DIB at every paint, so the measured repaint includes that
    // conversion.
    HBITMAP bitmap = CreateDIBitmap(dc, &ThePicture.header, CBM_INIT, ThePicture.bits.data(),
        reinterpret_cast<const BITMAPINFO*>(&ThePicture.header), DIB_RGB_COLORS);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP old = SelectObject(memory, bitmap);
    // With SRCAND the white bits leave the dialog's background as it is and only the black rings
    // show. The 152 is the picture's height and a 2-pixel gap below it.
    BitBlt(dc, 2, client.bottom - 152, 150, 150, memory, 0, 0, SRCAND);
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    EndPaint(dialog, &ps);
    return TRUE;
}

void DialogRepaint(benchmark::State& state)
{
    TestDriver driver;
    HINSTANCE instance = RegisterInstance({BenchResources, BenchResourcesCount});
    HWND dialog = CreateDialog(instance, "Repaint", nullptr, RepaintProc);
    // Handles the messages of creation here, so that they stay out of the timed loop.
    driver.RunUntilIdle();
    for (auto _ : state) {
        // This only marks the client area, background included, as needing paint; the painting
        // happens in RunUntilIdle.
        InvalidateRect(dialog, nullptr, TRUE);
        driver.RunUntilIdle();
    }
    DestroyWindow(dialog);
}
BENCHMARK(DialogRepaint)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

LRESULT TickingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Kept across calls and never reset; the quit comes at each multiple of ten, so a further run
    // would also get ten ticks.
    static int ticks = 0;
    if (message == WM_TIMER && ++ticks % 10 == 0)
        PostQuitMessage(0);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Ten seconds of a window that does nothing but take a one-second tick, on the
// real clock: the loop must sleep between ticks, so the share of a core is tiny.
void IdleWindowWithOneSecondTimer(benchmark::State& state)
{
    InstallBackend(std::make_unique<HeadlessBackend>(SIZE{1024, 768}, false));
    WNDCLASS wc;
    wc.lpfnWndProc = TickingProc;
    wc.lpszClassName = "BenchIdle";
    RegisterClass(&wc);
    for (auto _ : state) {
        HWND hwnd = CreateWindow("BenchIdle", "Idle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
            nullptr, HINSTANCE{}, nullptr);
        SetTimer(hwnd, 1, 1000, nullptr);
        double cpuBefore = ProcessCpuSeconds();
        auto wallBefore = std::chrono::steady_clock::now();
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0))
            DispatchMessage(&msg);
        double cpu = ProcessCpuSeconds() - cpuBefore;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        // For example, 0.01 s of processor time in 10 s gives 0.1.
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
        DestroyWindow(hwnd);
    }
    InstallBackend(nullptr);
}
BENCHMARK(IdleWindowWithOneSecondTimer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
