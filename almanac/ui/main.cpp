// keldowan: the almanac program's entry.
#include "almanac/ui/mainscreen.h"
#include "keldowan_resources.h"
#include "user/program.h"

int main(int argc, char** argv)
{
    return w16::RunWindowsProgram(argc, argv, {KeldowanResources, KeldowanResourcesCount}, KeldowanMain);
}
