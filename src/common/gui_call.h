#pragma once
// The one way background work reaches the GUI: queued onto the GUI thread, and run only
// when the window that asked for it still exists.
#include <functional>
#include <memory>

namespace orvane::gui {

// Owned by a window (a member); destroyed with it. Copies of its token tell whether the
// owner is still alive.
class Liveness {
public:
    Liveness() : alive_(std::make_shared<char>(1)) {}
    ~Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;
    std::weak_ptr<char> token() const { return alive_; }
    // Called first thing in the owner's destructor (or on close), so that nothing queued
    // runs against a half-destroyed window.
    void end() { alive_.reset(); }

private:
    std::shared_ptr<char> alive_;
};

// Queues `fn` onto the GUI thread; it runs only while `owner` is alive. Exceptions from
// `fn` are logged, never thrown into the event loop. Safe from any thread; does nothing
// when no application object exists.
void call_after(std::weak_ptr<char> owner, std::function<void()> fn);

// For work that belongs to no window (the application itself).
void call_after(std::function<void()> fn);

}  // namespace orvane::gui
