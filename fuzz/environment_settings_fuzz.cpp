// Fuzzes the readers of the layer's settings that carry more than a path:
// W16_SCALE, W16_SCREENSHOT_AFTER and W16_LOCAL_TIME. Any text is taken or
// refused; what is taken lies in its range and reads back the same when written
// in the setting's own form, and a refused moment always has its warning.
#include "backend/settings.h"
#include "kernel/clock.h"
#include "reach.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace w16;

namespace {

fuzzreach::Reach Scale("a scale taken");
fuzzreach::Reach Seconds("a number of seconds taken");
fuzzreach::Reach Moment("a local time taken");
fuzzreach::Reach Refused("a local time refused with its reason");

int DaysIn(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (std::optional<int> scale = ReadScaleSetting(text)) {
        if (*scale < 1 || *scale > 4 || text != std::to_string(*scale))
            std::abort();
        Scale.Hit();
    }

    if (std::optional<std::chrono::milliseconds> after = ReadSecondsSetting(text)) {
        if (after->count() < 0 || after->count() >= 86400 * 1000LL || text.empty())
            std::abort();
        Seconds.Hit();
    }

    const std::optional<LocalDateTime> moment = ParseLocalTimeSetting(text);
    const std::string warning = LocalTimeSettingWarning(text);
    if (moment) {
        const LocalDateTime& t = *moment;
        if (!warning.empty() || t.year < 1583 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1
            || t.day > DaysIn(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59)
            std::abort();
        char written[32];
        std::snprintf(written, sizeof written, "%04d-%02d-%02dT%02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
        if (ParseLocalTimeSetting(written) != moment)
            std::abort();
        Moment.Hit();
    } else {
        if (warning.rfind("W16_LOCAL_TIME=", 0) != 0)
            std::abort();
        Refused.Hit();
    }
    return 0;
}
