// The fixture every almanac test that touches the settings shares: a Windows
// directory of each test's own, and the settings back at their defaults.
#pragma once

#include "almanac/core/settings.h"
#include "kernel/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class AlmanacTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test processes run side by side: each test has a directory of its own.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir())
            / (std::string("keldowan-") + test->test_suite_name() + "-" + test->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        w16::ResetDriveTable();
        ResetSettings();
    }
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
        ResetSettings();
    }

    // The settings file's bytes, as the program finds and leaves them.
    void WriteSettings(const std::string& content) { std::ofstream(dir / "KELDOWAN.INI", std::ios::binary) << content; }
    std::string ReadSettings() const
    {
        std::ifstream in(dir / "KELDOWAN.INI", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir;
};
