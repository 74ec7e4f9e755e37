// Fuzzes the setup script's interpreter: any bytes in "SETUP.SCR" must run through
// both passes without a crash, and every text handed on must fit its buffer.
// The effects are recorded only: nothing is copied and Program Manager is not called.
#include "installer/core/setup_script.h"
#include "reach.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace w16;

namespace {

fuzzreach::Reach Copied("a file copy asked for");
fuzzreach::Reach Grouped("a group asked for");
fuzzreach::Reach Itemed("an item asked for");
fuzzreach::Reach Said("a message shown");

const HWND MainBox{0x0101};
const HWND ProgmanServer{0x9001};

// Reads a text no further than one byte past its largest allowed length.
void CheckText(const char* text, std::size_t longest)
{
    if (!text || strnlen(text, longest + 1) > longest)
        std::abort();
}

void CheckOwner(HWND window)
{
    if (window != MainBox)
        std::abort();
}

void FuzzStatusLine(HWND mainBox, const char* text)
{
    CheckOwner(mainBox);
    CheckText(text, StatusTextSize - 1);
    if (std::strncmp(text, "Copying ", 8) != 0)
        std::abort();
}

void FuzzMessage(HWND owner, const char* text)
{
    CheckOwner(owner);
    CheckText(text, ScriptWordSize - 1);
    Said.Hit();
}

// Program Manager answers about half the groups, so that "onerror" takes both ways.
HWND FuzzGroup(const char* name)
{
    CheckText(name, ScriptWordSize - 1);
    Grouped.Hit();
    return std::strlen(name) % 2 ? ProgmanServer : HWND{};
}

void FuzzItem(const char* commandLine, const char* title, const char* iconFile)
{
    CheckText(commandLine, ScriptWordSize - 1);
    CheckText(title, ScriptWordSize - 1);
    CheckText(iconFile, ScriptWordSize - 1);
    if (!*iconFile && *commandLine)
        std::abort(); // a missing icon file is given as the command line
    Itemed.Hit();
}

void FuzzClose() {}

int FuzzCopy(const char* source, const char* destination)
{
    CheckText(source, ScriptWordSize - 1);
    CheckText(destination, ScriptWordSize - 1);
    Copied.Hit();
    return std::strlen(destination) % 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    if (size == 0)
        return 0;
    // The longest values the main box and start-up can give, with a blank and a "$" inside.
    static const std::string destination = "c:\\my apps$" + std::string(DestinationPathSize - 1 - 11, 'd');
    static const std::string windows = "c:\\windows" + std::string(WindowsDirectorySize - 1 - 10, 'w');
    SetupScriptEffects = {FuzzStatusLine, FuzzMessage, FuzzGroup, FuzzItem, FuzzClose, FuzzCopy, nullptr};

    std::FILE* script = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!script)
        return 0;
    std::strcpy(ProductName, "Untitled");
    DefaultPath[0] = '\0';
    ReadScriptSettingsFrom(script);
    if (!std::memchr(ProductName, '\0', sizeof ProductName) || !std::memchr(DefaultPath, '\0', sizeof DefaultPath))
        std::abort();

    std::rewind(script);
    RunSetupScriptFrom(script, MainBox, destination.c_str(), windows.c_str());
    std::fclose(script);
    if (StepStatus != 0 && StepStatus != 1 && StepStatus != static_cast<short>(HandleWord(ProgmanServer)))
        std::abort();
    return 0;
}
