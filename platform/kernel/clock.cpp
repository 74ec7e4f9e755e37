// The local clock and the tick count: the system's clock, a pinned clock and a hand-moved one.
#include "kernel/clock.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace w16 {

namespace {

using std::chrono::days;
using std::chrono::milliseconds;

std::chrono::sys_days DaysOf(const LocalDateTime& t)
{
    return std::chrono::year_month_day{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
        std::chrono::day{static_cast<unsigned>(t.day)}};
}

// Local times are handled as plain counts on a time line without zones: the
// layer never converts between zones, it only moves a local reading along.
milliseconds ToCount(const LocalDateTime& t)
{
    return DaysOf(t).time_since_epoch() + std::chrono::hours{t.hour} + std::chrono::minutes{t.minute}
    + std::chrono::seconds{t.second} + milliseconds{t.millisecond};
}

LocalDateTime FromCount(milliseconds count)
{
    // Flooring keeps the time of day non-negative for counts before 1970: -1 ms becomes
    // 23:59:59.999 on 1969-12-31, where truncation would pick the wrong day.
    auto day = std::chrono::floor<days>(count);
    std::chrono::year_month_day ymd{std::chrono::sys_days{day}};
    std::chrono::hh_mm_ss clock{count - day};
    LocalDateTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(clock.hours().count());
    t.minute = static_cast<int>(clock.minutes().count());
    t.second = static_cast<int>(clock.seconds().count());
    t.millisecond = static_cast<int>(clock.subseconds().count());
    return t;
}

// Taken from the steady clock, so changes to the system's time do not disturb the elapsed count.
const std::chrono::steady_clock::time_point ProcessStart = std::chrono::steady_clock::now();

milliseconds SinceProcessStart()
{
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - ProcessStart);
}

bool ReadNumber(std::string_view text, std::size_t at, std::size_t width, int& out)
{
    if (at + width > text.size())
        return false;
    // The digits are checked first because from_chars would accept a minus sign, and would report
    // success after stopping early at another character.
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return std::from_chars(text.data() + at, text.data() + at + width, out).ec == std::errc{};
}

Clock& DefaultClock()
{
    static SystemClock system;
    static Clock* chosen = []() -> Clock* {
        const char* setting = std::getenv("W16_LOCAL_TIME");
        if (!setting || !*setting)
            return &system;
        if (auto start = ParseLocalTimeSetting(setting)) {
            static PinnedClock pinned{*start};
            return &pinned;
        }
        std::fprintf(stderr, "%s\n", LocalTimeSettingWarning(setting).c_str());
        return &system;
    }();
    return *chosen;
}

// Null means that no clock is installed and DefaultClock answers.
std::atomic<Clock*> Installed{nullptr};

} // namespace

int WeekdayOf(int year, int month, int day)
{
    LocalDateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    // Sunday is 0 and Saturday 6, so 1970-01-01, a Thursday, gives 4.
    return static_cast<int>(std::chrono::weekday{DaysOf(t)}.c_encoding());
}

bool IsValidDate(int year, int month, int day)
{
    // The ranges are checked before conversion because chrono's month and day hold only small
    // values; ok() then rejects dates such as 30 February.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
        std::chrono::day{static_cast<unsigned>(day)}}
        .ok();
}

// Passing through a count carries across midnight, month ends and leap days; a negative `ms` moves
// back.
LocalDateTime AddMilliseconds(const LocalDateTime& start, std::int64_t ms)
{
    return FromCount(ToCount(start) + milliseconds{ms});
}

milliseconds SystemClock::Elapsed() const
{
    return SinceProcessStart();
}

LocalDateTime SystemClock::Now() const
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    LocalDateTime t;
    // tm_year counts from 1900 and tm_mon from 0.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // A leap second reads as the last ordinary second of its minute.
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // Taken from the same reading as the seconds, so the two cannot belong to different moments.
    t.millisecond = static_cast<int>(std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

PinnedClock::PinnedClock(const LocalDateTime& start) : m_start(start), m_origin(std::chrono::steady_clock::now()) {}

milliseconds PinnedClock::Elapsed() const
{
    // Counts from the process start and not from m_origin, as SystemClock does, so pinning the
    // local time leaves the tick count alone.
    return SinceProcessStart();
}

LocalDateTime PinnedClock::Now() const
{
    // The pinned time runs on in real time: pinned at 09:00, it reads 09:01:30 after 90,000 ms.
    auto ran = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - m_origin);
    return AddMilliseconds(m_start, ran.count());
}

ManualClock::ManualClock(const LocalDateTime& start) : m_start(start) {}

LocalDateTime ManualClock::Now() const
{
    return FromCount(ToCount(m_start) + m_elapsed + m_localOffset);
}

void ManualClock::Advance(milliseconds step)
{
    // Zero and negative steps are ignored, so the elapsed count cannot go backwards.
    if (step.count() > 0)
        m_elapsed += step;
}

void ManualClock::SetLocalTime(const LocalDateTime& now)
{
    // Solves Now's sum for the offset and leaves m_elapsed untouched. Started at 09:00, advanced
    // 10 minutes and set to 12:00, the offset is 2 h 50 min, and later steps move on from 12:00.
    m_localOffset = ToCount(now) - ToCount(m_start) - m_elapsed;
}

namespace {

struct LocalTimeReading {
    std::optional<LocalDateTime> moment;
    std::string problem; // why there is none: the form, or the part out of its range
};

LocalTimeReading ReadLocalTimeSetting(std::string_view text)
{
    LocalDateTime t;
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || !ReadNumber(text, 0, 4, t.year) || !ReadNumber(text, 5, 2, t.month) || !ReadNumber(text, 8, 2, t.day)
        || !ReadNumber(text, 11, 2, t.hour) || !ReadNumber(text, 14, 2, t.minute))
        return {std::nullopt, "is not of the form YYYY-MM-DDTHH:MM"};
    auto outside = [](const char* part, int value, int least, int most, const std::string& where = "") {
        return LocalTimeReading{std::nullopt,
            "has the " + std::string(part) + " " + std::to_string(value) + ", outside " + std::to_string(least) + " to "
                + std::to_string(most) + where};
    };
    // The first part out of range is named, in the order the value is written; a
    // day's range is its month's. Years stop at 1583, the first whole Gregorian year.
    if (t.year < 1583)
        return outside("year", t.year, 1583, 9999);
    if (t.month < 1 || t.month > 12)
        return outside("month", t.month, 1, 12);
    const auto last = std::chrono::year_month_day_last{std::chrono::year{t.year},
        std::chrono::month_day_last{std::chrono::month{static_cast<unsigned>(t.month)}}};
    const int lastDay = static_cast<int>(static_cast<unsigned>(last.day()));
    if (t.day < 1 || t.day > lastDay) {
        static const char* const months[] = {"January", "February", "March", "April", "May", "June", "July", "August",
            "September", "October", "November", "December"};
        return outside("day", t.day, 1, lastDay,
            std::string(" in ") + months[t.month - 1] + " " + std::to_string(t.year));
    }
    if (t.hour > 23)
        return outside("hour", t.hour, 0, 23);
    if (t.minute > 59)
        return outside("minute", t.minute, 0, 59);
    return {t, ""};
}

} // namespace

std::optional<LocalDateTime> ParseLocalTimeSetting(std::string_view text)
{
    return ReadLocalTimeSetting(text).moment;
}

std::string LocalTimeSettingWarning(std::string_view text)
{
    LocalTimeReading reading = ReadLocalTimeSetting(text);
    if (reading.moment)
        return "";
    return "W16_LOCAL_TIME=\"" + std::string(text) + "\" " + reading.problem + "; using the system clock";
}

Clock& ActiveClock()
{
    // Pairs with the release in InstallClock, so a thread that sees the pointer also sees the
    // clock fully built.
    Clock* installed = Installed.load(std::memory_order_acquire);
    return installed ? *installed : DefaultClock();
}

// Only the pointer is stored, so the clock must live for as long as it is installed. Passing null
// goes back to the default clock.
void InstallClock(Clock* clock)
{
    Installed.store(clock, std::memory_order_release);
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    // One reading fills the whole structure, so its fields cannot straddle a change of second or
    // day.
    LocalDateTime now = ActiveClock().Now();
    time->wYear = static_cast<WORD>(now.year);
    time->wMonth = static_cast<WORD>(now.month);
    time->wDayOfWeek = static_cast<WORD>(WeekdayOf(now.year, now.month, now.day));
    time->wDay = static_cast<WORD>(now.day);
    time->wHour = static_cast<WORD>(now.hour);
    time->wMinute = static_cast<WORD>(now.minute);
    time->wSecond = static_cast<WORD>(now.second);
    time->wMilliseconds = static_cast<WORD>(now.millisecond);
}

DWORD GetTickCount()
{
    // Wraps after 49.7 days, as the platform's count does.
    return static_cast<DWORD>(ActiveClock().Elapsed().count());
}

} // namespace w16
