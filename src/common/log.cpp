/*
 * Makes named spdlog loggers that share one forwarding sink, so the destination of their lines is
 * changed in a single place. A line goes from its logger to the forwarding sink and on to the sink
 * in force, which is standard error until set_sink puts in another. The layout belongs to that
 * destination, so it is applied to each one before it takes over. print_line stands apart: it
 * writes to standard output under its own lock.
 */
#include "common/log.h"

#include <cstdio>
#include <mutex>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace orvane::log {
namespace {

// Level names as the log layout writes them (spdlog's own are lower case and say "warning"
// for warn only in recent versions).
class UpperLevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const char* name = "INFO";
        switch (msg.level) {
            case spdlog::level::trace: name = "DEBUG"; break;
            case spdlog::level::debug: name = "DEBUG"; break;
            case spdlog::level::info: name = "INFO"; break;
            case spdlog::level::warn: name = "WARNING"; break;
            case spdlog::level::err: name = "ERROR"; break;
            case spdlog::level::critical: name = "CRITICAL"; break;
            default: break;
        }
        dest.append(name, name + std::char_traits<char>::length(name));
    }
    // A pattern formatter clones its custom flags when it is itself cloned, so each copy gets its
    // own flag object.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }
};

// Every logger keeps this one sink for its life and it forwards to the sink in force, so that
// a new sink is put in while other threads log (a logger's own sink list is not guarded).
class SwitchSink final : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg& msg) override {
        std::lock_guard lock(mutex_);
        if (target_) target_->log(msg);
    }
    void flush() override {
        std::lock_guard lock(mutex_);
        if (target_) target_->flush();
    }
    void set_pattern(const std::string& pattern) override {
        std::lock_guard lock(mutex_);
        if (target_) target_->set_pattern(pattern);
    }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        std::lock_guard lock(mutex_);
        if (target_) target_->set_formatter(std::move(formatter));
    }
    // Shares the mutex with log, so a line being written is finished before the target changes.
    void switch_to(std::shared_ptr<spdlog::sinks::sink> target) {
        std::lock_guard lock(mutex_);
        target_ = std::move(target);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<spdlog::sinks::sink> target_;
};

std::mutex g_mutex;

std::shared_ptr<SwitchSink> switch_sink() {
    static const auto sink = [] {
        auto s = std::make_shared<SwitchSink>();
        s->switch_to(make_stderr_sink());
        return s;
    }();
    return sink;
}

}  // namespace

void apply_layout(spdlog::sinks::sink& sink) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flag is registered before the pattern is set, because set_pattern compiles the pattern
    // with the flags known at that moment.
    formatter->add_flag<UpperLevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e - %* - %n - %v");
    sink.set_formatter(std::move(formatter));
}

std::shared_ptr<spdlog::sinks::sink> make_stderr_sink() {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    apply_layout(*sink);
    return sink;
}

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    // Held from lookup to registration: register_logger throws on a name already taken, which two
    // racing first calls could otherwise cause.
    std::lock_guard lock(g_mutex);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, switch_sink());
    logger->set_level(spdlog::level::info);
    // The same level as the threshold above, so each line that is logged is flushed at once.
    logger->flush_on(spdlog::level::info);
    spdlog::register_logger(logger);
    return logger;
}

void print_line(const std::string& line) {
    static std::mutex m;
    std::lock_guard lock(m);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void set_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
    // Laid out before the switch, so no line reaches the new sink in another format.
    apply_layout(*sink);
    switch_sink()->switch_to(std::move(sink));
}

}  // namespace orvane::log
