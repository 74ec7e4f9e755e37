// Parsing and writing the Program Manager command language.
#include "progman/core/progman_commands.h"

#include "kernel/codepage.h"

#include <array>

namespace progman {

namespace {

// Which arguments a command takes and which of them must be numbers.
struct VerbRule {
    ProgmanVerb verb;
    std::string_view name;
    // The count of required arguments, which Validate also uses as the first index where an empty
    // number is accepted.
    std::size_t minArgs;
    std::size_t maxArgs;
    unsigned numberMask; // bit i set: argument i is a number
};

// Masks count arguments from zero: ShowGroup's 1u << 1 is its show command, and AddItem's bits 3,
// 4, 5, 7 and 8 are icon index, x, y, hot key and minimize. Reload stands last because the lookup
// by verb falls back to the last row.
constexpr std::array<VerbRule, 8> kRules{{
    {ProgmanVerb::CreateGroup, "CreateGroup", 1, 2, 0},
    {ProgmanVerb::DeleteGroup, "DeleteGroup", 1, 1, 0},
    {ProgmanVerb::ShowGroup, "ShowGroup", 2, 2, 1u << 1},
    {ProgmanVerb::AddItem, "AddItem", 1, 9, (1u << 3) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 8)},
    {ProgmanVerb::DeleteItem, "DeleteItem", 1, 1, 0},
    {ProgmanVerb::ReplaceItem, "ReplaceItem", 1, 1, 0},
    {ProgmanVerb::ExitProgman, "ExitProgman", 1, 1, 1u << 0},
    {ProgmanVerb::Reload, "Reload", 0, 1, 0},
}};

const VerbRule* RuleOf(std::string_view name)
{
    for (const VerbRule& rule : kRules) {
        if (w16::SameTextIgnoringCase(rule.name, name))
            return &rule;
    }
    return nullptr;
}

const VerbRule& RuleOf(ProgmanVerb verb)
{
    for (const VerbRule& rule : kRules) {
        if (rule.verb == verb)
            return rule;
    }
    return kRules.back();
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsControl(char c)
{
    // Where char is signed, a Windows-1252 letter such as 0xE9 is negative and would compare below
    // 0x20; the cast keeps such bytes from being refused as controls. Tab is let through because
    // IsBlank treats it as a blank.
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Decimal with an optional sign; nine digits at most, so the value fits a long anywhere.
std::optional<long> ParseNumber(std::string_view text)
{
    std::size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        at = 1;
    }
    // Empty text and a lone sign both leave no digits to read. The limit counts leading zeros too,
    // so 0000000001 is refused although its value is small.
    if (at == text.size() || text.size() - at > 9)
        return std::nullopt;
    long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// The characters that end or break an unquoted argument; one holding any of
// them, or blanks at either end, is written quoted.
bool IsSpecial(char c)
{
    return c == '"' || c == ',' || c == '(' || c == ')' || c == '[' || c == ']';
}

// A recursive-descent parser with one cursor, at_, that only moves forward. A parse method that
// fails stores its reason in error_ and returns false, and Run turns that into the failed result.
// The cursor is not reset, so an object serves for one Run.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    ProgmanParse Run()
    {
        ProgmanParse result;
        if (text_.size() > kMaxCommandString)
            return Fail("the command string is too long");
        // Checking the whole string first means that no argument, quoted or not, can carry a line
        // break or a NUL, and that the methods below need no check of their own.
        for (char c : text_) {
            if (IsControl(c))
                return Fail("control character in the command string");
        }
        for (;;) {
            SkipBlanks();
            // The end is legal only between commands, so an empty or blank string succeeds with no
            // commands.
            if (AtEnd())
                break;
            if (text_[at_] != '[')
                return Fail("text outside brackets");
            ++at_;
            ProgmanCommand command;
            if (!ParseCommand(command))
                return Fail(error_);
            result.commands.push_back(std::move(command));
        }
        result.ok = true;
        return result;
    }

private:
    bool AtEnd() const { return at_ >= text_.size(); }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(text_[at_]))
            ++at_;
    }

    ProgmanParse Fail(std::string reason)
    {
        ProgmanParse result;
        result.error = std::move(reason);
        return result;
    }

    bool Error(std::string reason)
    {
        error_ = std::move(reason);
        return false;
    }

    // After the opening bracket, up to and including the closing one.
    bool ParseCommand(ProgmanCommand& command)
    {
        SkipBlanks();
        std::size_t nameStart = at_;
        while (!AtEnd() && IsLetter(text_[at_]))
            ++at_;
        std::string_view name = text_.substr(nameStart, at_ - nameStart);
        if (name.empty()) {
            if (AtEnd())
                return Error("unterminated bracket");
            return Error(text_[at_] == ']' || text_[at_] == '(' ? "empty command name" : "bad command name");
        }
        // Looked up before the rest is read, so "[Foo" reports an unknown command rather than an
        // unterminated bracket.
        const VerbRule* rule = RuleOf(name);
        if (!rule)
            return Error("unknown command " + std::string(name));
        command.verb = rule->verb;
        SkipBlanks();
        if (AtEnd())
            return Error("unterminated bracket");
        // The parentheses may be left out: "[Reload]" is complete, while "[DeleteGroup]" gets
        // through here with no arguments and fails on the count in Validate.
        if (text_[at_] == '(') {
            ++at_;
            if (!ParseArguments(command.args))
                return false;
            SkipBlanks();
        }
        if (AtEnd())
            return Error("unterminated bracket");
        if (text_[at_] == '[')
            return Error("bracket inside a command");
        if (text_[at_] != ']')
            return Error("text after the command name");
        ++at_;
        return Validate(*rule, command.args);
    }

    // After the opening parenthesis, up to and including the closing one.
    // "()" holds no arguments, not one empty one.
    bool ParseArguments(std::vector<std::string>& args)
    {
        SkipBlanks();
        if (!AtEnd() && text_[at_] == ')') {
            ++at_;
            return true;
        }
        // ParseArgument stops on the delimiter and this loop consumes it, so each comma promises
        // one more argument: "(a,)" gives "a" and an empty string.
        for (;;) {
            std::string arg;
            if (!ParseArgument(arg))
                return false;
            args.push_back(std::move(arg));
            if (AtEnd())
                return Error("unterminated parenthesis");
            char c = text_[at_++];
            if (c == ')')
                return true;
            if (c != ',')
                return Error("text after a quoted argument");
        }
    }

    // Leaves the position on the ',' or ')' that ends the argument.
    bool ParseArgument(std::string& arg)
    {
        SkipBlanks();
        if (!AtEnd() && text_[at_] == '"') {
            ++at_;
            for (;;) {
                if (AtEnd())
                    return Error("unterminated quote");
                char c = text_[at_++];
                if (c == '"') {
                    // Two quotes in a row stand for one literal quote, so "say ""hi""" yields say
                    // "hi"; a quote with anything else after it, or at the end of the text, closes
                    // the argument.
                    if (AtEnd() || text_[at_] != '"')
                        break;
                    ++at_;
                }
                // Tested before appending, so exactly kMaxArgument characters pass. A doubled
                // quote counts once.
                if (arg.size() == kMaxArgument)
                    return Error("argument too long");
                arg += c;
            }
            SkipBlanks();
            if (!AtEnd() && text_[at_] != ',' && text_[at_] != ')')
                return Error("text after a quoted argument");
            // At the end of the text this still succeeds; ParseArguments then reports the missing
            // parenthesis.
            return true;
        }
        std::size_t start = at_;
        while (!AtEnd() && text_[at_] != ',' && text_[at_] != ')') {
            char c = text_[at_];
            if (c == '[')
                return Error("bracket inside a command");
            if (c == ']')
                return Error("unterminated parenthesis");
            if (c == '"' || c == '(')
                return Error(std::string("unquoted ") + c + " inside an argument");
            ++at_;
        }
        std::size_t end = at_;
        // Leading blanks were skipped above and trailing ones go here, but inner ones stay: "( my
        // file )" gives "my file". Blanks at the ends survive only in quotes.
        while (end > start && IsBlank(text_[end - 1]))
            --end;
        if (end - start > kMaxArgument)
            return Error("argument too long");
        arg.assign(text_.substr(start, end - start));
        return true;
    }

    bool Validate(const VerbRule& rule, const std::vector<std::string>& args)
    {
        std::string name(rule.name);
        // The count is checked first: it also keeps i below nine, so the shift in the loop stays
        // within the mask.
        if (args.size() < rule.minArgs || args.size() > rule.maxArgs)
            return Error("wrong number of arguments for " + name);
        // A position is given as both coordinates or neither.
        if (rule.verb == ProgmanVerb::AddItem && args.size() == 5)
            return Error("AddItem needs both coordinates");
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!(rule.numberMask & (1u << i)))
                continue;
            // An optional number may be left empty; a required one may not.
            if (args[i].empty() && i >= rule.minArgs)
                continue;
            std::optional<long> value = ParseNumber(args[i]);
            if (!value)
                return Error("not a number in " + name);
            if (rule.verb == ProgmanVerb::ShowGroup && (*value < 1 || *value > 8))
                return Error("show command out of range");
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

} // namespace

ProgmanParse ParseProgmanCommands(std::string_view text)
{
    return Parser(text).Run();
}

std::string_view VerbName(ProgmanVerb verb)
{
    return RuleOf(verb).name;
}

std::optional<long> NumberArgument(const ProgmanCommand& command, std::size_t index)
{
    // Absent and empty come out alike, so the caller can put in its default, while a given 0 stays
    // a real value.
    if (index >= command.args.size() || command.args[index].empty())
        return std::nullopt;
    return ParseNumber(command.args[index]);
}

const std::string& TextArgument(const ProgmanCommand& command, std::size_t index)
{
    // Static, because the function returns a reference and an absent argument has no string to
    // refer to. Otherwise the reference points into the command and lasts only as long as its
    // arguments do.
    static const std::string empty;
    return index < command.args.size() ? command.args[index] : empty;
}

std::string FormatProgmanCommands(const std::vector<ProgmanCommand>& commands)
{
    std::string out;
    for (const ProgmanCommand& command : commands) {
        out += '[';
        out += VerbName(command.verb);
        if (!command.args.empty()) {
            out += '(';
            for (std::size_t i = 0; i < command.args.size(); ++i) {
                const std::string& arg = command.args[i];
                if (i > 0)
                    out += ',';
                // A sole empty argument has to be written as (""), because () reads back as no
                // arguments at all. Among several, the commas already mark an empty one. Blanks at
                // either end need quotes or the parser would trim them.
                bool quote = (arg.empty() && command.args.size() == 1) || (!arg.empty() && IsBlank(arg.front()))
                    || (!arg.empty() && IsBlank(arg.back()));
                for (char c : arg)
                    quote = quote || IsSpecial(c);
                if (!quote) {
                    out += arg;
                    continue;
                }
                out += '"';
                for (char c : arg) {
                    if (c == '"')
                        out += '"';
                    out += c;
                }
                out += '"';
            }
            out += ')';
        }
        out += ']';
    }
    return out;
}

} // namespace progman
