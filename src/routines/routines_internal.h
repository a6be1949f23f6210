#pragma once
// Helpers shared by the routine component's own source files.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "feedback/feedback.h"

namespace orvane::routines::detail {

// The technical log, "routines".
std::shared_ptr<spdlog::logger> logger();
// The facade handed in by set_feedback.
feedback::Handle& feedback_handle();

// A text from a file or the user as a log line may hold it: control characters escaped,
// at most 200 characters.
std::string for_log(std::string_view text);
// A parameter map written out for a warning, escaped and shortened the same way.
std::string params_text(const nlohmann::ordered_json& params);

// A member of a parameter map, or null when the map has none (or is no map).
const nlohmann::ordered_json& member(const nlohmann::ordered_json& params, const char* key);
bool has(const nlohmann::ordered_json& params, const char* key);
// A text parameter, its default when missing; throws std::invalid_argument when it holds anything but text.
std::string text_param(const nlohmann::ordered_json& params, const char* key, const std::string& fallback);

// Whether a stored value counts as true: false, 0, null, "" and empty lists and maps do not.
bool truthy(const nlohmann::ordered_json& value);
// A stored whole number: an integer, a fraction cut towards zero, true/false as 1/0, or text
// holding a decimal whole number (blanks around it allowed). Throws std::invalid_argument.
long long whole_number(const nlohmann::ordered_json& value);

// "H:M" on the 24-hour clock (one or two digits each); with `allow_seconds` a ":S" after it
// is read past. The minutes since midnight, or nothing.
std::optional<int> parse_hours_minutes(std::string_view text, bool allow_seconds = false);

// Unicode lower case (full case mapping), and trimming of Unicode white space.
std::string lower(std::string_view text);
// A program's name as compared with the running processes: lower case, without the ".exe" that
// routine files written for Windows carry ("Notepad.EXE" and "notepad" are one program).
std::string program_name(std::string_view text);
std::string strip(std::string_view text);

// Tells the check loop that something a held answer rests on changed (a routine variable, the
// calendar days): any thread.
void inputs_changed();
// How many such changes there have been.
std::uint64_t inputs_changes();
// Waits until `deadline`, a stop request, or a change after the count `seen`; true when a
// change ended the wait (at once when one came before it).
bool wait_for_inputs(const std::stop_token& stop, std::chrono::steady_clock::time_point deadline,
                     std::uint64_t seen);

}  // namespace orvane::routines::detail
