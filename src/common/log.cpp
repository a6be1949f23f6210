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
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }
};

std::mutex g_mutex;
std::shared_ptr<spdlog::sinks::sink> g_sink;

std::shared_ptr<spdlog::sinks::sink> current_sink() {
    if (!g_sink) g_sink = make_stderr_sink();
    return g_sink;
}

}  // namespace

void apply_layout(spdlog::sinks::sink& sink) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<UpperLevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e - %* - %n - %v");
    sink.set_formatter(std::move(formatter));
}

std::shared_ptr<spdlog::sinks::sink> make_stderr_sink() {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    apply_layout(*sink);
    return sink;
}

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    std::lock_guard lock(g_mutex);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, current_sink());
    logger->set_level(spdlog::level::info);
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
    std::lock_guard lock(g_mutex);
    apply_layout(*sink);
    g_sink = sink;
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
        l->sinks().clear();
        l->sinks().push_back(sink);
    });
}

}  // namespace orvane::log
