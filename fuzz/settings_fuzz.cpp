// Fuzzes the settings reader: any bytes in "KELDOWAN.INI" must read without a crash
// and leave a record whose text is terminated inside its buffer.
#include "almanac/core/settings.h"
#include "reach.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

fuzzreach::Reach NumberSet("a number setting changed");
fuzzreach::Reach FontSet("the font's face changed");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    ResetSettings();
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!file)
        return 0;
    ReadSettingsFrom(file);
    std::fclose(file);
    const SettingsRecord read = CurrentSettings;
    ResetSettings();
    if (std::memcmp(&read.Colours, &CurrentSettings.Colours, sizeof read.Colours) != 0
        || read.DelayTime != CurrentSettings.DelayTime)
        NumberSet.Hit();
    if (std::strncmp(read.ControlFontName, CurrentSettings.ControlFontName, sizeof read.ControlFontName) != 0)
        FontSet.Hit();
    CurrentSettings = read;
    if (std::memchr(CurrentSettings.ControlFontName, '\0', sizeof CurrentSettings.ControlFontName) == nullptr)
        std::abort();
    return 0;
}
