// volmirex: the picture viewer's entry.
#include "user/program.h"
#include "viewer/ui/viewer.h"
#include "volmirex_resources.h"

int main(int argc, char** argv)
{
    return w16::RunWindowsProgram(argc, argv, {VolmirexResources, VolmirexResourcesCount}, VolmirexMain);
}
