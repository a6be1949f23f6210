/*
 * Collects formatted log lines in memory by putting a sink of its own in place of the program's.
 * Loggers write into the sink, possibly from several threads, while queries work on a copy of the
 * lines taken under its mutex.
 */
#include "log_capture.h"

#include <mutex>
#include <spdlog/sinks/base_sink.h>

#include "common/log.h"

namespace orvane::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

protected:
    // The base class calls this with mutex_ already held, so locking it here would deadlock.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        std::string line(buf.data(), buf.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines_.push_back(std::move(line));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { log::set_sink(sink_); }

// Installs a new standard error sink, not the previous one: ending an inner capture also ends an
// outer one's.
LogCapture::~LogCapture() { log::set_sink(log::make_stderr_sink()); }

std::vector<std::string> LogCapture::lines() const { return sink_->lines(); }

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

// Counts lines, not occurrences: a line holding the text twice adds one.
size_t LogCapture::count(const std::string& text) const {
    size_t n = 0;
    for (const auto& l : sink_->lines())
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

void LogCapture::clear() { sink_->clear(); }

}  // namespace orvane::testing
