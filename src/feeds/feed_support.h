#pragma once
// What the web clients of this layer share: where a service may be reached, how much of an
// answer is read, how outside texts reach the log, and the ISO 8601 date-times of feeds and
// caches.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::feeds {

// No feed of ours is near this long; a longer answer is refused rather than parsed.
inline constexpr std::size_t MAX_ANSWER_BYTES = 1 << 20;

// `base` (an installation setting) joined with `path`, when `base` is an https address, or
// a plain http one on this machine (the tests' stand-in services). Nothing when `base` is
// empty or would send the request in the clear over a network.
std::optional<std::string> service_url(const std::string& base, const std::string& path);

// An outside text made safe for one log line: control characters and bytes that are not
// UTF-8 escaped, and cut after `max_bytes` with "...".
std::string for_log(std::string_view text, std::size_t max_bytes = 200);

// Lower case for every letter of a UTF-8 text, not only the ASCII ones.
std::string lower_case(const std::string& text);

// An ISO 8601 date-time in its extended form: YYYY-MM-DD, then optionally one separator
// character and HH, HH:MM, HH:MM:SS, HH:MM:SS.fff or HH:MM:SS.ffffff, then optionally an
// offset +HH:MM, +HH:MM:SS or +HH:MM:SS.ffffff. A date alone is midnight.
struct IsoDateTime {
    std::chrono::sys_time<std::chrono::microseconds> clock;  // the written date and time, as if in UTC
    std::optional<std::chrono::microseconds> offset;         // east of UTC; none when not written
    // The moment it names; nothing without an offset.
    std::optional<std::chrono::sys_time<std::chrono::microseconds>> instant() const;
};
std::optional<IsoDateTime> parse_iso_datetime(std::string_view text);

// YYYY-MM-DDTHH:MM:SS.ffffff+00:00, the fraction left out when it is zero.
std::string utc_iso_text(std::chrono::sys_time<std::chrono::microseconds> when);

}  // namespace orvane::feeds
