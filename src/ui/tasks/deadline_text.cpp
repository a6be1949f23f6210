/*
 * Turns what a user types as a deadline into a date, and moves a date by the part under the caret.
 * A typed text goes first through the strict numeric pattern reader and, where that gives nothing,
 * to the free-form parser. Stepping works on the ISO text the field shows, so caret positions
 * count only in that form.
 */
#include "ui/tasks/deadline_text.h"

#include "common/text_format.h"
#include "ui/calendar/calendar_date_parser.h"

namespace orvane::ui {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The text, without blanks around it, read by a pattern of "%d", "%m" and "%Y" between literal
// characters; nothing for any other pattern, or a text that does not follow it.
std::optional<dates::Date> read_numeric(std::string_view t, std::string_view pattern) {
    long long day = -1, month = -1, year = -1;
    size_t at = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] != '%') {
            if (at >= t.size() || t[at] != pattern[p]) return std::nullopt;
            ++at;
            continue;
        }
        // A pattern ending in a lone '%' matches nothing.
        if (++p >= pattern.size()) return std::nullopt;
        const char field = pattern[p];
        const size_t most = field == 'Y' ? 4 : 2;
        if (field != 'd' && field != 'm' && field != 'Y') return std::nullopt;
        size_t end = at;
        while (end < t.size() && end - at < most && digit(t[end])) ++end;
        // A year of four digits, so that "31/12/27" is left to the free-form reading.
        if (end == at || (field == 'Y' && end - at != 4)) return std::nullopt;
        // At most four digits, so the conversion cannot overflow.
        const long long value = std::stoll(std::string(t.substr(at, end - at)));
        (field == 'd' ? day : field == 'm' ? month : year) = value;
        at = end;
    }
    // A day or month the pattern never names is still -1 and fails here.
    if (at != t.size() || day < 1 || month < 1 || month > 12 || year < dates::MIN_YEAR || year > dates::MAX_YEAR)
        return std::nullopt;
    const dates::Date date = dates::make_date(static_cast<int>(year), static_cast<unsigned>(month),
                                              static_cast<unsigned>(day));
    // The day's upper bound is left to the calendar: 31/04/2027 stops here.
    if (!date.ok()) return std::nullopt;
    return date;
}

}  // namespace

std::optional<dates::Date> read_deadline(std::string_view text, const std::string& user_pattern,
                                         const dates::Date& today) {
    const std::string trimmed = text::trim(text);
    if (trimmed.empty()) return std::nullopt;
    // With "%d/%m/%Y", "2027-12-31" gives day 20, then meets '2' instead of '/', and falls
    // through.
    if (auto date = read_numeric(trimmed, user_pattern)) return date;
    return cal::parse_free_form_date(text, today);
}

std::string deadline_text(const dates::Date& date) { return dates::iso_text(date); }

std::optional<dates::Date> step_deadline(const dates::Date& date, size_t caret, int step) {
    const std::string shown = deadline_text(date);
    const size_t first = shown.find('-');
    const size_t second = shown.find('-', first + 1);
    // In "2027-12-31" the dashes are at 4 and 7: carets 0 to 4 step the year, 5 to 7 the month,
    // later ones the day.
    if (caret <= first) return dates::add_years(date, step);
    if (caret <= second) return dates::add_months(date, step);
    return dates::add_days(date, step);
}

}  // namespace orvane::ui
