// The one way sound leaves the layer: sources of samples mixed into one output.
// Not for programs: MMSYSTEM's drivers and the beep use it.
//
// The output runs at a rate of its own choosing, in interleaved stereo float
// samples (-1 to 1); every source renders at that rate, resampling itself. A
// real output pulls from its sources on its own audio thread; the null output
// pulls on the UI thread as the active clock moves, and keeps what it played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace w16 {

class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Fills `frames` stereo frames (2 × frames floats) at the output's rate and
    // returns how many it wrote; fewer than asked means the source has ended. Runs
    // on the output's thread; never blocks for long (decode ahead on a thread of
    // your own, or render cheaply here).
    virtual std::size_t Render(float* out, std::size_t frames) = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the device on first use. False when there is none; nothing is printed.
    virtual bool Open() = 0;
    // Frames per second, once open.
    virtual int Rate() const = 0;
    // Plays `source` from now on, mixed with whatever else plays. `finished` runs
    // once, on any thread, after the source's last frame has been played, unless
    // Stop came first. Returns the stream's id, 0 when the output cannot play.
    virtual unsigned Start(std::shared_ptr<SampleSource> source, std::function<void()> finished) = 0;
    // Ends a stream at once; its `finished` does not run once this returns, and
    // its source is no longer called.
    virtual void Stop(unsigned stream) = 0;
    // Frames of the stream played so far (handed to the device); for keeping pictures in step.
    virtual std::uint64_t PlayedFrames(unsigned stream) const = 0;
};

// The sound device through SDL's audio, or nullptr in a build without one.
std::unique_ptr<AudioOutput> MakeDeviceAudioOutput();

} // namespace w16
