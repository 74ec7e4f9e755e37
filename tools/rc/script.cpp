// The resource script: resource lines, their files, and duplicate names.
#include "script.h"

#include "dialog.h"
#include "files.h"
#include "kernel/resource.h"
#include "lexer.h"
#include "symbols.h"

#include <map>
#include <utility>

namespace w16rc {

namespace {

// Compiles a resource script, line by line, into a list of typed, named blocks of bytes. Each line
// is lexed, then either feeds a header to the symbol table or defines a resource, whose file is
// located, read and passed to the converter for its type. Symbol headers must come before the
// resources, because dialogs are compiled as they are met, with the symbols gathered so far. A bad
// line is reported and skipped so that one run shows the mistakes of many lines, but a single
// error makes the whole result nullopt. The files found are also listed for the caller, which
// writes the dependency file from them.
bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsName(std::string_view s)
{
    if (s.empty() || !IsNameStart(s[0]))
        return false;
    for (char c : s)
        if (!IsNameStart(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

// Changes ASCII letters only, which is enough for names that have passed IsName.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

enum class Type { Dialog, Bitmap, Icon, RcData };

// The match is exact and in capitals: "icon" is an unknown type, although resource names are
// compared without regard to case.
std::optional<Type> TypeOf(std::string_view word)
{
    if (word == "DIALOG")
        return Type::Dialog;
    if (word == "BITMAP")
        return Type::Bitmap;
    if (word == "ICON")
        return Type::Icon;
    if (word == "RCDATA")
        return Type::RcData;
    return std::nullopt;
}

// The RT_ constants are small numbers carried in pointer type, so the number is recovered by a
// cast. RcData leaves the switch for the last return, which gives the function a value on every
// path.
std::uint16_t TypeNumber(Type type)
{
    auto number = [](w16::LPCSTR p) { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p)); };
    switch (type) {
    case Type::Dialog: return number(w16::RT_DIALOG);
    case Type::Bitmap: return number(w16::RT_BITMAP);
    case Type::Icon: return number(w16::RT_GROUP_ICON);
    case Type::RcData: break;
    }
    return number(w16::RT_RCDATA);
}

// A file that a script line names: beside the script, else in the first
// search directory that has it; nullopt when none has.
std::optional<std::filesystem::path> Locate(const std::filesystem::path& script, const std::string& name,
    const std::vector<std::filesystem::path>& search)
{
    // Takes the error of a failed lookup in place of an exception; such a path simply counts as
    // absent.
    std::error_code missing;
    // An absolute `name` replaces the directory it is joined to. Otherwise "../art/a.bmp" named in
    // ui/app.rc becomes art/a.bmp.
    std::filesystem::path file = (script.parent_path() / name).lexically_normal();
    if (std::filesystem::exists(file, missing))
        return file;
    for (const std::filesystem::path& dir : search)
        if (std::filesystem::exists(file = (dir / name).lexically_normal(), missing))
            return file;
    return std::nullopt;
}

std::string NotFound(const std::string& name, const std::vector<std::filesystem::path>& search)
{
    return "cannot find " + Quoted(name)
        + (search.empty() ? " beside the script" : " beside the script or in a search directory");
}

} // namespace

// `inputs` is added to even when the result is nullopt. Resources come back in script order, which
// GenerateSource relies on to put the script's first icon first.
std::optional<std::vector<CompiledResource>> CompileScript(const std::filesystem::path& script,
    Diagnostics& diagnostics, std::vector<std::filesystem::path>& inputs,
    const std::vector<std::filesystem::path>& search)
{
    const std::string scriptName = script.string();
    inputs.push_back(script);
    std::optional<std::string> text = ReadWholeFile(script);
    if (!text) {
        diagnostics.Error(scriptName, 0, "cannot read the resource script");
        return std::nullopt;
    }
    // `diagnostics` may already hold errors from earlier work, so success is judged by whether the
    // count has grown.
    const std::size_t errorsBefore = diagnostics.ErrorCount();
    std::vector<CompiledResource> out;
    // (type, number or upper-case name) -> line that defined it
    std::map<std::pair<std::uint16_t, std::string>, int> defined;
    Symbols symbols;
    std::map<std::filesystem::path, int> symbolHeaders; // -> line that named it
    int firstResourceLine = 0;
    int lineNumber = 0;
    for (std::string_view line : SplitLines(*text)) {
        // Counted for every line, blank and faulty ones included, so that messages match the
        // script.
        const Location where{scriptName, ++lineNumber};
        auto fail = [&](const std::string& message) { diagnostics.Error(where.file, where.line, message); };
        // Strings in the script are file names, hence the Utf8 form.
        std::optional<std::vector<Token>> tokens = LexLine(line, StringForm::Utf8, where, diagnostics);
        // A line that failed to lex has been reported already; an empty one held only blanks or a
        // comment.
        if (!tokens || tokens->empty())
            continue;
        const std::vector<Token>& t = *tokens;
        // Only the bare word starts this directive; a quoted "SYMBOLS" goes on to the resource
        // checks and fails there.
        if (t[0].kind == Token::Kind::Word && t[0].text == "SYMBOLS") {
            if (t.size() != 2 || t[1].kind == Token::Kind::Pipe) {
                fail("expected SYMBOLS FILE");
                continue;
            }
            // Every dialog of the script sees every name, so the names come first.
            if (firstResourceLine) {
                fail("SYMBOLS must come before the first resource (line " + std::to_string(firstResourceLine) + ")");
                continue;
            }
            const std::optional<std::filesystem::path> file = Locate(script, t[1].text, search);
            if (!file) {
                fail(NotFound(t[1].text, search));
                continue;
            }
            // Read twice, every name of the header would be reported as defined twice.
            std::error_code error;
            const std::filesystem::path same = std::filesystem::weakly_canonical(*file, error);
            // The canonical path is the key, so two spellings of one file are caught. When the key
            // exists, emplace leaves the old entry alone and the message can give the first line.
            if (auto [it, fresh] = symbolHeaders.emplace(error ? *file : same, lineNumber); !fresh) {
                fail("SYMBOLS " + Quoted(t[1].text) + " is already named on line " + std::to_string(it->second));
                continue;
            }
            inputs.push_back(*file);
            if (std::optional<std::string> header = ReadWholeFile(*file))
                symbols.ReadHeader(*header, file->string(), diagnostics);
            else
                fail("cannot read " + Quoted(file->string()));
            continue;
        }
        // Set before the line's shape is checked, so even a malformed resource line closes the
        // part where SYMBOLS is allowed.
        if (!firstResourceLine)
            firstResourceLine = lineNumber;
        if (t.size() != 3 || t[0].kind != Token::Kind::Word || t[1].kind != Token::Kind::Word
            || t[2].kind == Token::Kind::Pipe) {
            fail("expected NAME TYPE FILE");
            continue;
        }
        CompiledResource resource;
        // Words such as -5 or 70000 come this way too and get the range message, not the one about
        // names.
        if (LooksLikeNumber(t[0].text)) {
            std::optional<long long> id = ParseNumber(t[0].text, 1, 0xFFFF);
            if (!id) {
                fail("resource number " + Quoted(t[0].text) + " is not in 1..65535");
                continue;
            }
            resource.id = static_cast<std::uint16_t>(*id);
        } else if (IsName(t[0].text)) {
            resource.name = t[0].text;
        } else {
            fail("resource name " + Quoted(t[0].text) + " must be a number, or letters, digits and '_'");
            continue;
        }
        std::optional<Type> type = TypeOf(t[1].text);
        if (!type) {
            fail("unknown resource type " + Quoted(t[1].text) + " (DIALOG, BITMAP, ICON or RCDATA)");
            continue;
        }
        resource.type = TypeNumber(*type);
        // Numbers are keyed by value, so 16 and 0x10 both become "#16". The '#' keeps them apart
        // from names, which cannot contain it; Main and MAIN share one key.
        const std::string key = resource.id ? "#" + std::to_string(*resource.id) : Upper(resource.name);
        // The type is part of the key, so a bitmap and an icon may share a name. The entry is made
        // before the file is looked up, so a second definition is reported even if the first one's
        // file is missing.
        if (auto [it, fresh] = defined.emplace(std::make_pair(resource.type, key), lineNumber); !fresh) {
            fail(t[1].text + " " + Quoted(t[0].text) + " is already defined on line " + std::to_string(it->second));
            continue;
        }

        const std::optional<std::filesystem::path> located = Locate(script, t[2].text, search);
        if (!located) {
            fail(NotFound(t[2].text, search));
            continue;
        }
        const std::filesystem::path& file = *located;
        // Listed before it is read, and once for each line that names it, so a file may appear
        // twice.
        inputs.push_back(file);
        std::optional<std::string> bytes = ReadWholeFile(file);
        if (!bytes) {
            fail("cannot read " + Quoted(file.string()));
            continue;
        }
        std::optional<std::vector<std::uint8_t>> data;
        // A dialog is given its own path to report against, while bitmap and icon mistakes are
        // placed at the script line. Raw data is copied as it is and cannot fail here, even when
        // empty.
        switch (*type) {
        case Type::Dialog: data = CompileDialog(*bytes, file.string(), symbols, diagnostics); break;
        case Type::Bitmap: data = BitmapResource(*bytes, where, file.string(), diagnostics); break;
        case Type::Icon: data = IconResource(*bytes, where, file.string(), diagnostics); break;
        case Type::RcData: data.emplace(bytes->begin(), bytes->end()); break;
        }
        if (!data)
            continue;
        resource.data = std::move(*data);
        out.push_back(std::move(resource));
    }
    // Resources that did compile are dropped too, since a table lacking some of its entries must
    // not pass for a complete one.
    if (diagnostics.ErrorCount() != errorsBefore)
        return std::nullopt;
    return out;
}

} // namespace w16rc
