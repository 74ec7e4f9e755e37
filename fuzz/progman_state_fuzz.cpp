// Fuzzes progman's state-file reader: any bytes must read without a crash into
// groups whose recorded files are plain names of ours, and what was read must
// write back to a file that reads the same.
#include "progman/core/menu_store.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void CheckFileName(const std::string& name)
{
    if (name.empty())
        return;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name.rfind("p-", 0) != 0)
        std::abort();
}

} // namespace

namespace {

fuzzreach::Reach Groups("a state read with a group");
fuzzreach::Reach Items("a state read with an item");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    progman::StoreState state = progman::ParseStoreState(text, "p");
    if (!state.groups.empty())
        Groups.Hit();
    for (const progman::ProgmanGroup& group : state.groups) {
        if (!group.items.empty())
            Items.Hit();
        if (group.name.empty() || group.slug.empty())
            std::abort();
        CheckFileName(group.directoryFile);
        CheckFileName(group.menuFile);
        for (const progman::ProgmanItem& item : group.items) {
            CheckFileName(item.desktopFile);
            CheckFileName(item.iconPng);
        }
    }
    std::string written = progman::FormatStoreState(state);
    if (progman::FormatStoreState(progman::ParseStoreState(written, "p")) != written)
        std::abort();
    return 0;
}
