// MCI before the media layer's library joins the build: no device is installed,
// so every open fails with its error text and nothing plays.
#include "mmsystem/mmsystem.h"

#include <cstring>

namespace w16 {

MCIERROR mciSendCommand(MCIDEVICEID, UINT message, DWORD, DWORD_PTR)
{
    return message == MCI_OPEN ? MCIERR_DEVICE_NOT_INSTALLED : MCIERR_INVALID_DEVICE_ID;
}

BOOL mciGetErrorString(MCIERROR error, char* buffer, UINT length)
{
    if (error != MCIERR_DEVICE_NOT_INSTALLED || !buffer || length == 0)
        return FALSE;
    std::strncpy(buffer, "The media device is not installed.", length - 1);
    buffer[length - 1] = '\0';
    return TRUE;
}

BOOL sndPlaySound(LPCSTR, UINT)
{
    return FALSE;
}

} // namespace w16
