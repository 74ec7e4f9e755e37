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

// One script's compilation, line by line: what the lines before have defined.
class ScriptCompiler {
public:
    ScriptCompiler(const std::filesystem::path& script, Diagnostics& diagnostics,
        std::vector<std::filesystem::path>& inputs, const std::vector<std::filesystem::path>& search)
        : script_(script), diagnostics_(diagnostics), inputs_(inputs), search_(search)
    {}

    void Line(const std::vector<Token>& t, const Location& where)
    {
        if (t[0].kind == Token::Kind::Word && t[0].text == "SYMBOLS") {
            SymbolsLine(t, where);
            return;
        }
        if (!firstResourceLine_)
            firstResourceLine_ = where.line;
        if (std::optional<CompiledResource> resource = ResourceLine(t, where))
            out_.push_back(std::move(*resource));
    }

    std::vector<CompiledResource>& Compiled() { return out_; }

private:
    void Fail(const Location& where, const std::string& message)
    {
        diagnostics_.Error(where.file, where.line, message);
    }

    // The file a line names; none, with the line's error, when it is missing or a
    // folder. A folder is no input of the build: "." or ".." would name one
    // outside the script's own.
    std::optional<std::filesystem::path> NamedFile(const std::string& name, const Location& where)
    {
        std::optional<std::filesystem::path> file = Locate(script_, name, search_);
        std::error_code error;
        if (!file)
            Fail(where, NotFound(name, search_));
        else if (std::filesystem::is_directory(*file, error))
            Fail(where, Quoted(name) + " is a folder, not a file");
        else
            return file;
        return std::nullopt;
    }

    // SYMBOLS FILE: a header of control numbers that every dialog of the script sees.
    void SymbolsLine(const std::vector<Token>& t, const Location& where)
    {
        if (t.size() != 2 || t[1].kind == Token::Kind::Pipe)
            return Fail(where, "expected SYMBOLS FILE");
        // Every dialog of the script sees every name, so the names come first.
        if (firstResourceLine_)
            return Fail(where,
                "SYMBOLS must come before the first resource (line " + std::to_string(firstResourceLine_) + ")");
        const std::optional<std::filesystem::path> file = NamedFile(t[1].text, where);
        if (!file)
            return;
        // Read twice, every name of the header would be reported as defined twice.
        std::error_code error;
        const std::filesystem::path same = std::filesystem::weakly_canonical(*file, error);
        if (auto [it, fresh] = symbolHeaders_.emplace(error ? *file : same, where.line); !fresh)
            return Fail(where,
                "SYMBOLS " + Quoted(t[1].text) + " is already named on line " + std::to_string(it->second));
        inputs_.push_back(*file);
        if (std::optional<std::string> header = ReadWholeFile(*file))
            symbols_.ReadHeader(*header, file->string(), diagnostics_);
        else
            Fail(where, "cannot read " + Quoted(file->string()));
    }

    // NAME TYPE FILE.
    std::optional<CompiledResource> ResourceLine(const std::vector<Token>& t, const Location& where)
    {
        auto fail = [&](const std::string& message) {
            Fail(where, message);
            return std::nullopt;
        };
        if (t.size() != 3 || t[0].kind != Token::Kind::Word || t[1].kind != Token::Kind::Word
            || t[2].kind == Token::Kind::Pipe)
            return fail("expected NAME TYPE FILE");
        CompiledResource resource;
        if (LooksLikeNumber(t[0].text)) {
            std::optional<long long> id = ParseNumber(t[0].text, 1, 0xFFFF);
            if (!id)
                return fail("resource number " + Quoted(t[0].text) + " is not in 1..65535");
            resource.id = static_cast<std::uint16_t>(*id);
        } else if (IsName(t[0].text)) {
            resource.name = t[0].text;
        } else {
            return fail("resource name " + Quoted(t[0].text) + " must be a number, or letters, digits and '_'");
        }
        std::optional<Type> type = TypeOf(t[1].text);
        if (!type)
            return fail("unknown resource type " + Quoted(t[1].text) + " (DIALOG, BITMAP, ICON or RCDATA)");
        resource.type = TypeNumber(*type);
        const std::string key = resource.id ? "#" + std::to_string(*resource.id) : Upper(resource.name);
        if (auto [it, fresh] = defined_.emplace(std::make_pair(resource.type, key), where.line); !fresh)
            return fail(
                t[1].text + " " + Quoted(t[0].text) + " is already defined on line " + std::to_string(it->second));

        const std::optional<std::filesystem::path> located = NamedFile(t[2].text, where);
        if (!located)
            return std::nullopt;
        const std::filesystem::path& file = *located;
        inputs_.push_back(file);
        std::optional<std::string> bytes = ReadWholeFile(file);
        if (!bytes)
            return fail("cannot read " + Quoted(file.string()));
        std::optional<std::vector<std::uint8_t>> data;
        switch (*type) {
        case Type::Dialog: data = CompileDialog(*bytes, file.string(), symbols_, diagnostics_); break;
        case Type::Bitmap: data = BitmapResource(*bytes, where, file.string(), diagnostics_); break;
        case Type::Icon: data = IconResource(*bytes, where, file.string(), diagnostics_); break;
        case Type::RcData: data.emplace(bytes->begin(), bytes->end()); break;
        }
        if (!data)
            return std::nullopt;
        resource.data = std::move(*data);
        return resource;
    }

    const std::filesystem::path& script_;
    Diagnostics& diagnostics_;
    std::vector<std::filesystem::path>& inputs_;
    const std::vector<std::filesystem::path>& search_;
    std::vector<CompiledResource> out_;
    // (type, number or upper-case name) -> line that defined it
    std::map<std::pair<std::uint16_t, std::string>, int> defined_;
    Symbols symbols_;
    std::map<std::filesystem::path, int> symbolHeaders_; // -> line that named it
    int firstResourceLine_ = 0;
};

} // namespace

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
    const std::size_t errorsBefore = diagnostics.ErrorCount();
    ScriptCompiler compiler(script, diagnostics, inputs, search);
    int lineNumber = 0;
    for (std::string_view line : SplitLines(*text)) {
        const Location where{scriptName, ++lineNumber};
        std::optional<std::vector<Token>> tokens = LexLine(line, StringForm::Utf8, where, diagnostics);
        if (tokens && !tokens->empty())
            compiler.Line(*tokens, where);
    }
    if (diagnostics.ErrorCount() != errorsBefore)
        return std::nullopt;
    return std::move(compiler.Compiled());
}

} // namespace w16rc
