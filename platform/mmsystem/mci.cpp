// The media control interface's command layer: the table of open devices, the
// parameter blocks, MCI_WAIT and the notifications. The drivers only play.
//
// Sections: the device table; notifications; the commands; mciSendCommand.
#include "kernel/files.h"
#include "mmsystem/driver.h"
#include "user/event_sources.h"
#include "user/sent_messages.h"
#include "user/user.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <string_view>

namespace w16 {

namespace {

// --- The device table --------------------------------------------------------------

struct OpenDevice {
    std::unique_ptr<MciDevice> device;
    bool playing = false;   // as far as this layer knows: until the end, a stop or an abort
    unsigned playToken = 0; // which play an `ended` belongs to; any other is stale
    bool notifyPending = false;
    HWND notifyWindow;
};

struct DeviceTable {
    std::map<MCIDEVICEID, OpenDevice> devices;
    MCIDEVICEID lastId = 0;
    // Tokens are unique across devices, so that a late end of a closed device's
    // play cannot match a play of the device that later got its number.
    unsigned lastToken = 0;
    // Driver calls under way: a callback that arrives inside one waits for the loop.
    int inDriver = 0;
};

// Never destroyed: at exit the drivers' threads and outputs may outlive it.
DeviceTable& Table()
{
    static auto* table = new DeviceTable;
    return *table;
}

OpenDevice* Find(MCIDEVICEID id)
{
    auto& devices = Table().devices;
    auto it = devices.find(id);
    return it == devices.end() ? nullptr : &it->second;
}

// Counts up rather than reusing the lowest free number: a notification for a
// device closed a moment ago may still wait in a queue, and must not be taken
// for one of its successor. 0 is no device, and 0xFFFF is what programs keep
// for "none" (-1 in a 16-bit word).
MCIDEVICEID NewDeviceId()
{
    DeviceTable& t = Table();
    for (;;) {
        t.lastId = static_cast<MCIDEVICEID>(t.lastId >= 0xFFFE ? 1 : t.lastId + 1);
        if (!t.devices.contains(t.lastId))
            return t.lastId;
    }
}

class DriverCall {
public:
    DriverCall() { ++Table().inDriver; }
    ~DriverCall() { --Table().inDriver; }
    DriverCall(const DriverCall&) = delete;
    DriverCall& operator=(const DriverCall&) = delete;
};

// Runs `task` on the UI thread: now, when called there outside a driver call;
// else the next time the loop looks.
void OnUiThreadSoon(std::function<void()> task)
{
    if (OnUiThread() && Table().inDriver == 0)
        task();
    else
        RunOnUiThread(std::move(task));
}

// --- Notifications -----------------------------------------------------------------

void Post(HWND window, WPARAM code, MCIDEVICEID id)
{
    if (window)
        PostMessage(window, MM_MCINOTIFY, code, MAKELPARAM(id, 0));
}

HWND CallbackWindow(DWORD_PTR parameters)
{
    return HandleFromWord<HWND>(LOWORD(reinterpret_cast<const MCI_GENERIC_PARMS*>(parameters)->dwCallback));
}

// A play's notification that will not come to pass: aborted (a stop, a close),
// superseded (a newer play asking for its own).
void SettlePending(OpenDevice& d, MCIDEVICEID id, WPARAM code)
{
    if (!d.notifyPending)
        return;
    d.notifyPending = false;
    Post(d.notifyWindow, code, id);
}

void PlayEnded(MCIDEVICEID id, unsigned token)
{
    OpenDevice* d = Find(id);
    if (!d || !d->playing || d->playToken != token)
        return;
    d->playing = false;
    SettlePending(*d, id, MCI_NOTIFY_SUCCESSFUL);
}

void StopPlaying(OpenDevice& d)
{
    {
        DriverCall call;
        d.device->Stop();
    }
    d.playing = false;
    d.playToken = ++Table().lastToken;
}

// The driver's own window was closed by the user.
void DriverAborted(MCIDEVICEID id)
{
    OpenDevice* d = Find(id);
    if (!d || !d->playing)
        return;
    StopPlaying(*d);
    SettlePending(*d, id, MCI_NOTIFY_ABORTED);
}

// --- The commands ------------------------------------------------------------------

using DriverOpen = std::unique_ptr<MciDevice> (*)(const std::string&, MCIERROR&);

struct DriverEntry {
    std::string_view type;
    std::string_view extension; // for an open that names only the element
    DriverOpen open;
};

constexpr DriverEntry Drivers[] = {
    {"waveaudio", ".wav", OpenWaveDevice},
    {"sequencer", ".mid", OpenSequencerDevice},
    {"sequencer", ".rmi", OpenSequencerDevice},
    {"avivideo", ".avi", OpenVideoDevice},
};

bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool EndsWithLetters(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && SameLetters(text.substr(text.size() - end.size()), end);
}

MCIERROR Open(DWORD flags, DWORD_PTR parameters)
{
    if (!parameters)
        return MCIERR_NULL_PARAMETER_BLOCK;
    auto* block = reinterpret_cast<MCI_OPEN_PARMS*>(parameters);
    const char* element = (flags & MCI_OPEN_ELEMENT) ? block->lpstrElementName : nullptr;
    if ((flags & MCI_OPEN_ELEMENT) && !element)
        return MCIERR_FILENAME_REQUIRED;
    const DriverEntry* driver = nullptr;
    if (flags & MCI_OPEN_TYPE) {
        if (!block->lpstrDeviceType)
            return MCIERR_DEVICE_TYPE_REQUIRED;
        for (const DriverEntry& d : Drivers) {
            if (SameLetters(block->lpstrDeviceType, d.type))
                driver = &d;
        }
        if (!driver)
            return MCIERR_INVALID_DEVICE_NAME;
    } else if (element) {
        // The platform chose the device by the file's extension.
        for (const DriverEntry& d : Drivers) {
            if (EndsWithLetters(element, d.extension))
                driver = &d;
        }
        if (!driver)
            return MCIERR_INVALID_DEVICE_NAME;
    } else {
        return MCIERR_DEVICE_TYPE_REQUIRED;
    }
    // Every driver plays a file.
    if (!element)
        return MCIERR_FILENAME_REQUIRED;
    std::optional<std::string> path = HostPath(element);
    std::error_code ignored;
    if (!path || !std::filesystem::is_regular_file(*path, ignored))
        return MCIERR_FILE_NOT_FOUND;
    MCIERROR error = 0;
    std::unique_ptr<MciDevice> device;
    {
        DriverCall call;
        device = driver->open(*path, error);
    }
    if (!device)
        return error ? error : MCIERR_DRIVER;
    MCIDEVICEID id = NewDeviceId();
    device->aborted = [id] { OnUiThreadSoon([id] { DriverAborted(id); }); };
    Table().devices[id].device = std::move(device);
    block->wDeviceID = id;
    if (flags & MCI_NOTIFY)
        Post(CallbackWindow(parameters), MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

MCIERROR Play(MCIDEVICEID id, OpenDevice& d, DWORD flags, DWORD_PTR parameters)
{
    // The drivers play a whole element; positions are not theirs to seek.
    if (flags & (MCI_FROM | MCI_TO))
        return MCIERR_UNSUPPORTED_FUNCTION;
    if (flags & MCI_NOTIFY) {
        if (HWND window = CallbackWindow(parameters); IsWindow(window)) {
            DriverCall call;
            d.device->PlayingFor(window);
        }
    }
    if (!d.playing) {
        unsigned token = d.playToken = ++Table().lastToken;
        MCIERROR error = 0;
        {
            DriverCall call;
            error = d.device->Play([id, token] { OnUiThreadSoon([id, token] { PlayEnded(id, token); }); });
        }
        if (error)
            return error;
        d.playing = true;
    }
    if (flags & MCI_NOTIFY) {
        SettlePending(d, id, MCI_NOTIFY_SUPERSEDED);
        d.notifyPending = true;
        d.notifyWindow = CallbackWindow(parameters);
    }
    if (flags & MCI_WAIT) {
        // The loop serves sent messages meanwhile; one of them may close the device.
        auto length = std::chrono::milliseconds{d.device->LengthMs()};
        unsigned token = d.playToken;
        WaitForReply(
            [id, token] {
                OpenDevice* now = Find(id);
                return !now || !now->playing || now->playToken != token;
            },
            length + std::chrono::seconds{10});
    }
    return 0;
}

MCIERROR Stop(MCIDEVICEID id, OpenDevice& d, DWORD flags, DWORD_PTR parameters)
{
    // The drivers stop at once, so MCI_WAIT has nothing more to wait for.
    if (d.playing)
        StopPlaying(d);
    SettlePending(d, id, MCI_NOTIFY_ABORTED);
    if (flags & MCI_NOTIFY)
        Post(CallbackWindow(parameters), MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

MCIERROR Close(MCIDEVICEID id, DWORD flags, DWORD_PTR parameters)
{
    auto& devices = Table().devices;
    auto it = devices.find(id);
    OpenDevice& d = it->second;
    if (d.playing)
        StopPlaying(d);
    SettlePending(d, id, MCI_NOTIFY_ABORTED);
    std::unique_ptr<MciDevice> device = std::move(d.device);
    devices.erase(it);
    {
        DriverCall call;
        device.reset();
    }
    if (flags & MCI_NOTIFY)
        Post(CallbackWindow(parameters), MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

MCIERROR Status(MCIDEVICEID id, OpenDevice& d, DWORD flags, DWORD_PTR parameters)
{
    if (!parameters)
        return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_STATUS_ITEM))
        return MCIERR_MISSING_PARAMETER;
    auto* block = reinterpret_cast<MCI_STATUS_PARMS*>(parameters);
    switch (block->dwItem) {
    case MCI_STATUS_MODE: block->dwReturn = d.device->Mode(); break;
    case MCI_STATUS_LENGTH: block->dwReturn = d.device->LengthMs(); break;
    case MCI_STATUS_READY: block->dwReturn = TRUE; break;
    case MCI_DGV_STATUS_HWND: {
        HWND window;
        if (MCIERROR error = d.device->Window(&window))
            return error;
        block->dwReturn = HandleWord(window);
        break;
    }
    default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (flags & MCI_NOTIFY)
        Post(CallbackWindow(parameters), MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

} // namespace

// --- mciSendCommand ----------------------------------------------------------------

MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD flags, DWORD_PTR parameters)
{
    // The device table, the drivers' timers and the notifications are the UI thread's.
    if (!OnUiThread())
        return MCIERR_INTERNAL;
    if (message != MCI_OPEN && message != MCI_PLAY && message != MCI_STOP && message != MCI_CLOSE
        && message != MCI_STATUS)
        return MCIERR_UNRECOGNIZED_COMMAND;
    if (message == MCI_OPEN)
        return Open(flags, parameters);
    OpenDevice* d = Find(device);
    if (!d)
        return MCIERR_INVALID_DEVICE_ID;
    // A notification needs the block that names its window.
    if ((flags & MCI_NOTIFY) && !parameters)
        return MCIERR_NULL_PARAMETER_BLOCK;
    switch (message) {
    case MCI_PLAY: return Play(device, *d, flags, parameters);
    case MCI_STOP: return Stop(device, *d, flags, parameters);
    case MCI_CLOSE: return Close(device, flags, parameters);
    case MCI_STATUS: return Status(device, *d, flags, parameters);
    }
    return MCIERR_UNRECOGNIZED_COMMAND;
}

} // namespace w16
