// What the almanac's window tests share: the common almanac fixture and the program's instance.
#pragma once

#include "keldowan_resources.h"
#include "kernel/resource.h"
#include "tests/almanac/fixture.h"

// The program's instance with its built-in resources, registered once per test process.
inline w16::HINSTANCE KeldowanInstance()
{
    static w16::HINSTANCE instance = w16::RegisterInstance({KeldowanResources, KeldowanResourcesCount});
    return instance;
}
