// The local clock and the millisecond tick count, behind one replaceable clock object.
//
// Everything in the layer and the programs that asks for the time goes through
// ActiveClock(): the system's own clock by default, a clock pinned to a chosen
// moment when W16_LOCAL_TIME is set, or a clock that a test moves by hand.
#pragma once

#include "kernel/types.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace w16 {

// A civil local date and time; weekday 0 is Sunday.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59
    int millisecond = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Weekday (0 = Sunday) of a Gregorian date.
int WeekdayOf(int year, int month, int day);
bool IsValidDate(int year, int month, int day);
// The moment `ms` milliseconds after `start` (ms may be negative).
LocalDateTime AddMilliseconds(const LocalDateTime& start, std::int64_t ms);

class Clock {
public:
    virtual ~Clock() = default;
    // Time since the clock began; never goes backwards. Drives tick counts and timers.
    virtual std::chrono::milliseconds Elapsed() const = 0;
    virtual LocalDateTime Now() const = 0;
};

// The operating system's local time.
class SystemClock final : public Clock {
public:
    std::chrono::milliseconds Elapsed() const override;
    LocalDateTime Now() const override;
};

// Starts at a chosen local moment and runs on at real speed.
class PinnedClock final : public Clock {
public:
    explicit PinnedClock(const LocalDateTime& start);
    std::chrono::milliseconds Elapsed() const override;
    LocalDateTime Now() const override;

private:
    LocalDateTime m_start;
    std::chrono::steady_clock::time_point m_origin;
};

// Stands still until told to move; for tests and the headless back end.
class ManualClock final : public Clock {
public:
    explicit ManualClock(const LocalDateTime& start = {});
    std::chrono::milliseconds Elapsed() const override { return m_elapsed; }
    LocalDateTime Now() const override;
    void Advance(std::chrono::milliseconds step);
    // Jumps the local time without moving the tick count, as when a user sets the system date.
    void SetLocalTime(const LocalDateTime& now);

private:
    LocalDateTime m_start;
    std::chrono::milliseconds m_elapsed{0};
    std::chrono::milliseconds m_localOffset{0};
};

// Reads the W16_LOCAL_TIME form "YYYY-MM-DDTHH:MM" (years 1583 to 9999).
std::optional<LocalDateTime> ParseLocalTimeSetting(std::string_view text);
// The line that reports a value ParseLocalTimeSetting refuses: not of the form, or
// which part is out of which range. Empty for a value it takes.
std::string LocalTimeSettingWarning(std::string_view text);

// The clock in force. Unless one is installed this is the process default: a
// PinnedClock when W16_LOCAL_TIME holds a valid moment, else the SystemClock.
Clock& ActiveClock();
// Installs a clock owned by the caller; nullptr returns to the process default.
void InstallClock(Clock* clock);

// The platform's own calls over the active clock.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* time);
DWORD GetTickCount();

} // namespace w16
