// keldowan: the almanac program's entry.
#include "almanac/ui/mainscreen.h"
#include "dde/dde.h"
#include "keldowan_resources.h"
#include "user/program.h"

int main(int argc, char** argv)
{
    // Every program of ours can be reached by DDE, as on the platform; the almanac answers nothing.
    w16::StartDdeTransport();
    int result = w16::RunWindowsProgram(argc, argv, {KeldowanResources, KeldowanResourcesCount}, KeldowanMain);
    w16::StopDdeTransport();
    return result;
}
