#pragma once
// A setting that any thread may read while the GUI thread assigns it: every read sees a
// whole old or a whole new value.
#include <mutex>
#include <utility>

namespace orvane::config {

template <class T>
class Setting {
public:
    Setting() = default;
    explicit Setting(T v) : value_(std::move(v)) {}
    Setting(const Setting&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    operator T() const { return get(); }
    Setting& operator=(T v) {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
        return *this;
    }
    bool operator==(const T& other) const { return get() == other; }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace orvane::config
