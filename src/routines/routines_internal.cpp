/*
 * Supplies what condition checkers and action runners share: the clock readings a pass is judged
 * at, the record of how long an answer holds, and readers that turn loosely typed JSON parameters
 * into numbers, times and text. A checker reports through the context, which writes into the
 * caller's Validity when one is attached and otherwise does nothing. Readers that meet an unusable
 * value throw std::invalid_argument or return nothing, so the caller decides how to complain. The
 * one piece of changing shared state is a process-wide change count under a mutex, which lets a
 * thread sleep until an input changes.
 */
#include "routines/routines_internal.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <glib.h>

#include "common/json_format.h"
#include "common/log.h"
#include "common/text_format.h"
#include "data/task_text.h"
#include "routines/routine_types.h"

namespace orvane::routines {

Clock Clock::system() {
    // The system clock may tick finer than microseconds, and chrono does not narrow implicitly, so
    // the wall time is floored to fit WallTime.
    return Clock{[] { return std::chrono::steady_clock::now(); }, reminders::system_local_now,
                 [] { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); }};
}

ConditionContext ConditionContext::now(const Clock& clock) {
    ConditionContext ctx;
    ctx.local_now = clock.local();
    ctx.steady_now = clock.steady();
    // Without a wall clock the local time's count is taken over unchanged: local 14:00 becomes
    // 14:00 universal time.
    ctx.wall_now = clock.wall ? clock.wall() : WallTime(ctx.local_now.time_since_epoch());
    return ctx;
}

// A bound missing on one side does not limit the other: until 10:00 narrowed by until 09:30 gives
// 09:30, and narrowed by no bound stays 10:00. Since `told` is and-ed, a series of narrowings must
// start from a told Validity, or the result stays untold.
void Validity::narrow(const Validity& other) {
    told = told && other.told;
    if (other.local_until && (!local_until || *other.local_until < *local_until)) local_until = other.local_until;
    if (other.steady_until && (!steady_until || *other.steady_until < *steady_until)) steady_until = other.steady_until;
    inputs |= other.inputs;
}

void ConditionContext::holds() const {
    if (validity) validity->told = true;
}

void ConditionContext::holds_until(LocalTime t) const {
    if (!validity) return;
    // Must come before narrow, which would otherwise keep a fresh Validity untold. Calling this
    // several times leaves the earliest time standing.
    validity->told = true;
    validity->narrow(Validity{.told = true, .local_until = t});
}

void ConditionContext::holds_until(SteadyTime t) const {
    if (!validity) return;
    validity->told = true;
    validity->narrow(Validity{.told = true, .steady_until = t});
}

void ConditionContext::rests_on(Input input) const {
    if (!validity) return;
    validity->told = true;
    validity->inputs |= static_cast<unsigned>(input);
}

namespace detail {
namespace {

// Counted in characters of the input; an escaped control character counts as one although it is
// written as four.
constexpr size_t kLogLimit = 200;

}  // namespace

std::shared_ptr<spdlog::logger> logger() { return log::get("routines"); }

feedback::Handle& feedback_handle() {
    static auto* handle = new feedback::Handle("routines");  // outlives every thread that speaks
    return *handle;
}

std::string for_log(std::string_view text) {
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed a byte such as 0xC3 would be negative and be
        // escaped below as a control character.
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Count characters, not bytes: continuation bytes belong to the character before them.
        if ((c & 0xC0) != 0x80 && shown++ == kLogLimit) {
            out += "...";
            return out;
        }
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string params_text(const nlohmann::ordered_json& params) {
    return for_log(json::dump(params, json::Layout::compact()));
}

// Text counts by being non-empty, not by its meaning: "false" and "0" are true, while "", [] and
// {} are false.
bool truthy(const nlohmann::ordered_json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return false;
        case nlohmann::json::value_t::boolean: return v.get<bool>();
        case nlohmann::json::value_t::number_integer: return v.get<long long>() != 0;
        case nlohmann::json::value_t::number_unsigned: return v.get<unsigned long long>() != 0;
        case nlohmann::json::value_t::number_float: return v.get<double>() != 0.0;
        case nlohmann::json::value_t::string:
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object: return !v.empty();
        default: return false;
    }
}

// Fractions are cut towards zero (-2.7 gives -2) and true counts as 1. Null, arrays and objects
// throw, as does text that parse_int refuses.
long long whole_number(const nlohmann::ordered_json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // is_number_integer also answers true for unsigned values, so these are excluded here and get
    // their range check below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<long long>();
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            throw std::invalid_argument("whole number too large: " + std::to_string(u));
        return static_cast<long long>(u);
    }
    if (v.is_number_float()) {
        double d = std::trunc(v.get<double>());
        // NaN and infinity fail isfinite. The limit lies just under 2^63 (about 9.22e18), so the
        // cast below cannot overflow.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            throw std::invalid_argument("cannot convert " + text::format_double(v.get<double>()) + " to a whole number");
        return static_cast<long long>(d);
    }
    if (v.is_string()) {
        long long out = 0;
        if (text::parse_int(v.get_ref<const std::string&>(), out)) return out;
        throw std::invalid_argument("invalid literal for a whole number: '" + for_log(v.get_ref<const std::string&>()) +
                                    "'");
    }
    throw std::invalid_argument("a whole number was expected, not " + std::string(v.type_name()));
}

// Returns minutes since midnight: "7:05" gives 7 * 60 + 5 = 425. Each part takes one or two
// digits, so "007:00" fails at the third digit, where a colon is due; "24:00", surrounding spaces
// and trailing text are refused too.
std::optional<int> parse_hours_minutes(std::string_view s, bool allow_seconds) {
    size_t pos = 0;
    auto number = [&](int max) -> std::optional<int> {
        size_t start = pos;
        int value = 0;
        while (pos < s.size() && pos - start < 2 && s[pos] >= '0' && s[pos] <= '9') value = value * 10 + (s[pos++] - '0');
        if (pos == start || value > max) return std::nullopt;
        return value;
    };
    auto h = number(23);
    if (!h || pos >= s.size() || s[pos++] != ':') return std::nullopt;
    auto m = number(59);
    if (!m) return std::nullopt;
    if (allow_seconds && pos < s.size() && s[pos] == ':') {
        ++pos;
        // Seconds are only checked for range and then dropped; they do not change the result.
        if (!number(61)) return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    return *h * 60 + *m;
}

std::string lower(std::string_view text) {
    // g_utf8_strdown requires valid UTF-8, so the text is decoded and encoded again before it is
    // handed over.
    std::string valid = reminders::encode_utf8(reminders::decode_utf8(text));
    gchar* low = g_utf8_strdown(valid.c_str(), static_cast<gssize>(valid.size()));
    std::string out = low ? low : "";
    g_free(low);
    return out;
}

// Lower-casing comes first so the ending matches in any case: "Code.EXE" gives "code". A name that
// is just ".exe" is kept, so the cut never leaves an empty name.
std::string program_name(std::string_view text) {
    std::string name = lower(text);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}

// Works on code points so that spaces of several bytes are trimmed whole. Text of nothing but
// spaces gives an empty string.
std::string strip(std::string_view text) {
    std::u32string cps = reminders::decode_utf8(text);
    size_t b = 0, e = cps.size();
    while (b < e && reminders::is_space_char(cps[b])) ++b;
    while (e > b && reminders::is_space_char(cps[e - 1])) --e;
    return reminders::encode_utf8(std::u32string_view(cps).substr(b, e - b));
}

// Returns a reference into `params`, or to a shared null when the key is missing or `params` is no
// object, so `params` must outlive its use. A stored null looks the same as a missing key; `has`
// tells them apart.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& params, const char* key) {
    static const nlohmann::ordered_json null_value;
    if (!params.is_object()) return null_value;
    auto it = params.find(key);
    return it == params.end() ? null_value : *it;
}

bool has(const nlohmann::ordered_json& params, const char* key) { return params.is_object() && params.contains(key); }

// The fallback stands in only for a missing key; a key stored as null or as a number throws.
std::string text_param(const nlohmann::ordered_json& params, const char* key, const std::string& fallback) {
    if (!has(params, key)) return fallback;
    const auto& v = member(params, key);
    if (!v.is_string()) throw std::invalid_argument(std::string(key) + " is not text");
    return v.get<std::string>();
}

}  // namespace detail
namespace detail {
namespace {

struct InputSignal {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::uint64_t count = 0;
};

InputSignal& input_signal() {
    static auto* signal = new InputSignal;  // a worker may still tell it at exit
    return *signal;
}

}  // namespace

void inputs_changed() {
    InputSignal& signal = input_signal();
    {
        // Raised under the mutex so that a waiter cannot check the old count, miss the notice and
        // then sleep on. The notice goes out after the unlock, so woken threads need not wait for
        // this one.
        std::lock_guard lock(signal.mutex);
        ++signal.count;
    }
    signal.changed.notify_all();
}

std::uint64_t inputs_changes() {
    InputSignal& signal = input_signal();
    std::lock_guard lock(signal.mutex);
    return signal.count;
}

// Take `seen` from inputs_changes before reading the inputs: a change made between that reading
// and this call then returns true at once. False means the deadline passed or a stop was requested
// with the count still at `seen`.
bool wait_for_inputs(const std::stop_token& stop, std::chrono::steady_clock::time_point deadline,
                     std::uint64_t seen) {
    InputSignal& signal = input_signal();
    std::unique_lock lock(signal.mutex);
    signal.changed.wait_until(lock, stop, deadline, [&] { return signal.count != seen; });
    return signal.count != seen;
}

}  // namespace detail

}  // namespace orvane::routines
