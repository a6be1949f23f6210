/*
 * Turns a date typed in free English form into a calendar date, or into nothing when the text
 * cannot be read as one. The text is first cut into tokens; one pass over them consumes times of
 * day, notes a weekday and collects numbers and month names as parts. Roles are given only after
 * the whole text is read, because whether a number is a year, month or day depends on its
 * neighbours. Roles left open are filled from the caller's `today`, and a weekday shifts the
 * result only when no day was given. Nothing but constant tables is kept between calls.
 */
#include "ui/calendar/calendar_date_parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace orvane::ui::cal {

using namespace orvane::dates;

namespace {

struct Token {
    enum class Kind { number, word, sep, colon, space };
    Kind kind;
    std::string text;
};

// Cuts where the kind of character changes, not only at blanks, so "5th" gives the number 5 and
// the word "th", and "10am" reads like "10 am". On false, `out` holds the tokens found so far and
// must be dropped.
bool lex(std::string_view text, std::vector<Token>& out) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            size_t j = i;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            out.push_back({Token::Kind::number, std::string(text.substr(i, j - i))});
            i = j;
        } else if (c < 0x80 && std::isalpha(c)) {
            size_t j = i;
            std::string word;
            // Letters are lowered here once, so the word tables below need lower-case entries
            // only. The casts to unsigned char matter: passing a negative char to the ctype
            // functions is undefined.
            while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80 &&
                   std::isalpha(static_cast<unsigned char>(text[j])))
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[j++])));
            out.push_back({Token::Kind::word, word});
            i = j;
        } else if (c == ' ' || c == '\t' || c == ',' || c == ';') {
            out.push_back({Token::Kind::space, ""});
            ++i;
        } else if (c == '-' || c == '/' || c == '.' || c == '\'') {
            out.push_back({Token::Kind::sep, std::string(1, static_cast<char>(c))});
            ++i;
        } else if (c == ':') {
            out.push_back({Token::Kind::colon, ":"});
            ++i;
        } else {
            return false;  // any other character, non-ASCII letters included
        }
    }
    return true;
}

// Returns 1 to 12, or 0 for a word that is no month. Only the full name or the listed short form
// matches, not any other prefix: "janu" is refused.
int month_of(const std::string& w) {
    static const std::array<std::array<const char*, 2>, 12> names = {{{"jan", "january"},
                                                                       {"feb", "february"},
                                                                       {"mar", "march"},
                                                                       {"apr", "april"},
                                                                       {"may", "may"},
                                                                       {"jun", "june"},
                                                                       {"jul", "july"},
                                                                       {"aug", "august"},
                                                                       {"sep", "september"},
                                                                       {"oct", "october"},
                                                                       {"nov", "november"},
                                                                       {"dec", "december"}}};
    for (size_t i = 0; i < names.size(); ++i)
        if (w == names[i][0] || w == names[i][1]) return static_cast<int>(i) + 1;
    if (w == "sept") return 9;
    return 0;
}

// Monday 0 ... Sunday 6, or -1.
int weekday_of(const std::string& w) {
    static const std::array<std::array<const char*, 2>, 7> names = {{{"mon", "monday"},
                                                                      {"tue", "tuesday"},
                                                                      {"wed", "wednesday"},
                                                                      {"thu", "thursday"},
                                                                      {"fri", "friday"},
                                                                      {"sat", "saturday"},
                                                                      {"sun", "sunday"}}};
    for (size_t i = 0; i < names.size(); ++i)
        if (w == names[i][0] || w == names[i][1]) return static_cast<int>(i);
    if (w == "tues") return 1;
    if (w == "thur" || w == "thurs") return 3;
    return -1;
}

// Words between the parts of a date: linking words, ordinal endings, the "T" of an ISO
// date-time, the "m" of "a.m.", and the names of universal time after a time of day.
bool is_filler(const std::string& w) {
    static const char* const words[] = {"at", "on", "and", "of", "st", "nd", "rd", "th",
                                        "t",  "m",  "utc", "gmt", "z"};
    for (const char* f : words)
        if (w == f) return true;
    return false;
}

// 0 for am, 12 for pm, -1 otherwise.
int ampm_of(const std::string& w) {
    if (w == "am" || w == "a") return 0;
    if (w == "pm" || w == "p") return 12;
    return -1;
}

// The limit of nine digits also keeps std::stoll from throwing on a long run of digits.
bool to_int(const std::string& digits, long long& out) {
    if (digits.empty() || digits.size() > 9) return false;  // larger than any date part
    out = std::stoll(digits);
    return true;
}

// One number of the date part, with what is known of its role.
struct Part {
    long long value;
    char label;  // 'Y' (three digits or more), 'M' (a month name) or 0
};

// Positions of the year, month and day among the parts (-1: not given).
struct Resolved {
    int year = -1, month = -1, day = -1;
};

// Which number is the year, the month and the day.
bool resolve(const std::vector<Part>& p, Resolved& r) {
    const int n = static_cast<int>(p.size());
    int m_idx = -1, y_idx = -1;
    for (int i = 0; i < n; ++i) {
        // The caller refuses a second month name, so at most one part is labelled 'M'. Years may
        // repeat, and then the first one counts.
        if (p[i].label == 'M') m_idx = i;
        if (p[i].label == 'Y' && y_idx < 0) y_idx = i;
    }
    const int labelled = (m_idx >= 0) + (y_idx >= 0);
    if (n == 0) return true;
    if (n > 3) return false;
    auto set = [&](int y, int m, int d) {
        r.year = y, r.month = m, r.day = d;
        return true;
    };
    // The labels settle it when every part has one, or all but one of three.
    if (labelled > 0 && (labelled == n || (n == 3 && labelled == 2))) {
        // The one unlabelled part of three is the day: "5 March 2024" leaves index 0. When every
        // part is labelled, as in "March 2024", `rest` stays -1 and the day is left open.
        int rest = -1;
        for (int i = 0; i < n; ++i)
            if (i != m_idx && i != y_idx) rest = i;
        return set(y_idx, m_idx, rest);
    }
    if (n == 1 || (n == 2 && m_idx >= 0)) {
        int other = m_idx < 0 ? 0 : (n == 2 ? 1 - m_idx : -1);
        if (other < 0) return set(-1, m_idx, -1);
        // Beside a month name or alone, a number above 31 cannot be a day and is taken as the
        // year: "March 45" names a year, "March 5" a day.
        if (p[other].value > 31) return set(other, m_idx, -1);
        return set(-1, m_idx, other);
    }
    const long long a = p[0].value, b = p[1].value;
    if (n == 2) {
        // Two bare numbers are month then day, so "3/4" is 4 March, unless the values rule that
        // out: "25/3" is 25 March, and in "2024/5" the number above 31 is the year.
        if (a > 31) return set(0, 1, -1);
        if (b > 31) return set(1, 0, -1);
        if (a > 12 && b <= 12) return set(-1, 1, 0);
        return set(-1, 0, 1);
    }
    // With a named month and two short numbers, the year is usually the last number: "March 5 24"
    // and "5 March 24" both mean day 5 of year 24. A number above 31 in the first free place is
    // the year instead, as in "99 March 5".
    if (m_idx == 0) return b > 31 ? set(1, 0, 2) : set(2, 0, 1);
    if (m_idx == 1) return a > 31 ? set(0, 1, 2) : set(2, 1, 0);
    if (m_idx == 2) return b > 31 ? set(1, 2, 0) : set(0, 2, 1);
    // Three numbers: a leading year means year, month, day (2024-12-25). Otherwise the year is
    // last, and a first number above 12 must be the day: 25/12/2024 is day first, while 3/4/2024
    // is read month first, as 4 March.
    if (a > 31 || y_idx == 0) return set(0, 1, 2);
    if (a > 12) return set(2, 1, 0);
    return set(2, 0, 1);
}

}  // namespace

// Empty or blank input gives `today`, since no part is named and every role is filled from it. A
// time of day is checked and then discarded; it never alters the date.
std::optional<Date> parse_free_form_date(std::string_view input, const Date& today) {
    std::vector<Token> all;
    if (!lex(input, all)) return std::nullopt;
    // Blanks only separate; the parser works on what they separate.
    std::vector<Token> t;
    for (auto& tok : all)
        if (tok.kind != Token::Kind::space) t.push_back(std::move(tok));

    std::vector<Part> parts;
    std::vector<size_t> year_digits;  // digits of each part, for two-digit years
    int weekday = -1;
    bool time_seen = false, month_named = false;

    auto next_is = [&](size_t i, Token::Kind k) { return i < t.size() && t[i].kind == k; };

    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        switch (tok.kind) {
            case Token::Kind::number: {
                long long v = 0;
                // Times are recognised before dates so that their numbers never become parts. The
                // index is moved past each token used, and a second time of day refuses the input.
                if (next_is(i + 1, Token::Kind::colon)) {
                    // A time of day: H:MM[:SS[.fraction]] [am|pm]
                    if (time_seen || !to_int(tok.text, v)) return std::nullopt;
                    long long hour = v, minute = 0, second = 0;
                    if (!next_is(i + 2, Token::Kind::number) || t[i + 2].text.size() > 2 || !to_int(t[i + 2].text, minute))
                        return std::nullopt;
                    i += 2;
                    if (next_is(i + 1, Token::Kind::colon)) {
                        if (!next_is(i + 2, Token::Kind::number) || t[i + 2].text.size() > 2 ||
                            !to_int(t[i + 2].text, second))
                            return std::nullopt;
                        i += 2;
                        // Skips the fraction of a second; in "10:30:15.250" the 250 would
                        // otherwise be collected as a year.
                        if (next_is(i + 1, Token::Kind::sep) && t[i + 1].text == "." && next_is(i + 2, Token::Kind::number))
                            i += 2;
                    }
                    int ampm = next_is(i + 1, Token::Kind::word) ? ampm_of(t[i + 1].text) : -1;
                    if (ampm >= 0) {
                        // With am or pm the hour may be 0 to 12, without it 0 to 23. Of "a.m."
                        // only the "a" is consumed here; the dot and the "m" are passed over by
                        // the main loop.
                        if (hour > 12) return std::nullopt;
                        ++i;
                    } else if (hour > 23) {
                        return std::nullopt;
                    }
                    if (minute > 59 || second > 59) return std::nullopt;
                    time_seen = true;
                    break;
                }
                if (next_is(i + 1, Token::Kind::word) && ampm_of(t[i + 1].text) >= 0) {
                    // An hour with am or pm.
                    if (time_seen || !to_int(tok.text, v) || v > 12) return std::nullopt;
                    time_seen = true;
                    ++i;
                    break;
                }
                // Only the first part may be compact. "20240305" becomes 2024, 03 and 05, with the
                // year labelled so that resolve takes it first.
                if ((tok.text.size() == 8 || tok.text.size() == 6) && parts.empty()) {
                    // A compact date: YYYYMMDD or YYMMDD.
                    size_t ylen = tok.text.size() - 4;
                    long long y = std::stoll(tok.text.substr(0, ylen));
                    parts.push_back({y, ylen > 2 ? 'Y' : '\0'});
                    year_digits.push_back(ylen);
                    parts.push_back({std::stoll(tok.text.substr(ylen, 2)), '\0'});
                    year_digits.push_back(2);
                    parts.push_back({std::stoll(tok.text.substr(ylen + 2, 2)), '\0'});
                    year_digits.push_back(2);
                    break;
                }
                if (!to_int(tok.text, v)) return std::nullopt;
                // Three digits or more mark a year whatever the value. The digit count is kept
                // beside the number because leading zeros are lost in it: "0050" stays the year
                // 50, while "50" gets a century.
                parts.push_back({v, tok.text.size() > 2 ? 'Y' : '\0'});
                year_digits.push_back(tok.text.size());
                break;
            }
            case Token::Kind::word: {
                if (int m = month_of(tok.text); m > 0) {
                    if (month_named) return std::nullopt;
                    month_named = true;
                    parts.push_back({m, 'M'});
                    year_digits.push_back(0);
                } else if (int wd = weekday_of(tok.text); wd >= 0) {
                    // A later weekday replaces an earlier one without complaint.
                    weekday = wd;
                } else if (!is_filler(tok.text)) {
                    return std::nullopt;  // am/pm without an hour, or a word of no date
                }
                break;
            }
            case Token::Kind::colon: return std::nullopt;
            case Token::Kind::sep:
            case Token::Kind::space: break;
        }
    }

    // Words or separators alone hold no date: they do not stand for today. A time alone is
    // today's: every part it lacks comes from today.
    if (!t.empty() && parts.empty() && weekday < 0 && !time_seen) return std::nullopt;

    Resolved r;
    if (!resolve(parts, r)) return std::nullopt;

    const long long this_year = year_of(today);
    long long y = this_year;
    if (r.year >= 0) {
        y = parts[r.year].value;
        if (year_digits[r.year] <= 2) {
            // A short year goes into the century that puts it within about fifty years of today.
            // With 2024 as this year, 73 becomes 2073, but 74 first becomes 2074, reaches the
            // limit and drops to 1974.
            y += this_year / 100 * 100;
            if (y >= this_year + 50) y -= 100;
            else if (y < this_year - 50) y += 100;
        }
    }
    long long m = r.month >= 0 ? parts[r.month].value : static_cast<unsigned>(today.month());
    if (y < MIN_YEAR || y > MAX_YEAR || m < 1 || m > 12) return std::nullopt;
    unsigned last = static_cast<unsigned>(last_day_of_month(static_cast<int>(y), static_cast<unsigned>(m)).day());
    // A day borrowed from today is cut to the length of the month, so "February" typed on the 31st
    // gives its last day. A typed day is not cut: 30 February is refused below.
    long long d = r.day >= 0 ? parts[r.day].value : std::min<long long>(static_cast<unsigned>(today.day()), last);
    if (d < 1 || d > last) return std::nullopt;
    Date result = make_date(static_cast<int>(y), static_cast<unsigned>(m), static_cast<unsigned>(d));

    // A weekday beside a typed day is ignored, not checked against it.
    if (weekday >= 0 && r.day < 0) {
        Date monday = week_start(result);
        // Moves forward by 0 to 6 days, to the first such weekday on or after the result; this
        // counts on week_start returning a Monday. From a Wednesday (2), "mon" gives (0 - 2 + 7) %
        // 7 = 5 days, and "wed" gives 0. Adding 7 keeps the remainder from going negative. The
        // move may cross into the next month.
        long long offset = (weekday - days_between(monday, result) + 7) % 7;
        auto moved = add_days(result, offset);
        if (!moved) return std::nullopt;
        result = *moved;
    }
    return result;
}

}  // namespace orvane::ui::cal
