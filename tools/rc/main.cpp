// w16rc, the resource compiler: turns a program's resource script and the files
// it names into a C++ source file holding the program's resource table.
//
//   w16rc --symbol NAME --output FILE.cpp [--header FILE.h] [--depfile FILE.d]
//         [--search DIR]... SCRIPT.rc
//
// --header also writes the header that declares the table; the source includes
// it by its file name alone, so its directory must be on the include path of
// whatever compiles the source. It is rewritten only when its text changes, so
// that a changed script rebuilds the table and not every file that includes it.
//
// Exit status 0 on success, 1 when the script or a file it names has mistakes
// (each reported as file:line: message), 2 for a wrong command line.
#include "diagnostics.h"
#include "output.h"
#include "script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

int Usage(const std::string& problem)
{
    std::cerr << "w16rc: " << problem << "\n"
              << "usage: w16rc --symbol NAME --output FILE.cpp [--header FILE.h] [--depfile FILE.d] [--search DIR]... "
                 "SCRIPT.rc\n";
    return 2;
}

// Written beside the target and renamed over it, so that a failed run never
// leaves half a file that the build would take as up to date.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& contents)
{
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << contents;
        if (!out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

bool WriteFileIfChanged(const std::filesystem::path& path, const std::string& contents)
{
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == contents)
        return true;
    in.close();
    return WriteFileAtomically(path, contents);
}

} // namespace

int main(int argc, char** argv)
{
    std::string symbol;
    std::filesystem::path output;
    std::filesystem::path header;
    std::filesystem::path depfile;
    std::filesystem::path script;
    std::vector<std::filesystem::path> search;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--symbol") {
            if (!value(symbol))
                return Usage("--symbol needs a name");
        } else if (arg == "--output") {
            if (!value(text))
                return Usage("--output needs a file");
            output = text;
        } else if (arg == "--header") {
            if (!value(text))
                return Usage("--header needs a file");
            header = text;
        } else if (arg == "--depfile") {
            if (!value(text))
                return Usage("--depfile needs a file");
            depfile = text;
        } else if (arg == "--search") {
            if (!value(text))
                return Usage("--search needs a directory");
            search.emplace_back(text);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else if (script.empty()) {
            script = arg;
        } else {
            return Usage("more than one script given");
        }
    }
    if (script.empty() || output.empty() || symbol.empty())
        return Usage("a script, --output and --symbol are required");
    if (!w16rc::IsSymbol(symbol))
        return Usage("'" + symbol + "' is not a C++ name");

    w16rc::Diagnostics diagnostics;
    std::vector<std::filesystem::path> inputs;
    std::optional<std::vector<w16rc::CompiledResource>> resources =
        w16rc::CompileScript(script, diagnostics, inputs, search);
    // A stale table from an earlier run must not survive a failed one.
    auto removeOutputs = [&] {
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        if (!header.empty())
            std::filesystem::remove(header, ignored);
    };
    if (!resources) {
        removeOutputs();
        std::cerr << "w16rc: " << diagnostics.ErrorCount() << " error(s); nothing written\n";
        return 1;
    }
    const std::string scriptName = script.filename().string();
    const std::optional<std::string> source =
        w16rc::GenerateSource(symbol, scriptName, header.filename().string(), *resources);
    if (!source) {
        removeOutputs();
        std::cerr << "w16rc: the icons do not fit in one icon block; nothing written\n";
        return 1;
    }
    if (!header.empty() && !WriteFileIfChanged(header, w16rc::GenerateHeader(symbol, scriptName))) {
        std::cerr << "w16rc: cannot write " << header << "\n";
        return 1;
    }
    if (!WriteFileAtomically(output, *source)) {
        std::cerr << "w16rc: cannot write " << output << "\n";
        return 1;
    }
    if (!depfile.empty() && !WriteFileAtomically(depfile, w16rc::GenerateDepfile(output, inputs))) {
        std::cerr << "w16rc: cannot write " << depfile << "\n";
        return 1;
    }
    return 0;
}
