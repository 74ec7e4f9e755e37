// The fixture resources that the build compiles into the test program, and
// small helpers shared by the resource tests.
#pragma once

#include "kernel/resource.h"
#include "test_resources.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

// One instance for the whole test program, as a program has one.
inline w16::HINSTANCE FixtureInstance()
{
    static const w16::HINSTANCE instance =
        w16::RegisterInstance(std::span<const w16::ResourceEntry>(TestResources, TestResourcesCount));
    return instance;
}

inline std::vector<w16::BYTE> FixtureFile(const std::string& name)
{
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A resource's bytes, copied out between a lock and an unlock.
inline std::vector<w16::BYTE> ResourceBytes(w16::HINSTANCE instance, w16::LPCSTR name, w16::LPCSTR type)
{
    w16::HRSRC info = w16::FindResource(instance, name, type);
    w16::HGLOBAL data = w16::LoadResource(instance, info);
    const auto* p = static_cast<const w16::BYTE*>(w16::LockResource(data));
    std::vector<w16::BYTE> bytes;
    if (p)
        bytes.assign(p, p + w16::SizeofResource(instance, info));
    w16::UnlockResourceData(data);
    w16::FreeResource(data);
    return bytes;
}
