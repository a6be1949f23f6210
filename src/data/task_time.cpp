/*
 * Converts wall-clock moments to text and back. The parsers move one position through the text
 * with read_number and expect, and give nullopt unless the whole text is used up and its values
 * are in range. The formatters split a moment at its midnight and write date and time of day
 * separately.
 */
#include "data/task_time.h"

#include <cstdio>
#include <ctime>

#include "common/date.h"

namespace orvane::reminders {
namespace {

using namespace std::chrono;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads between `min` and `max` digits at `pos`; false when fewer than `min` are there.
bool read_number(std::string_view s, size_t& pos, size_t min, size_t max, int& out) {
    size_t start = pos;
    out = 0;
    while (pos < s.size() && pos - start < max && is_digit(s[pos])) out = out * 10 + (s[pos++] - '0');
    // `pos` stays behind the digits read even on failure, so a caller has to give up, not retry
    // from it.
    return pos - start >= min;
}

bool expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

LocalTime system_local_now() {
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    auto micros = duration_cast<microseconds>(now.time_since_epoch()) % seconds(1);
    // The remainder keeps the sign of a count before the epoch; one added second brings it into 0
    // to 999999.
    if (micros < microseconds(0)) micros += seconds(1);
    std::tm tm{};
    localtime_r(&secs, &tm);
    year_month_day ymd{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                       day(static_cast<unsigned>(tm.tm_mday))};
    return local_days(ymd) + hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec) + micros;
}

std::optional<seconds> parse_time_of_day(std::string_view text) {
    size_t pos = 0;
    int h = 0, m = 0, s = 0;
    if (!read_number(text, pos, 1, 2, h) || !expect(text, pos, ':') || !read_number(text, pos, 1, 2, m) ||
        !expect(text, pos, ':') || !read_number(text, pos, 1, 2, s) || pos != text.size())
        return std::nullopt;
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return hours(h) + minutes(m) + seconds(s);
}

std::string format_time_of_day(seconds since_midnight) {
    // Wraps into one day: 90000 gives 01:00:00, and -60 becomes 86340, which is 23:59:00.
    long long t = since_midnight.count() % 86400;
    if (t < 0) t += 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

std::string iso_text(LocalTime t) {
    // floor rounds towards the past, so `rest` is not negative even before 1970.
    auto day_start = floor<days>(t);
    auto rest = t - day_start;
    std::string out = dates::iso_text(year_month_day{day_start}) + "T" + format_time_of_day(floor<seconds>(rest));
    long long micros = (rest % seconds(1)).count();
    if (micros != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, ".%06lld", micros);
        out += buf;
    }
    return out;
}

std::string utc_iso_now() {
    auto now = floor<microseconds>(system_clock::now());
    // The UTC count is relabelled as local time, not converted, because iso_text takes a
    // LocalTime.
    return iso_text(LocalTime(now.time_since_epoch()));
}

std::optional<LocalTime> parse_iso(std::string_view text) {
    size_t pos = 0;
    int y = 0, mo = 0, d = 0;
    if (!read_number(text, pos, 4, 4, y) || !expect(text, pos, '-') || !read_number(text, pos, 2, 2, mo) ||
        !expect(text, pos, '-') || !read_number(text, pos, 2, 2, d))
        return std::nullopt;
    year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Refuses days the calendar lacks, such as 2023-02-29.
    if (!ymd.ok()) return std::nullopt;
    LocalTime result = local_days(ymd);
    if (pos == text.size()) return result;
    if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
    ++pos;
    int h = 0, mi = 0, s = 0;
    if (!read_number(text, pos, 2, 2, h) || !expect(text, pos, ':') || !read_number(text, pos, 2, 2, mi))
        return std::nullopt;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!read_number(text, pos, 2, 2, s)) return std::nullopt;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            size_t start = pos;
            int frac = 0;
            if (!read_number(text, pos, 1, 6, frac)) return std::nullopt;
            // Scales the fraction to microseconds: ".5" reads as 5 with one digit, and five
            // multiplications make it 500000.
            for (size_t n = pos - start; n < 6; ++n) frac *= 10;
            result += microseconds(frac);
        }
    }
    // A seventh fraction digit or a trailing "Z" leaves `pos` short of the end and is refused
    // here.
    if (pos != text.size() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return result + hours(h) + minutes(mi) + seconds(s);
}

}  // namespace orvane::reminders
