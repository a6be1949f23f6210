/*
 * Joins service addresses, escapes outside text for the log, lower-cases text, and reads and
 * writes ISO 8601 date-times, keeping no state between calls. The date parser walks the text with
 * one position passed by reference: `digits` and `colon` move it only on success, `read_time`
 * serves both the clock time and the offset, and `parse_iso_datetime` accepts a text only when the
 * position ends exactly at its end. `decode_at` reads the separator for that parser and tells
 * characters from stray bytes for `for_log`.
 */
#include "feeds/feed_support.h"

#include <cctype>
#include <cstdio>

#include <glib.h>

#include "common/http.h"
#include "common/text_format.h"

namespace orvane::feeds {
namespace {

// Decodes one UTF-8 sequence at `i`; nothing when it is not one.
std::optional<char32_t> decode_at(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
    // byte such as 0x80 fits no pattern and gives 0.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return std::nullopt;
    if (!text::is_valid_utf8(s.substr(i, len))) return std::nullopt;
    // The mask drops the length bits: for the bytes C3 A9 it is 0x1F, leaving 3, and the loop
    // makes (3 << 6) | 0x29 = 0xE9.
    char32_t c = len == 1 ? b0 : b0 & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return c;
}

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, int n, int& out) {
    // After a failure `out` can hold a partial number, so callers test the result before using it.
    if (pos + n > s.size()) return false;
    out = 0;
    for (int k = 0; k < n; ++k) {
        char c = s[pos + k];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool colon(std::string_view s, std::size_t& pos) {
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        return true;
    }
    return false;
}

// "HH[:MM[:SS[.fff|.ffffff]]]" from `pos`; stops before anything else.
bool read_time(std::string_view s, std::size_t& pos, std::chrono::microseconds& out, bool whole_minutes_at_least) {
    int h = 0, m = 0, sec = 0, frac = 0;
    if (!digits(s, pos, 2, h) || h > 23) return false;
    std::size_t mark = pos;
    // Once a colon is taken two digits must follow, so "12:" fails instead of reading as twelve
    // o'clock.
    if (colon(s, pos)) {
        if (!digits(s, pos, 2, m) || m > 59) return false;
        mark = pos;
        if (colon(s, pos)) {
            if (!digits(s, pos, 2, sec) || sec > 59) return false;
            mark = pos;
            if (pos < s.size() && s[pos] == '.') {
                std::size_t start = ++pos;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
                const std::size_t n = pos - start;
                if (n != 3 && n != 6) return false;
                std::size_t p = start;
                digits(s, p, static_cast<int>(n), frac);
                // ".250" reads as 250 and becomes 250000 microseconds; six digits are microseconds
                // already.
                if (n == 3) frac *= 1000;
                mark = pos;
            }
        } else {
            pos = mark;
        }
    } else if (whole_minutes_at_least) {
        return false;  // an offset needs its minutes
    }
    pos = mark;
    out = std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(sec) + std::chrono::microseconds(frac);
    return true;
}

}  // namespace

std::optional<std::string> service_url(const std::string& base, const std::string& path) {
    // Trailing slashes go because `path` brings its own; a base of nothing but slashes ends up
    // empty and is refused.
    std::string root = text::trim(base);
    while (!root.empty() && root.back() == '/') root.pop_back();
    if (root.empty()) return std::nullopt;
    if (!http::secure_or_loopback(root)) return std::nullopt;
    return root + path;
}

std::string for_log(std::string_view s, std::size_t max_bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    std::size_t i = 0;
    // The limit counts written bytes and is tested before each character, so an escape is not
    // split: at 199 of 200 a six-byte escape still goes in whole, making 205 before the dots.
    while (i < s.size() && out.size() < max_bytes) {
        const std::size_t at = i;
        auto c = decode_at(s, i);
        if (!c) {
            const auto b = static_cast<unsigned char>(s[at]);
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
            // Only the one bad byte is passed, so a valid character right behind it is still read
            // as such.
            i = at + 1;
        } else if (*c == '\n') {
            out += "\\n";
        } else if (*c == '\r') {
            out += "\\r";
        } else if (*c == '\t') {
            out += "\\t";
        } else if (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0) || *c == 0x2028 || *c == 0x2029) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(*c >> shift) & 15];
        } else {
            out.append(s.substr(at, i - at));
        }
    }
    if (i < s.size()) out += "...";
    return out;
}

std::string lower_case(const std::string& text) {
    // g_utf8_strdown needs valid UTF-8, so any other text gets ASCII lowering only.
    if (!text::is_valid_utf8(text)) return text::to_lower_ascii(text);
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string out = lower ? lower : text::to_lower_ascii(text);
    g_free(lower);
    return out;
}

std::optional<std::chrono::sys_time<std::chrono::microseconds>> IsoDateTime::instant() const {
    if (!offset) return std::nullopt;
    // 12:00 written with +02:00 is 10:00 in UTC, hence the subtraction.
    return clock - *offset;
}

std::optional<IsoDateTime> parse_iso_datetime(std::string_view s) {
    using namespace std::chrono;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0;
    // Each length test stands before the `s[pos++]` it guards, and || stops at the first failure,
    // so the order matters.
    if (!digits(s, pos, 4, y) || pos >= s.size() || s[pos++] != '-' || !digits(s, pos, 2, mo) || pos >= s.size() ||
        s[pos++] != '-' || !digits(s, pos, 2, d))
        return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Digits alone do not make a date: 2023-02-30 fails `ok()`, and year 0 is refused separately.
    if (!date.ok() || y < 1) return std::nullopt;
    IsoDateTime out;
    microseconds time_of_day{0};
    if (pos < s.size()) {
        // One separator character of any kind, then the time; its UTF-8 bytes count as one.
        std::size_t after = pos;
        if (!decode_at(s, after)) return std::nullopt;
        pos = after;
        if (!read_time(s, pos, time_of_day, false)) return std::nullopt;
        if (pos < s.size()) {
            const char sign = s[pos];
            // Only a signed numeric offset may follow the time, so a trailing "Z" is refused.
            if (sign != '+' && sign != '-') return std::nullopt;
            ++pos;
            microseconds offset{0};
            if (!read_time(s, pos, offset, true)) return std::nullopt;
            out.offset = sign == '-' ? -offset : offset;
        }
        if (pos != s.size()) return std::nullopt;
    }
    out.clock = sys_days{date} + time_of_day;
    return out;
}

std::string utc_iso_text(std::chrono::sys_time<std::chrono::microseconds> when) {
    using namespace std::chrono;
    // `floor` rounds to the earlier day, so the time of day is not negative before 1970 either:
    // one microsecond before the epoch is 1969-12-31T23:59:59.999999.
    const auto day = floor<days>(when);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> t{when - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(t.hours().count()), static_cast<int>(t.minutes().count()),
                  static_cast<int>(t.seconds().count()));
    std::string out = buf;
    if (const auto micros = t.subseconds().count(); micros != 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
        out += buf;
    }
    return out + "+00:00";
}

}  // namespace orvane::feeds
