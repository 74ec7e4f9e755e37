// What the almanac's window tests share: a Windows directory of each test's own,
// fresh settings, and the program's instance.
#pragma once

#include "almanac/core/settings.h"
#include "kernel/files.h"
#include "kernel/resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "keldowan_resources.h"

class AlmanacTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test processes run side by side: each test has a directory of its own.
        dir = std::filesystem::path(::testing::TempDir())
            / (std::string("keldowan-") + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()
                + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        w16::ResetDriveTable();
        ResetSettings();
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    void WriteSettings(const std::string& lines) { std::ofstream(dir / "KELDOWAN.INI") << lines; }
    static w16::HINSTANCE Instance()
    {
        static w16::HINSTANCE instance = w16::RegisterInstance({KeldowanResources, KeldowanResourcesCount});
        return instance;
    }

    std::filesystem::path dir;
};
