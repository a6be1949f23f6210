#include "common/latency_trace.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace orvane::latency::detail {
namespace {

int open_trace() {
    const char* path = std::getenv("ORVANE_LATENCY_TRACE");
    if (!path || !*path) return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

int trace_fd() {
    static const int fd = open_trace();
    return fd;
}

}  // namespace

bool read_enabled() { return trace_fd() >= 0; }

void write_mark(std::string_view what, std::string_view detail) {
    // Taken first: the line's own formatting is not part of what is measured.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::string line = std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    line += ' ';
    line += what;
    line += ' ';
    for (char c : detail.substr(0, 80)) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    // One write of a whole line to a file opened for appending: lines of threads never mix.
    [[maybe_unused]] auto n = ::write(trace_fd(), line.data(), line.size());
}

}  // namespace orvane::latency::detail
