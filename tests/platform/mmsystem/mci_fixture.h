// What the drivers' tests share: a window that records the MM_MCINOTIFY it gets,
// the null output on the test driver's clock, a folder for the files the tests
// write, and MCI's commands in one line each. Devices a test leaves open are
// closed after it.
#pragma once

#include "mmsystem/audio.h"
#include "mmsystem/mmsystem.h"
#include "mmsystem/null_audio.h"
#include "testing/driver.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace w16 {

struct Note {
    WPARAM code;
    WORD device;
    DWORD tick = 0; // when it arrived; not compared
    friend bool operator==(const Note& a, const Note& b) { return a.code == b.code && a.device == b.device; }
};

class MciFixture : public ::testing::Test {
protected:
    // `name` makes the folder's name; `type` is the device type Open asks for.
    MciFixture(std::string name, const char* type, int rate = 44100)
        : m_name(std::move(name)), m_type(type), m_rate(rate)
    {}

    void SetUp() override
    {
        TestDriver::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << "test driver: " << message; });
        Notes.clear();
        static const bool registered = [] {
            WNDCLASS wc;
            wc.lpfnWndProc = NotifyProc;
            wc.lpszClassName = "MciFixture";
            return RegisterClass(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        window = CreateWindow("MciFixture", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HINSTANCE{}, nullptr);
        ASSERT_TRUE(window);
        auto null = std::make_unique<NullAudioOutput>(m_rate);
        output = null.get();
        InstallAudioOutput(std::move(null));
        folder = std::filesystem::temp_directory_path() / ("w16-" + m_name + "-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        for (MCIDEVICEID id : opened)
            mciSendCommand(id, MCI_CLOSE, 0, 0);
        sndPlaySound(nullptr, 0);
        InstallAudioOutput(nullptr);
        std::filesystem::remove_all(folder);
    }

    // The notifications the window got, in order.
    static inline std::vector<Note> Notes;

    std::string Write(const std::string& name, std::span<const BYTE> bytes)
    {
        std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    MCIERROR Open(const std::string& path, MCIDEVICEID& id, const char* type = nullptr)
    {
        MCI_OPEN_PARMS open{};
        open.lpstrDeviceType = type ? type : m_type;
        open.lpstrElementName = path.c_str();
        const MCIERROR error =
            mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
        id = open.wDeviceID;
        if (!error)
            opened.push_back(id);
        return error;
    }
    MCIDEVICEID OpenOk(const std::string& path)
    {
        MCIDEVICEID id = 0;
        EXPECT_EQ(Open(path, id), 0u) << path;
        EXPECT_NE(id, 0u);
        return id;
    }
    // A command whose block names the test's window for the notification.
    MCIERROR Send(MCIDEVICEID id, UINT command, DWORD flags)
    {
        MCI_GENERIC_PARMS block{HandleWord(window)};
        return mciSendCommand(id, command, flags, reinterpret_cast<DWORD_PTR>(&block));
    }
    DWORD Status(MCIDEVICEID id, DWORD item)
    {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
        return status.dwReturn;
    }

    TestDriver driver;
    HWND window{};
    NullAudioOutput* output = nullptr;
    std::filesystem::path folder;
    std::vector<MCIDEVICEID> opened;

private:
    static LRESULT NotifyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == MM_MCINOTIFY)
            Notes.push_back({wParam, LOWORD(static_cast<DWORD>(lParam)), GetTickCount()});
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

    std::string m_name;
    const char* m_type;
    int m_rate;
};

} // namespace w16
