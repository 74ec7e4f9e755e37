// When the native back ends send what was painted: both gather the painted parts
// of each window and send them when the loop has nothing else to do, or, in a busy
// loop, a few times a frame. How the parts are joined and sent is each one's own.
#pragma once

#include <chrono>
#include <optional>

namespace w16 {

class PendingPresent {
public:
    // Something painted awaits sending; the first since the last flush starts the clock.
    void Mark()
    {
        if (!m_since)
            m_since = std::chrono::steady_clock::now();
    }

    // A busy loop sends what has waited for this long, so that it still shows what it paints.
    bool Due() const { return m_since && std::chrono::steady_clock::now() - *m_since >= std::chrono::milliseconds{10}; }

    // True once any window had something sent: a program that ends after its first
    // frame waits for this.
    bool Flushed() const { return m_flushed; }

    // Goes over `windows` (each with a `wholePending` flag and a `pending` list of
    // parts): a window wholly pending has its parts dropped and is drawn whole by
    // `drawWhole`, which fills `pending` anew; a window with parts pending has them
    // sent by `send`, and they are cleared after.
    template <class Windows, class DrawWhole, class Send>
    void Flush(Windows& windows, DrawWhole drawWhole, Send send)
    {
        for (auto& n : windows) {
            if (n.wholePending) {
                n.wholePending = false;
                n.pending.clear();
                drawWhole(n);
            }
            if (n.pending.empty())
                continue;
            send(n);
            n.pending.clear();
            m_flushed = true;
        }
        m_since.reset();
    }

private:
    std::optional<std::chrono::steady_clock::time_point> m_since;
    bool m_flushed = false;
};

} // namespace w16
