// Lookups over the observance, tide and weekday-lore tables.
#include "almanac/core/tables.h"

#include "almanac/core/calendar.h"
#include "almanac/core/observance_data.h"

#include <cstring>

// Answers what belongs to a day, a time or a weekday by scanning constant texts. Observances and
// tides start with numbers that LeadingNumber reads straight out of the text, and what is shown
// follows the first semicolon. Weekday lore is found by the first three letters of its sentence
// instead. The Find functions give a stock text when nothing matches, so their callers get a
// string to show and need no null test.
const char NoObservancesText[] = "No observances today...";
const char NoTidesText[] = "No tides...";
const char NoLoreText[] = " ";

// The times sit at fixed places that FindTide relies on: start hour at 0, start minute at 3, end
// hour at 6, end minute at 9. The tide that crosses midnight must stay last, because it serves as
// the fallback.
const char* const TideTable[8] = {
    "01:30-04:30;The old Welsh tide of pylgaint\nThe modern tide of uht\nThe wind of Aquilo\n"
    "The direction of north-east\nThe virtues of stillness, sleep and death",
    "04:30-07:30;The old Welsh tide of bore\nThe modern tide of morntide\nThe wind of Solanus\n"
    "The direction of east\nThe virtues of arousal, awakening, fertility and vitality",
    "07:30-10:30;The old Welsh tide of anterth\nThe modern tide of undernoon\nThe wind of Eurus\n"
    "The direction of south-east\nThe virtues of gentleness, earning and gain",
    "10:30-13:30;The old Welsh tide of nawn\nThe modern tide of noontide\nThe wind of Auster\n"
    "The direction of south\nThe virtue of sustenance",
    "13:30-16:30;The old Welsh tide of echwydd\nThe modern tide of undorne\nThe wind of Africus\n"
    "The direction of south-west\nThe virtue of receptivity",
    "16:30-19:30;The old Welsh tide of gwechwydd\nThe modern tide of eventide\nThe wind of Favonius\n"
    "The direction of west\nThe virtues of parenting, joyousness, spirit, family and children",
    "19:30-22:30;The old Welsh tide of ucher\nThe modern tide of nightide\nThe wind of Cautus\n"
    "The direction of north-west\nThe virtues of creativity and teaching",
    "22:30-01:30;The old Welsh tide of dewaint\nThe modern tide of midnight\nThe wind of Septentrio\n"
    "The direction of north\nThe virtues of stasis, healing and regeneration",
};

// The spellings "whome" and "enlightnment" are the almanac's own and stay as they are.
const char* const WeekdayLoreTable[7] = {
    "Sunday - the day of the sun god... Helios, Apollo, Ogmios, Mithras... or the sun goddess, Phoebe.",
    "Monday - the day of the moon goddess, Selene, Luna and Mani.",
    "Tuesday - the day of Mars... also Ares, Tiwaz, Tiw (from whome it is named) Tuisco and Tyr.",
    "Wednesday - the day of Woden, the god of knowledge, wisdom and enlightnment... and of war.",
    "Thursday - the day of Thunor, or Thor, the god of thunder and agriculture.",
    "Friday - the day of Frigga, or Venus, the goddess of love and transformation.",
    "Saturday - the day of Seatere, Seater and Saturn, and of Loki, the Norse god of tricks and revelry.",
};

const char* FirstObservanceEntry(int monthIndex)
{
    if (monthIndex < 0 || monthIndex > 11)
        return nullptr;
    // The months share one block of text, and the start table gives each month's offset into it.
    return ObservanceText + ObservanceListStart[monthIndex];
}

const char* NextObservanceEntry(const char* entry)
{
    // Entries lie back to back, each closed by a zero byte. Nothing here detects the end of a
    // list, so a caller must stop at the entry numbered 0.
    return entry + std::strlen(entry) + 1;
}

std::int16_t LeadingNumber(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Accumulate as the 16-bit platform does, wrapping instead of overflowing.
    std::uint16_t n = 0;
    // Stopping at the first non-digit lets times be read in place: "04:30" gives 4, and the same
    // text from its fourth character gives 30.
    for (; *p >= '0' && *p <= '9'; ++p)
        n = static_cast<std::uint16_t>(n * 10u + static_cast<unsigned>(*p - '0'));
    if (negative)
        n = static_cast<std::uint16_t>(0u - n);
    // A value above 32767 comes out negative: 40000 becomes -25536.
    return static_cast<std::int16_t>(n);
}

// Text after the first semicolon of a table entry, or nullptr when it has none.
static const char* TextAfterSemicolon(const char* entry)
{
    const char* semicolon = std::strchr(entry, ';');
    return semicolon ? semicolon + 1 : nullptr;
}

// The scan shared by FindObservance and IsFestivalDay: the first entry whose
// number equals the day decides, even the closing entry (which has no text),
// before the closing number ends the list.
static const char* ScanObservances(int monthIndex, int day)
{
    const char* entry = FirstObservanceEntry(monthIndex);
    if (!entry)
        return nullptr;
    for (;; entry = NextObservanceEntry(entry)) {
        std::int16_t n = LeadingNumber(entry);
        // This test must come before the one for 0, or a closing entry could not answer for day 0.
        // A match without a semicolon yields nullptr, just as no match does.
        if (n == day)
            return TextAfterSemicolon(entry);
        if (n == 0)
            return nullptr;
    }
}

const char* FindObservance(int monthIndex, int day)
{
    // A month outside 0..11 also ends here as nullptr and gets the stock text.
    const char* text = ScanObservances(monthIndex, day);
    return text ? text : NoObservancesText;
}

bool IsFestivalDay(int monthIndex, int day)
{
    // Uses the same scan as FindObservance, so a day is marked as a festival exactly when that
    // function has an entry's text to return.
    return ScanObservances(monthIndex, day) != nullptr;
}

const char* FindTide(int hour, int minute)
{
    // Times are compared as minutes since midnight: 9:30 is 570, which falls in the third tide,
    // 450 to 630.
    int t = hour * 60 + minute;
    const char* entry = TideTable[7];
    for (int i = 0; i < 7; ++i) {
        const char* candidate = TideTable[i];
        int start = 60 * LeadingNumber(candidate) + LeadingNumber(candidate + 3);
        int end = 60 * LeadingNumber(candidate + 6) + LeadingNumber(candidate + 9);
        // The start belongs to the tide and the end does not, so 04:30 falls in the second tide
        // alone and neighbours neither overlap nor leave a gap.
        if (start <= t && t < end) {
            entry = candidate;
            break;
        }
    }
    // The last tide crosses midnight, so it takes every time the others do not,
    // without a test of its own range.
    const char* text = TextAfterSemicolon(entry);
    // Each entry in the table has a semicolon now; the stock text covers one added without it.
    return text ? text : NoTidesText;
}

static bool SameLetters(const char* a, const char* b, int count)
{
    // Folds the case of A to Z and leaves other characters alone. A text that ends early differs
    // from the other at its zero byte, or ends the loop as equal when both end there, so neither
    // is read past its end.
    for (int i = 0; i < count; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
    return true;
}

const char* FindWeekdayLore(int weekday)
{
    const char* abbreviation = WeekdayAbbreviation(weekday);
    if (!*abbreviation)
        return NoLoreText;
    // Matches by letters and not by position, so "Wed" finds the Wednesday line wherever it
    // stands. The calendar box indexes this table by column, however, so its order still matters
    // there.
    for (const char* lore : WeekdayLoreTable) {
        if (SameLetters(lore, abbreviation, 3))
            return lore;
    }
    return NoLoreText;
}
