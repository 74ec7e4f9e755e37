// The texts of MCI's error codes, as mciGetErrorString gives them.
#include "mmsystem/mmsystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace w16 {

namespace {

struct ErrorText {
    MCIERROR code;
    const char* text;
};

// Written for the person in front of the program, who did not send the command:
// what went wrong, and where it helps, what to do about it.
constexpr ErrorText Texts[] = {
    {0, "The command was carried out."},
    {MCIERR_INVALID_DEVICE_ID, "The media device is not open, or it has been closed."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The media device does not know this command."},
    {MCIERR_HARDWARE, "There is no sound device on this computer, or it is in use."},
    {MCIERR_INVALID_DEVICE_NAME, "This type of media device is not known."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory to play this file. Close some programs and try again."},
    {MCIERR_DEVICE_OPEN, "The media device is already open."},
    {MCIERR_CANNOT_LOAD_DRIVER, "The driver for this type of media could not be loaded."},
    {MCIERR_MISSING_PARAMETER, "The media command is missing a value it needs."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The media device cannot do what was asked of it."},
    {MCIERR_FILE_NOT_FOUND, "The media file cannot be found. Check that its name and folder are right."},
    {MCIERR_DEVICE_NOT_READY, "The media device is not ready. Wait a moment and try again."},
    {MCIERR_INTERNAL, "The media system met an error of its own."},
    {MCIERR_DRIVER, "The media driver failed for a reason it did not give."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The media command asks for things that cannot go together."},
    {MCIERR_DEVICE_TYPE_REQUIRED, "The type of media device was not given."},
    {MCIERR_INVALID_FILE, "The file is not a valid file of this media type, or it is damaged."},
    {MCIERR_NULL_PARAMETER_BLOCK, "The media command came without the values it needs."},
    {MCIERR_FILENAME_REQUIRED, "The media device needs the name of a file to play."},
    {MCIERR_DEVICE_NOT_INSTALLED, "This type of media device is not installed."},
    {MCIERR_WAVE_OUTPUTSINUSE, "The sound device is busy. Wait until it has finished and try again."},
    {MCIERR_WAVE_OUTPUTSUNSUITABLE, "The sound file is in a format that cannot be played on this computer."},
    {MCIERR_SEQ_NOMIDIPRESENT, "There is no MIDI synthesizer: the General MIDI sound font is not installed."},
    {MCIERR_NO_WINDOW, "The movie has no window to play in."},
    {MCIERR_CREATEWINDOW, "The window for the movie could not be made."},
    {MCIERR_FILE_READ, "The media file could not be read. It may be damaged, or you may not have permission."},
};

} // namespace

BOOL mciGetErrorString(MCIERROR error, char* buffer, UINT length)
{
    if (!buffer || length == 0)
        return FALSE;
    auto it = std::find_if(std::begin(Texts), std::end(Texts), [error](const ErrorText& t) { return t.code == error; });
    std::string text;
    if (it != std::end(Texts)) {
        text = it->text;
    } else {
        char unknown[80];
        std::snprintf(unknown, sizeof unknown, "An unknown media error occurred (number %u).", error);
        text = unknown;
    }
    std::size_t n = std::min<std::size_t>(text.size(), length - 1u);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return it != std::end(Texts) ? TRUE : FALSE;
}

} // namespace w16
