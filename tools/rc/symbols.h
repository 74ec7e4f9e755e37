// The names a dialog file may give for a control number: the platform's
// (IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO) and those of the
// headers that a resource script names with SYMBOLS (see script.h).
//
// Such a header is the program's own C++ header of control and command
// numbers, read here as text rather than compiled, so it keeps to a form that
// both readers take the same way. Every line is one of
//
//   inline constexpr int Name = 123;       an int, decimal or 0x hex, may be negative
//   inline constexpr unsigned Name = 0x7F; an unsigned ("unsigned int" too)
//   namespace name {                       and its closing "}" on a line of its own
//   #pragma once
//   a blank line, or a comment: // to the end of the line, /* ... */ over any lines
//
// and a comment may follow any of them. Any other line is an error naming the
// file and line: an #include, a macro or a constant of another type would make
// the header mean something w16rc cannot see. A dialog file gives a name
// without its namespace (IdBasicColours, not w16::IdBasicColours), matched
// with its letter case; a name may be defined only once among the platform's
// and every header of one script.
#pragma once

#include "diagnostics.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace w16rc {

struct Symbol {
    long long value = 0;
    Location where; // line 0: one of the platform's names
};

class Symbols {
public:
    // Holds the platform's names from the start.
    Symbols();

    // Adds the constants of one header; false after reporting every mistake in it.
    bool ReadHeader(std::string_view text, std::string_view file, Diagnostics& diagnostics);

    const Symbol* Find(std::string_view name) const;

private:
    std::map<std::string, Symbol, std::less<>> m_names;
};

} // namespace w16rc
