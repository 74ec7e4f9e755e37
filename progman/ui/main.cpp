// progman: our Program Manager, a DDE server that turns groups into menu folders.
#include "dde/dde.h"
#include "progman/ui/progman_window.h"
#include "progman_resources.h"
#include "user/program.h"

int main(int argc, char** argv)
{
    // Without the transport, nobody can reach us; the window still shows what is there.
    w16::StartDdeTransport();
    int result = w16::RunWindowsProgram(argc, argv, {ProgmanResources, ProgmanResourcesCount}, ProgmanMain);
    w16::StopDdeTransport();
    return result;
}
