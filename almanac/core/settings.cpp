// The settings record, its file and its colours.
#include "almanac/core/settings.h"

#include "kernel/clock.h"
#include "kernel/files.h"

#include <cstring>

using namespace w16;

// Keeps the settings in one global record and carries them to and from a text file of "name =
// value" lines. A table ties each name to a field of that record, and reader and writer both walk
// this table, so the two agree on names. Loading changes the record in place, line by line, and a
// setting the file lacks keeps the value it had. Saving writes the whole table to a replacement
// file and reports at the end whether the writing worked.
static const SettingsRecord DefaultSettings = {
    "Arial",
    {{0, 128, 0}, {255, 255, 0}, {128, 128, 0}, {0, 0, 0}},
    0,
};

SettingsRecord CurrentSettings = DefaultSettings;

const SettingsTableEntry SettingsTable[SettingsCount] = {
    {"ControlFontName", true, nullptr, CurrentSettings.ControlFontName},
    {"BackRed", false, &CurrentSettings.Colours.Back.Red, nullptr},
    {"BackGreen", false, &CurrentSettings.Colours.Back.Green, nullptr},
    {"BackBlue", false, &CurrentSettings.Colours.Back.Blue, nullptr},
    {"DarkBackRed", false, &CurrentSettings.Colours.DarkBack.Red, nullptr},
    {"DarkBackGreen", false, &CurrentSettings.Colours.DarkBack.Green, nullptr},
    {"DarkBackBlue", false, &CurrentSettings.Colours.DarkBack.Blue, nullptr},
    {"TextRed", false, &CurrentSettings.Colours.Text.Red, nullptr},
    {"TextGreen", false, &CurrentSettings.Colours.Text.Green, nullptr},
    {"TextBlue", false, &CurrentSettings.Colours.Text.Blue, nullptr},
    {"DarkTextRed", false, &CurrentSettings.Colours.DarkText.Red, nullptr},
    {"DarkTextGreen", false, &CurrentSettings.Colours.DarkText.Green, nullptr},
    {"DarkTextBlue", false, &CurrentSettings.Colours.DarkText.Blue, nullptr},
    {"DelayTime", false, &CurrentSettings.DelayTime, nullptr},
};

static const char SettingsFileName[] = "KELDOWAN.INI";
static const int LineLimit = 128; // each read takes at most 127 characters

void ResetSettings()
{
    CurrentSettings = DefaultSettings;
}

RoleSettings& RoleOf(ColourRole role)
{
    switch (role) {
    case Text: return CurrentSettings.Colours.Text;
    case DarkBack: return CurrentSettings.Colours.DarkBack;
    case DarkText: return CurrentSettings.Colours.DarkText;
    default: return CurrentSettings.Colours.Back;
    }
}

COLORREF RoleColour(ColourRole role)
{
    const RoleSettings& r = RoleOf(role);
    // A stored 300 gives the colour part 44, since 300 - 256 = 44.
    return RGB(LOBYTE(r.Red), LOBYTE(r.Green), LOBYTE(r.Blue));
}

// The path of a file in the Windows directory, or false when there is none.
static bool SettingsPath(char* path, std::size_t size, const char* name)
{
    char directory[145];
    UINT length = GetWindowsDirectory(directory, 144);
    if (length == 0)
        return false;
    // A Windows directory that is a drive's root already ends in a backslash, and a second one
    // must not be added.
    const char* separator = directory[length - 1] == '\\' ? "" : "\\";
    // snprintf returns the length the full path needs, so a result of size or more means the path
    // was cut and is refused.
    return std::snprintf(path, size, "%s%s%s", directory, separator, name) < static_cast<int>(size);
}

DWORD ReadDecimal(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    DWORD value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<DWORD>(*text - '0');
    // Negation wraps in 32 bits: "-5" gives 4294967291, whose low 16 bits are 65531.
    return negative ? 0u - value : value;
}

static void ReadSettingsLine(char* line)
{
    if (line[0] == ';')
        return;
    // A control character ends the line: the line feed, a carriage return, a tab.
    for (char* p = line; *p; ++p) {
        if (static_cast<unsigned char>(*p) < 0x20) {
            *p = '\0';
            break;
        }
    }
    // The key runs up to the first space or equals sign, and just that many characters are
    // compared. A shortened key therefore matches the first name that begins with it: "Text" finds
    // TextRed.
    std::size_t keyLength = std::strcspn(line, " =");
    const SettingsTableEntry* entry = nullptr;
    for (const SettingsTableEntry& e : SettingsTable) {
        if (std::strncmp(e.name, line, keyLength) == 0) {
            entry = &e;
            break;
        }
    }
    if (!entry)
        return;
    const char* value = line + keyLength;
    while (*value == ' ')
        ++value;
    while (*value == '=')
        ++value;
    while (*value == ' ')
        ++value;
    // For "DelayTime = 30" the key length is 9, the skips above leave "30", and 30 is stored. A
    // number without digits is stored as 0, and 70000 keeps its low 16 bits, 4464.
    if (!entry->isText) {
        *entry->number = LOWORD(ReadDecimal(value));
    } else if (*value) {
        // Reached with a non-empty value, so a blank line, whose empty key matches the font entry
        // at the top of the table, leaves the font name alone. strncpy adds no terminator when the
        // text fills the count, hence the next line.
        std::strncpy(entry->text, value, ControlFontNameSize - 1);
        entry->text[ControlFontNameSize - 1] = '\0';
    }
}

void ReadSettingsFrom(std::FILE* file)
{
    char line[LineLimit];
    while (std::fgets(line, sizeof line, file))
        ReadSettingsLine(line);
}

void LoadSettings()
{
    char path[200];
    if (!SettingsPath(path, sizeof path, SettingsFileName))
        return;
    // Only a regular file holds settings; whatever else stands in its place
    // (a FIFO, a device) is left unread, and the defaults hold.
    std::FILE* file = ProgramFileOpenRegular(path);
    if (!file)
        return;
    ReadSettingsFrom(file);
    std::fclose(file);
}

bool WriteSettingsTo(std::FILE* file)
{
    static const char Weekdays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char Months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
        "Dec"};
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    // The remainders keep each number within its printed width, so the stamp is 24 characters, the
    // width used below. The month counts from 1: January gives (1 + 11) % 12 = 0, December 23 % 12
    // = 11.
    std::snprintf(stamp, sizeof stamp, "%.3s %.3s %02u %02u:%02u:%02u %04u", Weekdays[now.wDayOfWeek % 7],
        Months[(now.wMonth + 11) % 12], now.wDay % 100u, now.wHour % 100u, now.wMinute % 100u, now.wSecond % 100u,
        now.wYear % 10000u);
    // Lines end in carriage return and line feed, as a text file does on the platform.
    std::fprintf(file, ";Keldowan configuration file\r\n");
    std::fprintf(file, ";Last updated %24.24s\r\n", stamp);
    std::fprintf(file, ";\r\n");
    // The reader has no notion of sections: this line matches no table name and is passed over, as
    // the lines starting with a semicolon are.
    std::fprintf(file, "[Keldowan]\r\n");
    for (const SettingsTableEntry& e : SettingsTable) {
        if (e.isText)
            std::fprintf(file, "%s = %s\r\n", e.name, e.text);
        else
            std::fprintf(file, "%s = %u\r\n", e.name, unsigned{*e.number});
    }
    // The stream's error flag stays set once a write fails, so one test here covers the writes
    // above that reached the stream.
    return !std::ferror(file);
}

void SaveSettings()
{
    char path[200];
    if (!SettingsPath(path, sizeof path, SettingsFileName))
        return;
    // The new file is written beside the old one and put in its place only once
    // it is whole, so that a crash or a full disk never leaves the settings cut
    // short; a file the user protected is not saved over.
    std::FILE* file = ProgramFileBeginReplace(path);
    if (!file)
        return;
    bool written = WriteSettingsTo(file);
    // Called after a failed write too, with the result passed on so that a partial file does not
    // replace the old one.
    ProgramFileEndReplace(file, written);
}
