#pragma once
// Timing marks for the benchmark: when ORVANE_LATENCY_TRACE names a file at start, each mark
// is appended there as one line "<CLOCK_MONOTONIC nanoseconds> <what> <detail>". Off, a mark
// costs one test of a flag read once.
#include <string_view>

namespace orvane::latency {

namespace detail {
bool read_enabled();
void write_mark(std::string_view what, std::string_view detail);
}  // namespace detail

inline bool enabled() {
    static const bool on = detail::read_enabled();
    return on;
}

// `what` is one word ("key", "say", "speech"); `detail` is shortened and kept on one line.
inline void mark(std::string_view what, std::string_view detail = {}) {
    if (enabled()) detail::write_mark(what, detail);
}

}  // namespace orvane::latency
