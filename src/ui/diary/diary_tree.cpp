/*
 * Turns the stored diary, objects nested by year, month, day and time, into sorted rows with ready
 * labels, and builds the short texts used to show or speak of one note. diary_rows walks the
 * nesting once and labels each key as it goes. The date and time labels parse a key strictly and
 * hand it back as it is when it does not fit, so an odd key still gets a row.
 */
#include "ui/diary/diary_tree.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "common/json_format.h"

namespace orvane::ui::diary {
namespace {

// A key of digits only, as a number.
bool whole_number(const std::string& s, long& out) {
    // At most nine digits, so the value fits a long even where that has 32 bits and std::stol
    // cannot throw; a sign or a blank fails the digit test.
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = std::stol(s);
    return true;
}

// One or two digits up to `max`.
bool time_field(const std::string& s, int max, int& out) {
    long v = 0;
    if (s.size() > 2 || !whole_number(s, v) || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

// Where the UTF-8 character that starts at s[i] ends (a stray byte counts as one).
size_t next_char(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length: 0xC3 has the bits 110xxxxx and starts two bytes, while 0x80
    // fits no pattern and counts as one.
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A character cut short or broken by a byte other than 10xxxxxx advances by one byte, so the
    // walk goes on and does not step past the end.
    for (size_t k = 1; k < n; ++k)
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i + 1;
    return i + n;
}

// The first `count` characters, and whether there were more.
std::pair<std::string, bool> first_chars(const std::string& s, size_t count) {
    size_t at = 0;
    // Counts characters, not bytes, so a well-formed one is not split: two characters of "éab" end
    // at byte 3, and the b left over makes the second value true.
    for (size_t n = 0; n < count && at < s.size(); ++n) at = next_char(s, at);
    return {s.substr(0, at), at < s.size()};
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// Sorts as text, so "10" comes before "9"; keys need one width to sort by number. Anything but an
// object yields no keys, which lets diary_rows pass over such a branch without looking inside it.
std::vector<std::string> sorted_keys(const notes::Tree& object) {
    std::vector<std::string> keys;
    if (!object.is_object()) return keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

std::string note_text(const notes::DiaryNote& note) { return json::string_or(note, "text", ""); }

std::string note_mood(const notes::DiaryNote& note) {
    if (!note.is_object() || !note.contains("mood")) return "ordinary";
    return json::string_or(note, "mood", "");
}

std::string mood_name(const std::string& mood_key, const config::OrderedMap<std::string>& moods,
                      const config::TranslateFn& _) {
    auto shown = config::lookup(moods, mood_key);
    return shown ? *shown : _("Unknown Mood");
}

std::string note_as_heard(const notes::DiaryNote& note, const config::TranslateFn& _) {
    return note_preview(note_text(note)) + " (" + mood_name(note_mood(note), config::get_moods(), _) + ")";
}

std::string month_label(const std::string& year_str, const std::string& month_str) {
    long y = 0, m = 0;
    if (!whole_number(year_str, y) || !whole_number(month_str, m) || y < 1 || y > 9999 || m < 1 || m > 12)
        return month_str;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: "2024" and "03" become 124 and 2.
    tm.tm_year = static_cast<int>(y) - 1900;
    tm.tm_mon = static_cast<int>(m) - 1;
    tm.tm_mday = 1;
    return month_str + " - " + config::format_time("%B", tm);
}

std::string day_label(const std::string& year_str, const std::string& month_str, const std::string& day_str) {
    using namespace std::chrono;
    long y = 0, m = 0, d = 0;
    if (!whole_number(year_str, y) || !whole_number(month_str, m) || !whole_number(day_str, d) || y < 1 || y > 9999)
        return day_str;
    const year_month_day date{year(static_cast<int>(y)), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
    // m and d are compared as read, because a large number need not survive the conversion to
    // month and day. ok() then refuses zeros and dates such as 30 February.
    if (m > 12 || d > 31 || !date.ok()) return day_str;
    std::tm tm{};
    tm.tm_year = static_cast<int>(y) - 1900;
    tm.tm_mon = static_cast<int>(m) - 1;
    tm.tm_mday = static_cast<int>(d);
    // %A reads tm_wday, which has to be worked out here; both encodings count from Sunday as 0, so
    // 5 March 2024 gives 2, Tuesday.
    tm.tm_wday = static_cast<int>(weekday(sys_days(date)).c_encoding());
    return day_str + " (" + config::format_time("%A", tm) + ")";
}

std::string note_time(const std::string& time_key) {
    const std::string clock = time_key.substr(0, time_key.find('.'));
    // For "21:05:09.123" the clock part is "21:05:09", a is 2 and b is 5. Without a first colon b
    // is npos too, and b is tested first so that no field is cut with it.
    const size_t a = clock.find(':'), b = a == std::string::npos ? a : clock.find(':', a + 1);
    std::tm tm{};
    if (b == std::string::npos || !time_field(clock.substr(0, a), 23, tm.tm_hour) ||
        !time_field(clock.substr(a + 1, b - a - 1), 59, tm.tm_min) || !time_field(clock.substr(b + 1), 61, tm.tm_sec))
        return time_key;
    tm.tm_year = 100;  // any date: only the time is written
    tm.tm_mday = 1;
    return config::format_time_of_day(config::TIME_FORMAT_STRING(), tm);
}

std::string note_preview(const std::string& text) {
    // Cut first and joined after, so a "\r\n" counts as two of the 255 characters.
    auto [head, longer] = first_chars(text, 255);
    return replace_all(longer ? head + "..." : head, "\r\n", " ");
}

std::string delete_preview(const std::string& text) { return first_chars(text, 50).first + "..."; }

std::string date_display(const std::string& year_str, const std::string& month_str, const std::string& day_str) {
    return day_str + "/" + month_str + "/" + year_str;
}

std::string make_possessive(const std::string& name, const config::TranslateFn& _) {
    if (name.empty()) return _("My");
    return name.back() == 's' || name.back() == 'S' ? name + "'" : name + "'s";
}

std::vector<YearRow> diary_rows(const notes::Tree& tree, const config::OrderedMap<std::string>& moods,
                                const config::TranslateFn& _) {
    std::vector<YearRow> years;
    std::vector<std::string> year_keys = sorted_keys(tree);
    std::reverse(year_keys.begin(), year_keys.end());
    for (const auto& y : year_keys) {
        YearRow year{y, {}};
        const notes::Tree& year_map = tree.at(y);
        for (const auto& m : sorted_keys(year_map)) {
            MonthRow month{m, month_label(y, m), {}};
            const notes::Tree& month_map = year_map.at(m);
            for (const auto& d : sorted_keys(month_map)) {
                DayRow day{d, day_label(y, m, d), {}};
                const notes::Tree& day_map = month_map.at(d);
                // it.key() needs an object, so a day holding anything else keeps its row but gets
                // no mood groups.
                if (day_map.is_object())
                    for (auto it = day_map.begin(); it != day_map.end(); ++it) {
                        const std::string mood = note_mood(*it);
                        auto group = std::find_if(day.moods.begin(), day.moods.end(),
                                                  [&](const MoodRow& g) { return g.mood_key == mood; });
                        // push_back may move the vector's elements, so group is taken afresh from
                        // the end.
                        if (group == day.moods.end()) {
                            day.moods.push_back({mood, mood_name(mood, moods, _), {}});
                            group = day.moods.end() - 1;
                        }
                        group->notes.push_back({y, m, d, it.key(), *it,
                                                note_time(it.key()) + ": " + note_preview(note_text(*it))});
                    }
                // Groups are made by mood key but ordered by shown name, or by the key when the
                // table lacks it. Two unknown moods thus stay two groups, both labelled "Unknown
                // Mood".
                std::stable_sort(day.moods.begin(), day.moods.end(), [&](const MoodRow& a, const MoodRow& b) {
                    auto sort_key = [&](const MoodRow& g) { return config::lookup(moods, g.mood_key).value_or(g.mood_key); };
                    return sort_key(a) < sort_key(b);
                });
                // Time keys compare as text, which is clock order as long as hours, minutes and
                // seconds have two digits.
                for (auto& group : day.moods)
                    std::stable_sort(group.notes.begin(), group.notes.end(),
                                     [](const NoteRow& a, const NoteRow& b) { return a.time_key < b.time_key; });
                month.days.push_back(std::move(day));
            }
            year.months.push_back(std::move(month));
        }
        years.push_back(std::move(year));
    }
    return years;
}

}  // namespace orvane::ui::diary
