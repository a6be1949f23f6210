#pragma once
// Process-wide log: one named logger per component, all writing to the standard error
// stream in the program's line layout ("2026-12-17 18:16:48,123 - INFO - config - text").
#include <memory>
#include <string>
#include <spdlog/spdlog.h>

namespace orvane::log {

// The logger of a component; made on first use, INFO and up, shared stderr sink.
std::shared_ptr<spdlog::logger> get(const std::string& name);

// Replaces the sink of every logger (existing and later ones); tests capture lines with it.
void set_sink(std::shared_ptr<spdlog::sinks::sink> sink);

// The default sink: standard error with the program's layout.
std::shared_ptr<spdlog::sinks::sink> make_stderr_sink();

// Applies the program's line layout to a sink.
void apply_layout(spdlog::sinks::sink& sink);

// A diagnostic line on the standard output (not the log), whole even when threads race.
void print_line(const std::string& line);

}  // namespace orvane::log
