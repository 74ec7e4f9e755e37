// The layer's settings from the environment, as every back end and the audio output read them.
#include "backend/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace w16;

namespace {

// Sets one variable for the life of a test step, or leaves it unset for nullptr.
class Variable {
public:
    Variable(const char* name, const char* value) : m_name(name)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Variable() { unsetenv(m_name); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* m_name;
};

} // namespace

TEST(BackendSettings, TheScaleIsAWholeNumberFromOneToFour)
{
    struct Case {
        const char* value;
        int scale;
        bool reported;
    };
    const Case cases[] = {
        {nullptr, 0, false},
        {"", 0, false},
        {"1", 1, false},
        {"2", 2, false},
        {"4", 4, false},
        {"0", 0, true},
        {"5", 0, true},
        {"22", 0, true},
        {"2x", 0, true},
        {"-1", 0, true},
    };
    for (const Case& c : cases) {
        Variable scale("W16_SCALE", c.value);
        testing::internal::CaptureStderr();
        const DisplaySettings settings = DisplaySettingsFromEnvironment();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(settings.scale, c.scale) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(said.find("W16_SCALE") != std::string::npos, c.reported) << said;
    }
}

TEST(BackendSettings, AnyValueButZeroEndsAfterTheFirstPresent)
{
    struct Case {
        const char* value;
        bool exits;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        Variable exit("W16_EXIT_AFTER_FIRST_PRESENT", c.value);
        EXPECT_EQ(DisplaySettingsFromEnvironment().exitAfterFirstPresent, c.exits) << (c.value ? c.value : "(unset)");
    }
}

TEST(BackendSettings, OnlyNoneSwitchesTheSoundOffAndAnUnknownValueIsToldOnce)
{
    {
        // First in this process: the line is told once per process.
        Variable audio("W16_AUDIO", "speakers");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(AudioSwitchedOff());
        EXPECT_FALSE(AudioSwitchedOff());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("W16_AUDIO=\"speakers\""), std::string::npos) << said;
        EXPECT_EQ(said.find("W16_AUDIO", said.find("W16_AUDIO") + 1), std::string::npos) << said;
    }
    struct Case {
        const char* value;
        bool off;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"device", false}, {"none", true}, {"None", false}};
    for (const Case& c : cases) {
        Variable audio("W16_AUDIO", c.value);
        EXPECT_EQ(AudioSwitchedOff(), c.off) << (c.value ? c.value : "(unset)");
    }
}
