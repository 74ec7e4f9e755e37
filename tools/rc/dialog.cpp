// The .dlg compiler: statements, style expressions and the binary template.
//
// Sections: style names; reading a statement's operands; writing the template;
// the statements.
#include "dialog.h"

#include "lexer.h"
#include "symbols.h"
#include "user/styles.h"

#include <array>
#include <map>
#include <string>
#include <utility>

namespace w16rc {

namespace {

using w16::DWORD;

// ---------------------------------------------------------------- style names

// Each name takes its value from styles.h's constant, so the two cannot differ.
const std::map<std::string_view, DWORD>& StyleNames()
{
    static const std::map<std::string_view, DWORD> names = {
#define W16_STYLE(name, value) {#name, w16::name},
#include "user/style_list.h"
    };
    return names;
}

constexpr std::array<std::pair<std::string_view, std::uint8_t>, 6> PredefinedClasses = {{
    {"BUTTON", w16::DialogClassButton},
    {"EDIT", w16::DialogClassEdit},
    {"STATIC", w16::DialogClassStatic},
    {"LISTBOX", w16::DialogClassListBox},
    {"SCROLLBAR", w16::DialogClassScrollBar},
    {"COMBOBOX", w16::DialogClassComboBox},
}};

std::optional<std::uint8_t> PredefinedClass(std::string_view name, bool anyCase)
{
    for (const auto& [known, atom] : PredefinedClasses) {
        bool same = known.size() == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            char c = name[i];
            if (anyCase && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            same = c == known[i];
        }
        if (same)
            return atom;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- a statement's operands

// Hands out a statement's tokens in order; the first mistake is reported and
// makes every later read fail, so a statement reads all it needs and checks once.
class Operands {
public:
    Operands(const std::vector<Token>& tokens, const Location& where, Diagnostics& diagnostics)
        : m_tokens(tokens), m_where(where), m_diagnostics(diagnostics)
    {}

    bool Ok() const { return m_ok; }

    long long Number(std::string_view what, long long min, long long max)
    {
        const Token* t = Next(what);
        if (!t)
            return 0;
        if (t->kind != Token::Kind::Word || !LooksLikeNumber(t->text)) {
            Fail(std::string(what) + ": expected a number, found " + Describe(*t));
            return 0;
        }
        std::optional<long long> value = ParseNumber(t->text, min, max);
        if (!value) {
            if (ParseNumber(t->text, -(1ll << 62), 1ll << 62))
                Fail(std::string(what) + ": " + t->text + " is out of range " + std::to_string(min) + ".."
                    + std::to_string(max));
            else
                Fail(std::string(what) + ": " + Quoted(t->text) + " is not a number");
            return 0;
        }
        return *value;
    }

    // A number, or a name of `symbols` standing for one.
    long long NumberOrName(std::string_view what, long long min, long long max, const Symbols& symbols)
    {
        const bool named = m_ok && m_at < m_tokens.size() && m_tokens[m_at].kind == Token::Kind::Word
            && !LooksLikeNumber(m_tokens[m_at].text);
        if (!named)
            return Number(what, min, max);
        const std::string& name = m_tokens[m_at++].text;
        const Symbol* symbol = symbols.Find(name);
        if (!IsIdentifier(name))
            Fail(std::string(what) + ": " + Quoted(name) + " is neither a number nor a name");
        else if (!symbol)
            Fail(std::string(what) + ": unknown name " + Quoted(name)
                + " (neither one of the platform's, such as IDOK, nor in a SYMBOLS header of the script)");
        else if (symbol->value < min || symbol->value > max)
            // Only a header's names can be out of range: the platform's are small.
            Fail(std::string(what) + ": " + name + " is " + std::to_string(symbol->value) + " (" + symbol->where.file
                + ":" + std::to_string(symbol->where.line) + "), out of range " + std::to_string(min) + ".."
                + std::to_string(max));
        else
            return symbol->value;
        return 0;
    }

    std::string String(std::string_view what)
    {
        const Token* t = Next(what);
        if (!t)
            return {};
        if (t->kind != Token::Kind::String) {
            Fail(std::string(what) + ": expected a quoted string, found " + Describe(*t));
            return {};
        }
        return t->text;
    }

    // The next token, whatever it is; nullptr (reported) at the end of the line.
    const Token* Next(std::string_view what)
    {
        if (!m_ok)
            return nullptr;
        if (m_at >= m_tokens.size()) {
            Fail("missing " + std::string(what));
            return nullptr;
        }
        return &m_tokens[m_at++];
    }

    // Terms joined by '|'; bits named after NOT are cleared from `start | set`.
    DWORD Style(std::string_view what, DWORD start)
    {
        DWORD set = 0;
        DWORD clear = 0;
        for (;;) {
            const Token* t = Next(what);
            if (!t)
                return 0;
            bool negate = false;
            if (t->kind == Token::Kind::Word && t->text == "NOT") {
                negate = true;
                if (!(t = Next(std::string(what) + " after NOT")))
                    return 0;
            }
            std::optional<DWORD> value = Term(*t, what);
            if (!value)
                return 0;
            (negate ? clear : set) |= *value;
            if (m_at < m_tokens.size() && m_tokens[m_at].kind == Token::Kind::Pipe)
                ++m_at;
            else
                break;
        }
        return (start | set) & ~clear;
    }

    void End()
    {
        if (m_ok && m_at < m_tokens.size())
            Fail("unexpected " + Describe(m_tokens[m_at]) + " at the end of the line");
    }

    void Fail(const std::string& message)
    {
        if (m_ok)
            m_diagnostics.Error(m_where.file, m_where.line, message);
        m_ok = false;
    }

    static std::string Describe(const Token& t)
    {
        switch (t.kind) {
        case Token::Kind::Pipe: return "'|'";
        case Token::Kind::String: return "a string";
        case Token::Kind::Word: break;
        }
        return Quoted(t.text);
    }

private:
    std::optional<DWORD> Term(const Token& t, std::string_view what)
    {
        if (t.kind != Token::Kind::Word) {
            Fail(std::string(what) + ": expected a style name or number, found " + Describe(t));
            return std::nullopt;
        }
        if (LooksLikeNumber(t.text)) {
            std::optional<long long> value = ParseNumber(t.text, 0, 0xFFFFFFFF);
            if (!value) {
                Fail(std::string(what) + ": " + Quoted(t.text) + " is not a style number (0..0xFFFFFFFF)");
                return std::nullopt;
            }
            return static_cast<DWORD>(*value);
        }
        auto it = StyleNames().find(t.text);
        if (it == StyleNames().end()) {
            Fail("unknown style " + Quoted(t.text));
            return std::nullopt;
        }
        return it->second;
    }

    const std::vector<Token>& m_tokens;
    std::size_t m_at = 1; // past the keyword
    const Location& m_where;
    Diagnostics& m_diagnostics;
    bool m_ok = true;
};

// ---------------------------------------------------------------- the template

// The stored form reads a leading 0xFF as "a number follows".
constexpr std::uint8_t OrdinalMark = 0xFF;

class TemplateWriter {
public:
    void Byte(std::uint8_t v) { bytes.push_back(v); }
    void Word(long long v)
    {
        const auto w = static_cast<std::uint16_t>(v);
        Byte(static_cast<std::uint8_t>(w & 0xFF));
        Byte(static_cast<std::uint8_t>(w >> 8));
    }
    void Dword(DWORD v)
    {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    void String(std::string_view s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        Byte(0);
    }
    void Ordinal(long long v)
    {
        Byte(OrdinalMark);
        Word(v);
    }
    std::vector<std::uint8_t> bytes;
};

// A text, or a number stored as an ordinal.
struct TextOrOrdinal {
    std::string text;
    std::optional<long long> ordinal;
};

struct Control {
    long long id = 0;
    std::string className;
    std::optional<std::uint8_t> classAtom;
    DWORD style = 0;
    long long x = 0, y = 0, cx = 0, cy = 0;
    TextOrOrdinal text;
};

struct Dialog {
    long long x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    std::string caption;
    std::optional<std::pair<long long, std::string>> font;
    std::string className;
    std::optional<TextOrOrdinal> menu;
    std::vector<Control> controls;
};

void WriteTextOrOrdinal(TemplateWriter& out, const TextOrOrdinal& t)
{
    if (t.ordinal)
        out.Ordinal(*t.ordinal);
    else
        out.String(t.text);
}

std::vector<std::uint8_t> WriteTemplate(const Dialog& d)
{
    TemplateWriter out;
    out.Dword(d.style);
    out.Byte(static_cast<std::uint8_t>(d.controls.size()));
    out.Word(d.x);
    out.Word(d.y);
    out.Word(d.cx);
    out.Word(d.cy);
    if (d.menu)
        WriteTextOrOrdinal(out, *d.menu);
    else
        out.Byte(0);
    out.String(d.className);
    out.String(d.caption);
    if (d.font) {
        out.Word(d.font->first);
        out.String(d.font->second);
    }
    for (const Control& c : d.controls) {
        out.Word(c.x);
        out.Word(c.y);
        out.Word(c.cx);
        out.Word(c.cy);
        out.Word(c.id);
        out.Dword(c.style);
        if (c.classAtom)
            out.Byte(*c.classAtom);
        else
            out.String(c.className);
        WriteTextOrOrdinal(out, c.text);
        out.Byte(0); // no extra bytes
    }
    return std::move(out.bytes);
}

// ---------------------------------------------------------------- the statements

constexpr long long MinCoordinate = -32768;
constexpr long long MaxCoordinate = 32767;
constexpr std::size_t MaxControls = 255; // the count is one byte

// A text that the template could misread as an ordinal is refused.
void CheckText(Operands& in, std::string_view what, std::string_view text)
{
    if (!text.empty() && static_cast<std::uint8_t>(text[0]) == OrdinalMark)
        in.Fail(std::string(what) + " cannot begin with byte 0xFF ('\xC3\xBF'), which marks a number in the template");
}

TextOrOrdinal ReadTextOrOrdinal(Operands& in, std::string_view what)
{
    const Token* t = in.Next(what);
    if (!t)
        return {};
    if (t->kind == Token::Kind::String) {
        CheckText(in, what, t->text);
        return {t->text, std::nullopt};
    }
    if (t->kind == Token::Kind::Word && LooksLikeNumber(t->text)) {
        std::optional<long long> v = ParseNumber(t->text, 0, 0xFFFF);
        if (!v)
            in.Fail(std::string(what) + ": " + Quoted(t->text) + " is not a number in 0..65535");
        return {{}, v};
    }
    in.Fail(std::string(what) + ": expected a quoted string or a number, found " + Operands::Describe(*t));
    return {};
}

void ReadCoordinates(Operands& in, long long& x, long long& y, long long& cx, long long& cy)
{
    x = in.Number("x", MinCoordinate, MaxCoordinate);
    y = in.Number("y", MinCoordinate, MaxCoordinate);
    cx = in.Number("width", MinCoordinate, MaxCoordinate);
    cy = in.Number("height", MinCoordinate, MaxCoordinate);
}

std::optional<Control> ReadControl(Operands& in, const Symbols& symbols)
{
    Control c;
    c.id = in.NumberOrName("control id", -1, 0xFFFF, symbols);
    if (const Token* t = in.Next("control class")) {
        if (t->kind == Token::Kind::String) {
            c.className = t->text;
            c.classAtom = PredefinedClass(t->text, true);
            if (c.className.empty())
                in.Fail("control class: the name is empty");
            else if (!c.classAtom && static_cast<std::uint8_t>(c.className[0]) >= 0x80)
                in.Fail(
                    "control class: a name cannot begin with a byte of 0x80 or above, which marks a "
                    "predefined class in the template");
        } else if (t->kind == Token::Kind::Word && (c.classAtom = PredefinedClass(t->text, false))) {
            c.className = t->text;
        } else {
            in.Fail("unknown control class " + Operands::Describe(*t)
                + " (BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR, COMBOBOX, or a quoted name)");
        }
    }
    c.style = in.Style("control style", w16::WS_CHILD | w16::WS_VISIBLE);
    ReadCoordinates(in, c.x, c.y, c.cx, c.cy);
    c.text = ReadTextOrOrdinal(in, "control text");
    in.End();
    if (!in.Ok())
        return std::nullopt;
    return c;
}

// The header statements, each allowed once and only before the first control.
enum class Header { Style, Caption, Font, Class, Menu };

std::optional<Header> HeaderOf(std::string_view keyword)
{
    if (keyword == "STYLE")
        return Header::Style;
    if (keyword == "CAPTION")
        return Header::Caption;
    if (keyword == "FONT")
        return Header::Font;
    if (keyword == "CLASS")
        return Header::Class;
    if (keyword == "MENU")
        return Header::Menu;
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>> CompileDialog(std::string_view text, std::string_view file,
    const Symbols& symbols, Diagnostics& diagnostics)
{
    const std::size_t errorsBefore = diagnostics.ErrorCount();
    Dialog dialog;
    int dialogLine = 0;
    int styleLine = 0;
    std::map<Header, int> headerLines;
    int lineNumber = 0;
    for (std::string_view line : SplitLines(text)) {
        const Location where{std::string(file), ++lineNumber};
        std::optional<std::vector<Token>> tokens = LexLine(line, StringForm::Ansi, where, diagnostics);
        if (!tokens || tokens->empty())
            continue;
        Operands in(*tokens, where, diagnostics);
        const Token& first = tokens->front();
        const std::string keyword = first.kind == Token::Kind::Word ? first.text : std::string();

        if (keyword == "DIALOG") {
            if (dialogLine > 0) {
                in.Fail("a second DIALOG line (the first is on line " + std::to_string(dialogLine)
                    + "; a file holds one dialog)");
                continue;
            }
            dialogLine = lineNumber;
            ReadCoordinates(in, dialog.x, dialog.y, dialog.cx, dialog.cy);
            in.End();
            continue;
        }
        std::optional<Header> header = HeaderOf(keyword);
        if (!header && keyword != "CONTROL") {
            in.Fail("unknown statement " + Operands::Describe(first)
                + " (DIALOG, STYLE, CAPTION, FONT, CLASS, MENU or CONTROL)");
            continue;
        }
        if (!dialogLine) {
            in.Fail("the file must begin with a DIALOG line");
            dialogLine = -1; // report it once
            continue;
        }
        if (keyword == "CONTROL") {
            std::optional<Control> control = ReadControl(in, symbols);
            if (control && dialog.controls.size() == MaxControls)
                in.Fail("more than " + std::to_string(MaxControls) + " controls in one dialog");
            else if (control)
                dialog.controls.push_back(std::move(*control));
            continue;
        }
        if (!dialog.controls.empty()) {
            in.Fail(keyword + " must come before the first CONTROL");
            continue;
        }
        if (auto [it, fresh] = headerLines.emplace(*header, lineNumber); !fresh) {
            in.Fail(keyword + " given twice (first on line " + std::to_string(it->second) + ")");
            continue;
        }
        switch (*header) {
        case Header::Style:
            styleLine = lineNumber;
            dialog.style = in.Style("dialog style", 0);
            break;
        case Header::Caption:
            dialog.caption = in.String("caption");
            CheckText(in, "the caption", dialog.caption);
            break;
        case Header::Font: {
            const long long points = in.Number("font size", 1, MaxCoordinate);
            std::string face = in.String("font face");
            if (in.Ok() && face.empty())
                in.Fail("font face: the name is empty");
            dialog.font.emplace(points, std::move(face));
            break;
        }
        case Header::Class: dialog.className = in.String("dialog class"); break;
        case Header::Menu: dialog.menu = ReadTextOrOrdinal(in, "menu"); break;
        }
        in.End();
    }

    if (!dialogLine)
        diagnostics.Error(file, 0, "no DIALOG line");
    else if (dialogLine > 0 && !styleLine)
        diagnostics.Error(file, dialogLine, "the dialog has no STYLE line");
    if (styleLine && (dialog.style & w16::DS_SETFONT) && !dialog.font)
        diagnostics.Error(file, styleLine, "DS_SETFONT without a FONT line (FONT sets it)");
    if (dialog.font)
        dialog.style |= w16::DS_SETFONT;
    if (diagnostics.ErrorCount() != errorsBefore)
        return std::nullopt;
    return WriteTemplate(dialog);
}

} // namespace w16rc
