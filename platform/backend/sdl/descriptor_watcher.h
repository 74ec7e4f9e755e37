// A thread that watches the loop's descriptors for a back end that cannot wait
// on them itself (SDL waits only on its own display connection) and wakes the
// loop when one is ready.
#pragma once

#include "backend/backend.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace w16 {

class DescriptorWatcher {
public:
    // `wake` is called on the watcher's thread; it must be thread-safe.
    explicit DescriptorWatcher(std::function<void()> wake);
    // Stops and joins the thread; `wake` is not called once this returns.
    ~DescriptorWatcher();
    DescriptorWatcher(const DescriptorWatcher&) = delete;
    DescriptorWatcher& operator=(const DescriptorWatcher&) = delete;

    // False when the thread or its control descriptor could not be made.
    bool Ok() const { return m_control >= 0 && m_thread.joinable(); }
    // Watches `watched` until one is ready, then calls `wake` once and rests
    // until armed again. Arming with the set already watched costs nothing, so
    // an idle loop that arms before every wait makes no system call for it.
    void Arm(const std::vector<WatchedDescriptor>& watched);

private:
    void Run();
    void Poke();

    std::function<void()> m_wake;
    int m_control = -1; // an eventfd: new set, or stop
    std::mutex m_lock;  // guards what follows
    std::vector<WatchedDescriptor> m_set;
    bool m_armed = false;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once everything above is ready
};

} // namespace w16
