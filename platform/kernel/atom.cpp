// The global atom table.
#include "kernel/atom.h"

#include "kernel/codepage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace w16 {

namespace {

struct Entry {
    // Spelled as in the call that created the atom; later adds that differ only in case do not
    // change it.
    std::string name;
    // Adds not yet balanced by a delete; the entry goes when this reaches 0.
    unsigned references = 0;
};

struct AtomTable {
    std::mutex lock;                           // the transport adds atoms on the UI thread, but a worker may ask too
    // An empty slot is a deleted atom. It stays in place so that later atoms keep their index, and
    // GlobalAddAtom reuses it.
    std::vector<std::optional<Entry>> entries; // index = atom - MAXINTATOM
    // Holds one folded name per live entry, so both containers must change together under the
    // lock.
    std::unordered_map<std::string, ATOM> byFolded;
};

AtomTable& Table()
{
    static AtomTable table;
    return table;
}

std::string Folded(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    return folded;
}

// "#123" names the integer atom 123; nullopt when the name is not of that form.
std::optional<unsigned> IntegerAtomName(std::string_view name)
{
    // At most five digits are accepted, so the value cannot overflow. A longer name such as
    // "#1234567" is treated as ordinary text.
    if (name.size() < 2 || name.size() > 6 || name[0] != '#')
        return std::nullopt;
    unsigned value = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // The range is left to the caller: "#0" parses here and is then refused, rather than becoming
    // a string atom.
    return value;
}

bool ValidIntegerAtom(unsigned value)
{
    return value >= 1 && value < MAXINTATOM;
}

// What a name given to Add or Find stands for: an integer atom (0 when the
// name is refused), or the text of a string atom.
struct AtomName {
    ATOM integer = 0;
    // A view of the caller's string, so it must not be kept beyond the call.
    std::optional<std::string_view> text;
};

AtomName ParseAtomName(LPCSTR name)
{
    if (!name)
        return {};
    // Such a pointer is a small number and not an address, so this test must come before the
    // string is read.
    if (IS_INTRESOURCE(name)) {
        auto value = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name));
        return {ValidIntegerAtom(value) ? static_cast<ATOM>(value) : ATOM{0}, std::nullopt};
    }
    // Reading one character past the limit is enough to tell a name that is too long from one that
    // just fits.
    std::string_view text(name, strnlen(name, MaxAtomNameLength + 1));
    if (text.empty() || text.size() > MaxAtomNameLength)
        return {};
    if (auto value = IntegerAtomName(text))
        return {ValidIntegerAtom(*value) ? static_cast<ATOM>(*value) : ATOM{0}, std::nullopt};
    return {0, text};
}

// The caller must hold the lock, and the pointer is good only until the entries grow or the slot
// is cleared.
Entry* EntryOf(AtomTable& t, ATOM atom)
{
    if (atom < MAXINTATOM)
        return nullptr;
    std::size_t index = atom - MAXINTATOM;
    return index < t.entries.size() && t.entries[index] ? &*t.entries[index] : nullptr;
}

} // namespace

ATOM GlobalAddAtom(LPCSTR name)
{
    AtomName parsed = ParseAtomName(name);
    // Integer atoms are their own value and never enter the table, so they need no lock and have
    // no count.
    if (!parsed.text)
        return parsed.integer;
    std::string_view text = *parsed.text;
    AtomTable& t = Table();
    std::lock_guard guard(t.lock);
    std::string folded = Folded(text);
    if (auto it = t.byFolded.find(folded); it != t.byFolded.end()) {
        ++EntryOf(t, it->second)->references;
        return it->second;
    }
    auto slot = std::find_if(t.entries.begin(), t.entries.end(), [](const auto& e) { return !e.has_value(); });
    if (slot == t.entries.end()) {
        // Beyond this size, MAXINTATOM plus the index would no longer fit in 16 bits.
        if (t.entries.size() >= 0x10000 - MAXINTATOM)
            return 0;
        // Inserting may move the storage, so the iterator is taken anew from the result.
        slot = t.entries.insert(t.entries.end(), std::nullopt);
    }
    *slot = Entry{std::string(text), 1};
    auto atom = static_cast<ATOM>(MAXINTATOM + (slot - t.entries.begin()));
    t.byFolded.emplace(std::move(folded), atom);
    return atom;
}

ATOM GlobalFindAtom(LPCSTR name)
{
    AtomName parsed = ParseAtomName(name);
    if (!parsed.text)
        return parsed.integer;
    AtomTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.byFolded.find(Folded(*parsed.text));
    return it == t.byFolded.end() ? 0 : it->second;
}

// Returns 0 on success and the atom itself when there is no such entry.
ATOM GlobalDeleteAtom(ATOM atom)
{
    if (atom == 0)
        return atom;
    if (atom < MAXINTATOM)
        return 0;
    AtomTable& t = Table();
    std::lock_guard guard(t.lock);
    Entry* entry = EntryOf(t, atom);
    if (!entry)
        return atom;
    if (--entry->references == 0) {
        // The key is rebuilt from the entry's name, so it must be erased before the slot is
        // cleared.
        t.byFolded.erase(Folded(entry->name));
        t.entries[atom - MAXINTATOM].reset();
    }
    return 0;
}

UINT GlobalGetAtomName(ATOM atom, char* buffer, int size)
{
    if (!buffer || size <= 0 || atom == 0)
        return 0;
    std::string name;
    if (atom < MAXINTATOM) {
        name = "#" + std::to_string(atom);
    } else {
        AtomTable& t = Table();
        std::lock_guard guard(t.lock);
        Entry* entry = EntryOf(t, atom);
        if (!entry)
            return 0;
        // Copied while locked, so the entry may be deleted once the lock is released.
        name = entry->name;
    }
    // A name that is too long is cut to leave room for the NUL: "#123" with size 4 gives "#12" and
    // returns 3.
    std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

unsigned GlobalAtomCount()
{
    AtomTable& t = Table();
    std::lock_guard guard(t.lock);
    return static_cast<unsigned>(t.byFolded.size());
}

} // namespace w16
