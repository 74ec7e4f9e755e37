// Writing the generated resource table and the dependency file.
#include "output.h"

#include "kernel/icon_block.h"
#include "kernel/resource.h"
#include "lexer.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

namespace w16rc {

namespace {

std::vector<std::string_view> SplitQualified(std::string_view symbol)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        std::size_t at = symbol.find("::");
        pieces.push_back(symbol.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        symbol.remove_prefix(at + 2);
    }
}

// A C++ string literal that holds `s` exactly, whatever its bytes.
std::string Literal(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            // Octal escapes stop after three digits, so a following digit is safe.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned>(b));
            out += buffer;
        }
    }
    return out + "\"";
}

// Make's syntax wants blanks, '#' and '$' escaped in file names. Paths are
// made absolute so that the build need not know where w16rc ran.
std::string DepfilePath(const std::filesystem::path& path)
{
    std::string out;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    for (char c : (error ? path : absolute).string()) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

// The body of a byte array, sixteen to a line. An array cannot be empty; an
// empty resource still has one byte that no one reads.
std::string ArrayBody(const std::vector<std::uint8_t>& data)
{
    std::string out;
    if (data.empty())
        out += "0";
    for (std::size_t b = 0; b < data.size(); ++b) {
        out += b % 16 == 0 ? "\n    " : " ";
        out += std::to_string(data[b]) + ",";
    }
    return out + "\n";
}

bool IsIcon(const CompiledResource& r)
{
    return r.type == reinterpret_cast<std::uintptr_t>(w16::RT_GROUP_ICON);
}

constexpr std::size_t NotAnIcon = static_cast<std::size_t>(-1);

} // namespace

bool IsSymbol(std::string_view symbol)
{
    for (std::string_view piece : SplitQualified(symbol))
        if (!IsIdentifier(piece))
            return false;
    return true;
}

std::string GenerateHeader(std::string_view symbol, std::string_view scriptName)
{
    std::vector<std::string_view> namespaces = SplitQualified(symbol);
    const std::string name(namespaces.back());
    namespaces.pop_back();

    std::string out;
    out += "// The resource table that w16rc compiles from " + std::string(scriptName)
        + "; change the script or the build, not this file.\n";
    out += "#pragma once\n\n#include \"kernel/resource.h\"\n\n#include <cstddef>\n\n";
    for (std::string_view ns : namespaces)
        out += "namespace " + std::string(ns) + " {\n";
    out += "extern const w16::ResourceEntry " + name + "[];\n";
    out += "extern const std::size_t " + name + "Count;\n";
    for (std::size_t i = 0; i < namespaces.size(); ++i)
        out += "}\n";
    return out;
}

std::optional<std::string> GenerateSource(std::string_view symbol, std::string_view scriptName, std::string_view header,
    const std::vector<CompiledResource>& resources)
{
    std::vector<std::string_view> namespaces = SplitQualified(symbol);
    const std::string_view name = namespaces.back();
    namespaces.pop_back();

    // The icons, in the script's order, so that the first is the program's main icon to a reader of the file.
    std::vector<w16::IconBlockEntry> icons;
    std::vector<std::size_t> iconOf(resources.size(), NotAnIcon);
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const CompiledResource& r = resources[i];
        if (!IsIcon(r))
            continue;
        iconOf[i] = icons.size();
        icons.push_back({r.id.value_or(0), r.id ? std::string() : r.name, r.data});
    }
    std::optional<w16::EncodedIconBlock> block;
    if (!icons.empty() && !(block = w16::EncodeIconBlock(icons)))
        return std::nullopt;

    std::string out;
    out += "// Program resources compiled by w16rc from " + std::string(scriptName)
        + "; change the script, not this file.\n";
    // Through the header, the compiler holds the definitions to the declarations that programs see.
    if (!header.empty())
        out += "#include " + Literal(header) + "\n\n";
    out += "#include \"kernel/resource.h\"\n\n#include <cstddef>\n\nnamespace {\n\n";
    if (block) {
        // Kept by the linker even when nothing refers to it, and by strip, which
        // keeps every section that is loaded.
        out +=
            "// The program's icons once more, as an icon block in a section of their own where a reader of the\n"
            "// program file finds them (kernel/icon_block.h); the table's icons point into it.\n";
        out += "#if __has_cpp_attribute(gnu::retain)\n[[gnu::retain]]\n#endif\n";
        out += "[[gnu::section(" + Literal(w16::IconSectionName) + "), gnu::used]] alignas("
            + std::to_string(w16::IconSectionAlignment) + ") const w16::BYTE IconBlock[] = {";
        out += ArrayBody(block->bytes) + "};\n\n";
    }
    for (std::size_t i = 0; i < resources.size(); ++i) {
        if (iconOf[i] != NotAnIcon)
            continue;
        out += "const w16::BYTE Resource" + std::to_string(i) + "[] = {" + ArrayBody(resources[i].data) + "};\n\n";
    }
    out += "} // namespace\n\n";
    for (std::string_view ns : namespaces)
        out += "namespace " + std::string(ns) + " {\n";
    out += "extern const w16::ResourceEntry " + std::string(name) + "[] = {\n";
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const CompiledResource& r = resources[i];
        out += "    {" + std::to_string(r.type) + ", nullptr, ";
        out += r.id ? std::to_string(*r.id) + ", nullptr, " : "0, " + Literal(r.name) + ", ";
        if (iconOf[i] != NotAnIcon)
            out += "IconBlock + " + std::to_string(block->dataOffsets[iconOf[i]]);
        else
            out += "Resource" + std::to_string(i);
        out += ", " + std::to_string(r.data.size()) + "},\n";
    }
    if (resources.empty())
        out += "    {0, nullptr, 0, nullptr, nullptr, 0}, // a placeholder: the count below is 0\n";
    out += "};\n";
    out += "extern const std::size_t " + std::string(name) + "Count = " + std::to_string(resources.size()) + ";\n";
    for (std::size_t i = 0; i < namespaces.size(); ++i)
        out += "}\n";
    return out;
}

std::string GenerateDepfile(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs)
{
    std::string out = DepfilePath(output) + ":";
    for (const std::filesystem::path& input : inputs)
        out += " \\\n  " + DepfilePath(input);
    return out + "\n";
}

} // namespace w16rc
