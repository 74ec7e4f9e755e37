// obsgen: compiles the twelve observance files (UTF-8, one per month) into the
// almanac's table of Windows-1252 entries, refusing any file that breaks its limits.
//
// A month file holds entries of the form
//     = DAY
//     title line
//     paragraph lines, joined with single spaces
// separated by blank lines; lines starting with '#' are comments.
#include "kernel/codepage.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MaxTitle = 127;
constexpr std::size_t MaxParagraph = 324;
constexpr std::size_t MaxText = 388;
constexpr int MaxDay[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct Entry {
    int day = 0;
    int line = 0;
    std::string title;     // ANSI bytes
    std::string paragraph; // ANSI bytes
};

bool Fail(const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
    return false;
}

std::string Trim(const std::string& s)
{
    std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool ToAnsi(const std::string& where, const std::string& utf8, std::string& out)
{
    w16::AnsiConversion converted = w16::Utf8ToAnsi(utf8);
    if (!converted.ok)
        return Fail(where, "character outside Windows-1252 at column " + std::to_string(converted.badOffset + 1));
    out = converted.text;
    return true;
}

bool ReadMonth(const std::string& path, int monthIndex, std::vector<Entry>& entries)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(path, "cannot be read");
    std::string raw;
    int lineNumber = 0;
    std::vector<std::string> paragraph; // ANSI lines
    auto finish = [&]() {
        if (entries.empty())
            return;
        std::string& joined = entries.back().paragraph;
        for (const std::string& part : paragraph)
            joined += (joined.empty() ? "" : " ") + part;
        paragraph.clear();
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        std::string where = path + ":" + std::to_string(lineNumber);
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.size() > 1 && line[0] == '=' && line[1] == ' ') {
            finish();
            Entry e;
            e.line = lineNumber;
            std::istringstream number(line.substr(2));
            if (!(number >> e.day) || !number.eof() || e.day < 1 || e.day > MaxDay[monthIndex])
                return Fail(where, "\"" + line + "\" does not name a day of this month");
            if (!entries.empty() && e.day <= entries.back().day)
                return Fail(where,
                    "day " + std::to_string(e.day) + " does not follow day " + std::to_string(entries.back().day));
            entries.push_back(e);
            continue;
        }
        if (entries.empty())
            return Fail(where, "text before the first \"= DAY\" line");
        if (line.find('\0') != std::string::npos)
            return Fail(where, "NUL byte in text");
        if (entries.back().title.empty()) {
            if (!ToAnsi(where, line, entries.back().title))
                return false;
        } else {
            // Each line on its own, so that a refusal names the line and column of the character.
            std::string ansi;
            if (!ToAnsi(where, line, ansi))
                return false;
            paragraph.push_back(ansi);
        }
    }
    finish();
    for (const Entry& e : entries) {
        std::string where = path + ":" + std::to_string(e.line);
        std::size_t text = e.title.size() + (e.paragraph.empty() ? 0 : 2 + e.paragraph.size());
        if (e.title.empty())
            return Fail(where, "day " + std::to_string(e.day) + " has no title");
        if (e.title.size() > MaxTitle)
            return Fail(where, "title of " + std::to_string(e.title.size()) + " bytes, more than 127");
        if (e.paragraph.size() > MaxParagraph)
            return Fail(where, "paragraph of " + std::to_string(e.paragraph.size()) + " bytes, more than 324");
        if (text > MaxText)
            return Fail(where, "text of " + std::to_string(text) + " bytes, more than 388");
    }
    return true;
}

// Octal escapes always take three digits, so no following character can extend them.
void EmitLiteral(std::ostream& out, const std::string& bytes)
{
    out << "    \"";
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '"')
            out << '\\' << c;
        else if (c == '\n')
            out << "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out << octal;
        } else
            out << c;
    }
    out << "\\0\"\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 14) {
        std::fprintf(stderr, "usage: obsgen OUTPUT.cpp JANUARY.txt ... DECEMBER.txt\n");
        return 2;
    }
    std::ostringstream table;
    std::vector<std::size_t> starts;
    std::size_t offset = 0;
    table << "const char ObservanceText[] =\n";
    for (int month = 0; month < 12; ++month) {
        std::vector<Entry> entries;
        if (!ReadMonth(argv[month + 2], month, entries))
            return 1;
        starts.push_back(offset);
        for (const Entry& e : entries) {
            std::string entry = std::to_string(e.day) + ";" + e.title;
            if (!e.paragraph.empty())
                entry += "\n\n" + e.paragraph;
            EmitLiteral(table, entry);
            offset += entry.size() + 1;
        }
        // January and February end with an empty entry, the later months with "0\n";
        // the lookup stops at either, since both read as the number 0.
        std::string end = month < 2 ? "" : "0\n";
        EmitLiteral(table, end);
        offset += end.size() + 1;
    }
    table << "    ;\n\n";
    if (offset > 0xFFFF) {
        std::fprintf(stderr, "obsgen: %zu bytes of observances do not fit 16-bit offsets\n", offset);
        return 1;
    }
    table << "const unsigned short ObservanceListStart[12] = {";
    for (std::size_t i = 0; i < starts.size(); ++i)
        table << (i ? ", " : "") << starts[i];
    table << "};\n";
    table << "const unsigned ObservanceTextSize = " << offset << ";\n";

    std::string output =
        "// Generated by obsgen from almanac/data; edit those files, not this one.\n"
        "#include \"almanac/core/observance_data.h\"\n\n"
        + table.str();
    // Leave an unchanged file alone so that nothing downstream rebuilds.
    std::ifstream previous(argv[1], std::ios::binary);
    std::stringstream old;
    old << previous.rdbuf();
    if (previous && old.str() == output)
        return 0;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << output;
    if (!out.flush())
        return Fail(argv[1], "cannot be written") ? 0 : 1;
    return 0;
}
