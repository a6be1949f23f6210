#pragma once
// The keys a system-wide listener takes as held, from the presses and releases it saw. A grab
// of another client (or of the program's own global hotkeys) can swallow releases, so at each
// press the picture is set right against the keyboard's real state.
#include <algorithm>
#include <functional>
#include <set>

namespace orvane::platform {

class HeldKeys {
public:
    void press(unsigned code) { keys_.insert(code); }
    void release(unsigned code) { keys_.erase(code); }

    // On the press of `pressed`: `down_now` is the keyboard's state asked just after it, and
    // `released_since` the releases that came between the press and that answer. A key that is
    // up now without such a release lost its release on the way: it is no longer held.
    void reconcile(unsigned pressed, const std::function<bool(unsigned)>& down_now,
                   const std::set<unsigned>& released_since) {
        std::erase_if(keys_, [&](unsigned k) { return k != pressed && !down_now(k) && !released_since.count(k); });
    }

    const std::set<unsigned>& keys() const { return keys_; }

private:
    std::set<unsigned> keys_;
};

}  // namespace orvane::platform
