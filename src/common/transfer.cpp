/*
 * Settles under one mutex whether a withdrawal or the end of a transfer came first, and words and
 * paces its progress.
 */
#include "common/transfer.h"

#include <cstdio>

#include "common/text_format.h"

namespace orvane::transfer {

bool OnItsWay::withdraw() {
    std::lock_guard lock(mutex_);
    asked_ = true;
    return !through_;
}

bool OnItsWay::withdrawal_asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

bool OnItsWay::come_through() {
    std::lock_guard lock(mutex_);
    // Read before through_ is set, so the first call gives false if withdraw() got the mutex
    // earlier; a withdrawal after that call changes nothing.
    const bool in_time = through_ || !asked_;
    through_ = true;
    return in_time;
}

bool OnItsWay::through() const {
    std::lock_guard lock(mutex_);
    return through_;
}

PacedProgress::PacedProgress(std::chrono::milliseconds every, std::function<void(std::uint64_t, std::uint64_t)> say)
    : every_(every), say_(std::move(say)), last_(std::chrono::steady_clock::now()) {}

void PacedProgress::operator()(std::uint64_t done, std::uint64_t total) {
    const auto now = std::chrono::steady_clock::now();
    // A report that comes too early is dropped, not kept for later.
    if (now - last_ < every_) return;
    last_ = now;
    say_(done, total);
}

std::string amount_text(std::uint64_t bytes, const std::function<std::string(const std::string&)>& _) {
    auto fill = [](const std::string& tmpl, const std::string& count) {
        return text::format_braces(tmpl, {{"count", count}});
    };
    if (bytes == 1) return _("1 byte");
    if (bytes < 1024) return fill(_("{count} bytes"), std::to_string(bytes));
    // Whole KB are rounded down, so 2047 bytes read as 1 KB; from 1 MB on one decimal is shown,
    // 2621440 bytes as 2.5.
    if (bytes < 1024 * 1024) return fill(_("{count} KB"), std::to_string(bytes / 1024));
    char count[32];
    std::snprintf(count, sizeof count, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return fill(_("{count} MB"), count);
}

}  // namespace orvane::transfer
