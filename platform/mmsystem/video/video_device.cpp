// The "avivideo" driver: an open movie, its window, and the clock its pictures
// keep to.
//
// Sections: the movie window (class, procedure, which device a window shows);
// the device (open, play, stop, the presenting timer, the user's close).
//
// Pictures are presented on the UI thread by a layer timer. Each is due at its
// time on the sound's clock (the frames the output has played), or, for a
// movie without sound (or without a sound device to play it) and after the
// sound has ended, on the active clock; the newest due picture is shown and
// older ones due with it are skipped.
#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/objects.h"
#include "gdi/surface_dc.h"
#include "kernel/clock.h"
#include "kernel/codepage.h"
#include "mmsystem/audio.h"
#include "mmsystem/driver.h"
#include "movie_playback.h"
#include "user/event_sources.h"
#include "user/styles.h"
#include "user/user.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

namespace w16 {

namespace {

constexpr char MovieClassName[] = "AVIVideo";
constexpr DWORD MovieStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// How often the presenting timer looks at the clock: well under a picture's
// period at 25 or 30 a second, so a picture is shown at most this late.
constexpr auto PresentPeriod = std::chrono::milliseconds{5};
// How long a play may wait for the first pictures and sound to be decoded.
constexpr auto ReadyLimit = std::chrono::seconds{2};

class VideoDevice;

// --- The movie window ------------------------------------------------------------------------

std::vector<std::pair<HWND, VideoDevice*>>& MovieWindows()
{
    static std::vector<std::pair<HWND, VideoDevice*>> windows;
    return windows;
}

VideoDevice* DeviceOfWindow(HWND hwnd)
{
    for (const auto& [window, device] : MovieWindows())
        if (window == hwnd)
            return device;
    return nullptr;
}

LRESULT MovieWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void RegisterMovieClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASS wc;
    wc.lpfnWndProc = MovieWindowProc;
    wc.hCursor = LoadCursor(HINSTANCE{}, IDC_ARROW);
    wc.hbrBackground = HBRUSH{GetStockObject(BLACK_BRUSH)};
    wc.lpszClassName = MovieClassName;
    registered = RegisterClass(&wc) != 0;
}

// The caption: the file's name without its folders, in the program's code page.
std::string CaptionOf(const std::string& hostPath)
{
    const std::size_t slash = hostPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    AnsiConversion ansi = Utf8ToAnsi(name);
    return ansi.ok ? ansi.text : name;
}

// --- The device ------------------------------------------------------------------------------

class VideoDevice final : public MciDevice {
public:
    static std::unique_ptr<VideoDevice> Open(const std::string& hostPath, MCIERROR& error);
    ~VideoDevice() override;
    VideoDevice(const VideoDevice&) = delete;
    VideoDevice& operator=(const VideoDevice&) = delete;

    MCIERROR Play(std::function<void()> ended) override;
    MCIERROR Stop() override;
    DWORD Mode() const override { return m_playing ? MCI_MODE_PLAY : MCI_MODE_STOP; }
    DWORD LengthMs() const override { return static_cast<DWORD>(m_info.lengthUs / 1000); }
    MCIERROR Window(HWND* window) const override;
    void PlayingFor(HWND window) override;

    void Paint(HDC hdc) const;
    void UserClosed();
    // The program destroyed the window itself: the handle is forgotten, so that
    // nothing is ever done to another window that comes to bear its number.
    void WindowGone() { m_window = HWND{}; }

private:
    VideoDevice() = default;
    std::int64_t ClockUs() const;
    void Tick(bool mayFinish);
    void Show(std::shared_ptr<Surface> picture);
    void Halt();

    std::string m_hostPath;
    AviInfo m_info;
    AudioOutput* m_output = nullptr;
    int m_audioRate = 0; // 0: the movie plays without sound
    std::unique_ptr<MoviePlayback> m_run;
    HWND m_window;
    std::shared_ptr<Surface> m_picture;
    HBITMAP m_bitmap; // over m_picture

    bool m_playing = false;
    bool m_atEnd = false;
    // A play for a window makes the movie window owned by it, so that it stays
    // above that window however late the program shows it (a play begun in a
    // dialog's WM_INITDIALOG), and under any box opened after it (a question
    // centred on top). A play that names no window raises the movie once, at
    // the first look of the loop after it, and never again, for that box's sake.
    bool m_owned = false;
    bool m_raise = false;
    std::function<void()> m_ended;
    LayerTimer m_timer;
    unsigned m_stream = 0;
    std::shared_ptr<std::atomic<bool>> m_soundDone;
    bool m_soundEnded = false;
    std::int64_t m_positionUs = 0; // where a stop left the movie
    std::int64_t m_fromUs = 0;     // where this stretch of play began
    DWORD m_fromTick = 0;
    std::int64_t m_soundEndUs = 0;
    DWORD m_soundEndTick = 0;
    std::int64_t m_lastClockUs = 0;
    std::int64_t m_lastPictureUs = -1;
};

std::unique_ptr<VideoDevice> VideoDevice::Open(const std::string& hostPath, MCIERROR& error)
{
    AudioOutput& output = ActiveAudioOutput();
    // Without a sound device the sound stream is left undecoded and the movie
    // plays as a silent one does: its pictures are what the program shows, and
    // an unattended sequence must not stop at an error box for its sound.
    const int rate = output.Open() ? output.Rate() : 0;
    auto decoder = AviDecoder::OpenFile(hostPath, rate, error);
    if (!decoder)
        return nullptr;

    RegisterMovieClass();
    auto device = std::unique_ptr<VideoDevice>(new VideoDevice);
    device->m_hostPath = hostPath;
    device->m_info = decoder->Info();
    device->m_output = &output;
    device->m_audioRate = device->m_info.hasAudio ? rate : 0;
    // Decoding starts now, so that the play finds its first pictures ready.
    device->m_run = std::make_unique<MoviePlayback>(std::move(decoder), device->m_audioRate);

    RECT frame{0, 0, device->m_info.width, device->m_info.height};
    AdjustWindowRect(&frame, MovieStyle, FALSE);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    device->m_window = CreateWindow(MovieClassName, CaptionOf(hostPath).c_str(), MovieStyle, x, y, width, height,
        HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    if (!device->m_window) {
        error = MCIERR_CREATEWINDOW;
        return nullptr;
    }
    MovieWindows().emplace_back(device->m_window, device.get());
    error = 0;
    return device;
}

VideoDevice::~VideoDevice()
{
    Halt();
    m_run.reset();
    auto& windows = MovieWindows();
    windows.erase(std::remove_if(windows.begin(), windows.end(), [this](const auto& w) { return w.second == this; }),
        windows.end());
    if (m_window)
        DestroyWindow(m_window);
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

MCIERROR VideoDevice::Window(HWND* window) const
{
    if (!m_window)
        return MCIERR_NO_WINDOW;
    *window = m_window;
    return 0;
}

void VideoDevice::PlayingFor(HWND window)
{
    if (!m_window)
        return;
    // Refused for the movie window itself (a program that has its notifications sent there).
    SetWindowWord(m_window, GWW_HWNDPARENT, HandleWord(window));
    m_owned = GetWindow(m_window, GW_OWNER) != HWND{};
}

MCIERROR VideoDevice::Play(std::function<void()> ended)
{
    m_ended = std::move(ended);
    if (m_playing)
        return 0;
    if (m_atEnd) {
        // A movie played to its end starts again from a fresh read of the file.
        MCIERROR error = 0;
        auto decoder = AviDecoder::OpenFile(m_hostPath, m_audioRate, error);
        if (!decoder) {
            m_ended = nullptr;
            return error;
        }
        m_run.reset();
        m_run = std::make_unique<MoviePlayback>(std::move(decoder), m_audioRate);
        m_positionUs = 0;
        m_lastPictureUs = -1;
        m_atEnd = false;
    }
    m_run->WaitUntilReady(ReadyLimit);

    m_fromUs = m_positionUs;
    m_fromTick = GetTickCount();
    m_lastClockUs = m_fromUs;
    m_soundEnded = false;
    if (m_audioRate > 0) {
        // A device that has gone since the open, or that another program holds,
        // leaves this stretch without sound on the active clock; the decoded
        // sound that nobody pulls is dropped behind the pictures.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_stream = m_output->Start(m_run->Sound(m_fromUs), [done] { done->store(true); });
        if (m_stream)
            m_soundDone = std::move(done);
    }
    m_timer = StartLayerTimer(PresentPeriod, [this] { Tick(true); });
    m_playing = true;
    if (m_window && !IsWindowVisible(m_window))
        ShowWindow(m_window, SW_SHOW);
    m_raise = m_window != HWND{} && !m_owned;
    // The first picture shows at once; the end, even of an empty movie, comes
    // from the timer, after the command that started the play has returned.
    Tick(false);
    return 0;
}

MCIERROR VideoDevice::Stop()
{
    if (!m_playing)
        return 0;
    m_positionUs = std::max(ClockUs(), m_lastClockUs);
    Halt();
    m_ended = nullptr;
    return 0;
}

void VideoDevice::Halt()
{
    m_timer.Reset();
    if (m_stream)
        m_output->Stop(m_stream);
    m_stream = 0;
    m_soundDone.reset();
    m_playing = false;
}

std::int64_t VideoDevice::ClockUs() const
{
    if (!m_playing)
        return m_positionUs;
    if (m_soundEnded)
        return m_soundEndUs + std::int64_t{static_cast<DWORD>(GetTickCount() - m_soundEndTick)} * 1000;
    if (m_stream)
        return m_fromUs
            + static_cast<std::int64_t>(
                m_output->PlayedFrames(m_stream) * 1000000 / static_cast<std::uint64_t>(m_audioRate));
    return m_fromUs + std::int64_t{static_cast<DWORD>(GetTickCount() - m_fromTick)} * 1000;
}

void VideoDevice::Tick(bool mayFinish)
{
    if (mayFinish && m_raise) {
        m_raise = false;
        if (IsWindow(m_window))
            SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (m_stream && !m_soundEnded && m_soundDone && m_soundDone->load()) {
        // The output forgets a finished stream; the clock goes on from where it
        // was last seen, on the active clock.
        m_soundEnded = true;
        m_soundEndUs = m_lastClockUs;
        m_soundEndTick = GetTickCount();
    }
    // The output forgets a stream as it finishes, on its own thread, perhaps
    // between the look at the flag above and this one: the clock never goes back.
    const std::int64_t now = std::max(ClockUs(), m_lastClockUs);
    m_lastClockUs = now;
    int dropped = 0;
    if (auto picture = m_run->TakeDue(now, dropped)) {
        m_lastPictureUs = picture->timeUs;
        Show(std::move(picture->pixels));
    }
    const bool soundOver = !m_stream || m_soundEnded;
    if (mayFinish && soundOver && m_run->PicturesDone() && now >= m_lastPictureUs + m_info.framePeriodUs) {
        Halt();
        m_atEnd = true;
        m_positionUs = 0;
        auto ended = std::move(m_ended);
        m_ended = nullptr;
        if (ended)
            ended();
    }
}

void VideoDevice::Show(std::shared_ptr<Surface> picture)
{
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_picture = std::move(picture);
    m_bitmap = CreateBitmapOfSurface(m_picture);
    if (!m_window)
        return;
    InvalidateRect(m_window, nullptr, FALSE);
    // Painted now, not when the loop next finds the queue empty: the picture's time is now.
    UpdateWindow(m_window);
}

void VideoDevice::Paint(HDC hdc) const
{
    if (!m_bitmap) {
        RECT client{};
        GetClientRect(m_window, &client);
        FillRect(hdc, &client, HBRUSH{GetStockObject(BLACK_BRUSH)});
        return;
    }
    HDC memory = CreateCompatibleDC(hdc);
    HBITMAP old = SelectObject(memory, m_bitmap);
    BitBlt(hdc, 0, 0, m_info.width, m_info.height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

void VideoDevice::UserClosed()
{
    if (m_window)
        ShowWindow(m_window, SW_HIDE);
    if (!m_playing)
        return;
    // The command layer stops the device and tells the program; without one, stop here.
    if (aborted)
        aborted();
    else
        Stop();
}

LRESULT MovieWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    VideoDevice* device = DeviceOfWindow(hwnd);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC hdc = BeginPaint(hwnd, &paint);
        if (device)
            device->Paint(hdc);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Painting covers the whole client area; erasing first would only flicker.
        return device ? 1 : DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CLOSE:
        // The window lives as long as its device; the user's close only stops the movie.
        if (device) {
            device->UserClosed();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        if (device) {
            device->WindowGone();
            auto& windows = MovieWindows();
            windows.erase(
                std::remove_if(windows.begin(), windows.end(), [hwnd](const auto& w) { return w.first == hwnd; }),
                windows.end());
        }
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

std::unique_ptr<MciDevice> OpenVideoDevice(const std::string& hostPath, MCIERROR& error)
{
    return VideoDevice::Open(hostPath, error);
}

} // namespace w16
