// quillix: the installer's entry.
#include "dde/dde.h"
#include "installer/ui/mainbox.h"
#include "quillix_resources.h"
#include "user/program.h"

int main(int argc, char** argv)
{
    // Program Manager is reached by DDE, as on the platform.
    w16::StartDdeTransport();
    int result = w16::RunWindowsProgram(argc, argv, {QuillixResources, QuillixResourcesCount}, QuillixMain);
    w16::StopDdeTransport();
    return result;
}
