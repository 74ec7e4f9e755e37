// Fuzzes the settings reader: any bytes in "KELDOWAN.INI" must read without a crash
// and leave a record whose text is terminated inside its buffer.
#include "almanac/core/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ResetSettings();
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!file)
        return 0;
    ReadSettingsFrom(file);
    std::fclose(file);
    if (std::memchr(Settings.ControlFontName, '\0', sizeof Settings.ControlFontName) == nullptr)
        std::abort();
    return 0;
}
