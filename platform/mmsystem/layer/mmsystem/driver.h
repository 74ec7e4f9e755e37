// What an MCI driver gives the command layer: one object per open device. The
// command layer (mci.cpp) owns the device table, the parameter blocks, MCI_WAIT
// and the notifications; a driver only plays.
#pragma once

#include "mmsystem/mmsystem.h"

#include <functional>
#include <memory>
#include <string>

namespace w16 {

class MciDevice {
public:
    virtual ~MciDevice() = default;
    // Starts playing from the beginning (or from where a stop left it). `ended`
    // runs once, on the UI thread or any other, when playback has reached its
    // end; never after Stop or the device's destruction. 0 or an MCIERR_ code.
    virtual MCIERROR Play(std::function<void()> ended) = 0;
    // Stops playing; 0 also when it was not playing.
    virtual MCIERROR Stop() = 0;
    virtual DWORD Mode() const = 0;     // MCI_MODE_PLAY or MCI_MODE_STOP
    virtual DWORD LengthMs() const = 0; // the element's length in milliseconds
    virtual MCIERROR Window(HWND*) const { return MCIERR_UNSUPPORTED_FUNCTION; }
    // The window a play is for (the one its notification goes to), told before
    // the play; a driver with a window of its own keeps it above that one.
    virtual void PlayingFor(HWND) {}
    // Called by a driver whose window the user closed: the command layer stops the
    // device and posts MCI_NOTIFY_ABORTED for a play that waits for its end.
    std::function<void()> aborted;
};

// Opens `hostPath` as a device of the driver's type; nullptr with `error` set
// when it cannot (MCIERR_FILE_NOT_FOUND, MCIERR_INVALID_FILE, …).
using MciDriverOpen = std::function<std::unique_ptr<MciDevice>(const std::string& hostPath, MCIERROR& error)>;

// The drivers, by type name ("waveaudio", "sequencer", "avivideo").
std::unique_ptr<MciDevice> OpenWaveDevice(const std::string& hostPath, MCIERROR& error);
std::unique_ptr<MciDevice> OpenSequencerDevice(const std::string& hostPath, MCIERROR& error);
std::unique_ptr<MciDevice> OpenVideoDevice(const std::string& hostPath, MCIERROR& error);

// The drivers' shared answer when there is no sound device (or it is taken):
// every driver that plays sound gives this code, so that the text is the same.
inline constexpr MCIERROR MCIERR_NO_SOUND_DEVICE = MCIERR_HARDWARE;

} // namespace w16
