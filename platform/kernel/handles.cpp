// The handle table.
#include "kernel/handles.h"

#include <cassert>
#include <deque>
#include <vector>

namespace w16 {

namespace {

struct Table {
    // Slot 0 stands for the null handle and is never given out.
    std::vector<std::unique_ptr<HandleObject>> slots{1};
    std::deque<WORD> freed;
    std::size_t live = 0;
};

Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

WORD AllocateHandle(std::unique_ptr<HandleObject> object)
{
    assert(object);
    Table& t = TheTable();
    WORD index;
    // Grow until the index space is used up, then reuse the longest-freed slot.
    // 0xFFFF is never given out: it is HWND_BROADCAST.
    if (t.slots.size() < 0xFFFF) {
        index = static_cast<WORD>(t.slots.size());
        t.slots.push_back(nullptr);
    } else if (!t.freed.empty()) {
        index = t.freed.front();
        t.freed.pop_front();
    } else {
        return 0;
    }
    t.slots[index] = std::move(object);
    ++t.live;
    return index;
}

HandleObject* LookupHandle(WORD handle)
{
    Table& t = TheTable();
    return handle < t.slots.size() ? t.slots[handle].get() : nullptr;
}

bool FreeHandle(WORD handle)
{
    Table& t = TheTable();
    if (handle == 0 || handle >= t.slots.size() || !t.slots[handle])
        return false;
    // Move the object out first: its destructor may free handles of its own.
    std::unique_ptr<HandleObject> object = std::move(t.slots[handle]);
    t.freed.push_back(handle);
    --t.live;
    object.reset();
    return true;
}

std::size_t LiveHandleCount()
{
    return TheTable().live;
}

std::size_t LiveHandleCount(HandleKind kind)
{
    std::size_t count = 0;
    for (const auto& slot : TheTable().slots)
        count += slot && slot->Kind() == kind;
    return count;
}

} // namespace w16
