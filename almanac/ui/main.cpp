// keldowan: the almanac program's entry.
#include "almanac/ui/mainscreen.h"
#include "user/program.h"

extern const w16::ResourceEntry KeldowanResources[];
extern const std::size_t KeldowanResourcesCount;

int main(int argc, char** argv)
{
    return w16::RunWindowsProgram(argc, argv, {KeldowanResources, KeldowanResourcesCount}, KeldowanMain);
}
