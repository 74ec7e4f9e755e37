// Stand-ins for the drivers not yet in this build.
#include "mmsystem/driver.h"

namespace w16 {

#ifndef W16_HAVE_SEQUENCER
std::unique_ptr<MciDevice> OpenSequencerDevice(const std::string&, MCIERROR& error)
{
    error = MCIERR_DEVICE_NOT_INSTALLED;
    return nullptr;
}
#endif

#ifndef W16_HAVE_VIDEO
std::unique_ptr<MciDevice> OpenVideoDevice(const std::string&, MCIERROR& error)
{
    error = MCIERR_DEVICE_NOT_INSTALLED;
    return nullptr;
}
#endif

} // namespace w16
