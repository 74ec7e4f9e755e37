// ProgramInfo: the version line, writing to standard output, and the windowed programs' check.
#include "common/program_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef W16_PROGRAM_VERSION
#error "W16_PROGRAM_VERSION comes from the build: common/CMakeLists.txt passes PROJECT_VERSION"
#endif

std::string ProgramInfoVersionLine(const char* name)
{
    return std::string(name) + " " W16_PROGRAM_VERSION "\n";
}

int ProgramInfoWrite(const char* name, const std::string& text)
{
    // A full device or a closed pipe may only show at the flush, so both are checked.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    written = std::fflush(stdout) == 0 && written;
    if (written)
        return 0;
    int error = errno;
    std::fprintf(stderr, "%s: the output could not be written%s%s\n", name, error ? ": " : "",
        error ? std::strerror(error) : "");
    return 1;
}

std::optional<int> ProgramInfoAnswer(int argc, char** argv, const char* name, const char* helpText)
{
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0)
        return ProgramInfoWrite(name, helpText);
    if (std::strcmp(argv[1], "--version") == 0)
        return ProgramInfoWrite(name, ProgramInfoVersionLine(name));
    return std::nullopt;
}
