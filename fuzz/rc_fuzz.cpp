// Fuzzes the resource compiler's readers: a symbol header and a dialog file that
// uses it. Any bytes must be read without a crash, and every template compiled
// must read back through the window manager's own template reader.
#include "dialog.h"
#include "reach.h"
#include "symbols.h"
#include "user/dialog_template.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace {

fuzzreach::Reach Compiled("a dialog compiled and read back");
fuzzreach::Reach Refused("a dialog refused with a message");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    // The header comes first, then a NUL, then the dialog file; without a NUL it is all dialog.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view header;
    std::string_view dialog = input;
    if (std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
        header = input.substr(0, nul);
        dialog = input.substr(nul + 1);
    }
    std::ostringstream messages;
    w16rc::Diagnostics diagnostics(messages);
    w16rc::Symbols symbols;
    if (!header.empty())
        symbols.ReadHeader(header, "ids.h", diagnostics);
    auto compiled = w16rc::CompileDialog(dialog, "fuzz.dlg", symbols, diagnostics);
    if (compiled && !w16::ParseDialogTemplate(compiled->data(), compiled->size()))
        std::abort();
    // A failure is always said: no mistake passes without a message.
    if (!compiled && diagnostics.ErrorCount() == 0)
        std::abort();
    if (compiled)
        Compiled.Hit();
    else
        Refused.Hit();
    return 0;
}
