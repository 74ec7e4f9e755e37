// Global and local memory blocks, and the registry of live byte ranges.
#include "kernel/memory.h"

#include "kernel/handles.h"
#include "kernel/resource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace w16 {

namespace {

std::map<const BYTE*, std::size_t, std::less<>>& Ranges()
{
    static std::map<const BYTE*, std::size_t, std::less<>> ranges;
    return ranges;
}

template <HandleKind K>
class Block final : public HandleObject {
public:
    static constexpr HandleKind kKind = K;
    explicit Block(std::size_t size) : HandleObject(K), bytes(size ? size : 1, 0) { RegisterBlock(bytes.data(), size); }
    ~Block() override { UnregisterBlock(bytes.data()); }
    std::vector<BYTE> bytes;
    int locks = 0;
};

using GlobalBlock = Block<HandleKind::GlobalMemory>;
using LocalBlock = Block<HandleKind::LocalMemory>;

// Blocks larger than a 16-bit program could address in one piece are refused.
constexpr DWORD MaxBlock = 16u * 1024 * 1024;

} // namespace

void RegisterBlock(const void* begin, std::size_t size)
{
    Ranges()[static_cast<const BYTE*>(begin)] = size;
}

void UnregisterBlock(const void* begin)
{
    Ranges().erase(static_cast<const BYTE*>(begin));
}

std::optional<std::size_t> BytesAvailableAt(const void* p)
{
    const BYTE* at = static_cast<const BYTE*>(p);
    auto& ranges = Ranges();
    auto it = ranges.upper_bound(at);
    if (it == ranges.begin())
        return std::nullopt;
    --it;
    // The range begins at or before `at`; it holds `at` only when `at` is short of its end.
    auto offset = static_cast<std::size_t>(at - it->first);
    if (offset >= it->second)
        return std::nullopt;
    return it->second - offset;
}

HGLOBAL GlobalAlloc(UINT, DWORD bytes)
{
    if (bytes > MaxBlock)
        return nullptr;
    return HGLOBAL{AllocateHandle(std::make_unique<GlobalBlock>(bytes))};
}

void* GlobalLock(HGLOBAL block)
{
    GlobalBlock* b = Lookup<GlobalBlock>(block);
    if (!b)
        return nullptr;
    ++b->locks;
    return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block)
{
    GlobalBlock* b = Lookup<GlobalBlock>(block);
    // Programs end their access to a locked resource with GlobalUnlock as well.
    if (!b && LookupHandle(block.value) && LookupHandle(block.value)->Kind() == HandleKind::ResourceData)
        return UnlockResourceData(block);
    if (!b || b->locks == 0)
        return FALSE;
    return --b->locks > 0 ? TRUE : FALSE;
}

DWORD GlobalSize(HGLOBAL block)
{
    GlobalBlock* b = Lookup<GlobalBlock>(block);
    return b ? static_cast<DWORD>(b->bytes.size()) : 0;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    if (!Lookup<GlobalBlock>(block))
        return block;
    FreeHandle(block.value);
    return nullptr;
}

HLOCAL LocalAlloc(UINT, UINT bytes)
{
    return HLOCAL{AllocateHandle(std::make_unique<LocalBlock>(bytes))};
}

void* LocalLock(HLOCAL block)
{
    LocalBlock* b = Lookup<LocalBlock>(block);
    if (!b)
        return nullptr;
    ++b->locks;
    return b->bytes.data();
}

BOOL LocalUnlock(HLOCAL block)
{
    LocalBlock* b = Lookup<LocalBlock>(block);
    if (!b || b->locks == 0)
        return FALSE;
    return --b->locks > 0 ? TRUE : FALSE;
}

HLOCAL LocalFree(HLOCAL block)
{
    if (!Lookup<LocalBlock>(block))
        return block;
    FreeHandle(block.value);
    return nullptr;
}

} // namespace w16
