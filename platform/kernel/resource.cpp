// Program resources: instance tables, and finding, loading and locking their entries.
//
// Sections: handle objects; names and numbers; the calls.
//
// An instance keeps its tables in search order (the overriding ones first). Each
// entry found gets one HRSRC per instance, kept for the instance's life, so that
// finding the same resource twice gives the same handle and leaks nothing.
// Loading copies the bytes into a block of their own, as the platform loads a
// resource into a global block: the program may write into it, and its range is
// unique in the block registry while it is locked. Tables that say so lend their
// own bytes instead (one data object per entry at a time keeps the range unique).
#include "kernel/resource.h"

#include "kernel/codepage.h"
#include "kernel/handles.h"
#include "kernel/memory.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace w16 {

namespace {

// ---------------------------------------------------------------- handle objects

class InstanceObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Instance;
    InstanceObject() : HandleObject(kKind) {}

    struct Table {
        std::span<const ResourceEntry> entries;
        ResourceStorage bytes;
    };
    std::vector<Table> tables; // searched front to back
    std::map<const ResourceEntry*, WORD> infoHandles;
};

class ResourceInfoObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::ResourceInfo;
    ResourceInfoObject(HINSTANCE owner, const ResourceEntry& e, ResourceStorage how)
        : HandleObject(kKind), instance(owner), entry(&e), bytes(how)
    {}

    HINSTANCE instance;
    const ResourceEntry* entry;
    ResourceStorage bytes;
    HGLOBAL loaded; // the live data handle, if any
};

class ResourceDataObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::ResourceData;
    ResourceDataObject(HRSRC from, const ResourceEntry& e, ResourceStorage how)
        : HandleObject(kKind), info(from), size(e.size), lent(how)
    {
        if (how != ResourceStorage::Copied && e.size > 0) {
            data = e.data;
            return;
        }
        // A block of no bytes still needs an address of its own to hand out.
        lent = ResourceStorage::Copied;
        copy.resize(std::max<std::size_t>(e.size, 1));
        if (e.size)
            std::copy_n(e.data, e.size, copy.begin());
        data = copy.data();
    }
    ~ResourceDataObject() override
    {
        if (locks > 0)
            UnregisterBlock(data);
        if (lent == ResourceStorage::MappedFile)
            GiveBackPages();
    }

    HRSRC info;
    std::size_t size;
    ResourceStorage lent;
    const BYTE* data = nullptr;
    std::vector<BYTE> copy; // the bytes, when copied
    int loads = 1;
    int locks = 0;

private:
    // Only whole pages inside the resource: the rest of a page may hold another
    // resource that is in use. The mapping is read-only, so nothing is lost: a
    // later read takes the bytes from the file again.
    void GiveBackPages() const
    {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t first = (begin + page - 1) / page * page;
        const std::uintptr_t end = (begin + size) / page * page;
        if (end > first)
            madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
};

// ---------------------------------------------------------------- names and numbers

// A resource name or type as the caller gave it: a number, or a name.
struct Key {
    std::optional<WORD> id;
    std::string_view name;
};

// A name of '#' and decimal digits stands for that number, as the platform reads such strings.
Key KeyOf(LPCSTR p)
{
    if (IS_INTRESOURCE(p))
        return {static_cast<WORD>(reinterpret_cast<std::uintptr_t>(p)), {}};
    std::string_view s(p);
    if (s.size() > 1 && s.size() <= 6 && s[0] == '#') {
        unsigned value = 0;
        bool digits = true;
        for (char c : s.substr(1)) {
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (digits && value <= 0xFFFF)
            return {static_cast<WORD>(value), {}};
    }
    return {std::nullopt, s};
}

bool Matches(const Key& key, WORD id, const char* name)
{
    if (key.id)
        return !name && id == *key.id;
    return name && SameTextIgnoringCase(key.name, name);
}

} // namespace

// ---------------------------------------------------------------- the calls

HINSTANCE RegisterInstance(std::span<const ResourceEntry> builtIn)
{
    auto instance = std::make_unique<InstanceObject>();
    instance->tables.push_back({builtIn, ResourceStorage::Copied});
    return HINSTANCE{AllocateHandle(std::move(instance))};
}

BOOL AddInstanceResources(HINSTANCE instance, std::span<const ResourceEntry> overriding, ResourceStorage bytes)
{
    InstanceObject* object = Lookup<InstanceObject>(instance);
    if (!object)
        return FALSE;
    object->tables.insert(object->tables.begin(), {overriding, bytes});
    return TRUE;
}

HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type)
{
    InstanceObject* object = Lookup<InstanceObject>(instance);
    if (!object || !name || !type)
        return nullptr;
    const Key nameKey = KeyOf(name);
    const Key typeKey = KeyOf(type);
    for (const InstanceObject::Table& table : object->tables) {
        for (const ResourceEntry& entry : table.entries) {
            if (!Matches(typeKey, entry.typeId, entry.typeName) || !Matches(nameKey, entry.nameId, entry.name))
                continue;
            WORD& handle = object->infoHandles[&entry];
            if (!handle)
                handle = AllocateHandle(std::make_unique<ResourceInfoObject>(instance, entry, table.bytes));
            return HRSRC{handle};
        }
    }
    return nullptr;
}

HGLOBAL LoadResource(HINSTANCE instance, HRSRC info)
{
    ResourceInfoObject* object = Lookup<ResourceInfoObject>(info);
    if (!object || object->instance != instance)
        return nullptr;
    // Loading a loaded resource counts one more load of the same block, as on the platform.
    if (ResourceDataObject* data = Lookup<ResourceDataObject>(object->loaded)) {
        ++data->loads;
        return object->loaded;
    }
    object->loaded = HGLOBAL{AllocateHandle(std::make_unique<ResourceDataObject>(info, *object->entry, object->bytes))};
    return object->loaded;
}

void* LockResource(HGLOBAL resource)
{
    ResourceDataObject* data = Lookup<ResourceDataObject>(resource);
    if (!data)
        return nullptr;
    if (data->locks++ == 0)
        RegisterBlock(data->data, data->size);
    // Lent bytes are handed out as the platform's call types them; the caller is
    // told in the header not to write them.
    return const_cast<BYTE*>(data->data);
}

BOOL UnlockResourceData(HGLOBAL resource)
{
    ResourceDataObject* data = Lookup<ResourceDataObject>(resource);
    if (!data || data->locks == 0)
        return FALSE;
    if (--data->locks == 0)
        UnregisterBlock(data->data);
    return data->locks > 0 ? TRUE : FALSE;
}

DWORD SizeofResource(HINSTANCE instance, HRSRC info)
{
    ResourceInfoObject* object = Lookup<ResourceInfoObject>(info);
    if (!object || object->instance != instance)
        return 0;
    return static_cast<DWORD>(object->entry->size);
}

BOOL FreeResource(HGLOBAL resource)
{
    ResourceDataObject* data = Lookup<ResourceDataObject>(resource);
    if (!data)
        return TRUE;
    assert(data->loads > 0);
    if (--data->loads == 0) {
        if (ResourceInfoObject* info = Lookup<ResourceInfoObject>(data->info))
            info->loaded = nullptr;
        FreeHandle(resource.value);
    }
    return FALSE;
}

} // namespace w16
