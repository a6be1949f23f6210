/*
 * Builds the translated texts for a day's status, the week and year lines and the date filter, and
 * the address of an online search. Callers pass in results already looked up, together with the
 * translation function `_`, and get finished strings back. The year line takes its numbers from
 * one element of the array count_by_month returns, and the search address wraps the question built
 * just before it. The only state kept between calls is the replaceable sound player, guarded by a
 * mutex.
 */
#include "ui/calendar/calendar_logic.h"

#include <mutex>

#include "common/http.h"
#include "common/text_format.h"
#include "feedback/sounds.h"

namespace orvane::ui::cal {

std::string format_date(const dates::Date& d, const std::string& pattern) {
    return config::format_time(pattern, dates::to_tm(d));
}

std::string filter_status_text(const CalendarFilters& f, const config::TranslateFn& _) {
    if (!is_filter_active(f)) return _("None");
    std::vector<std::string> parts;
    if (f.red_date_status == FILTER_RED_DATE_RED_ONLY) parts.push_back(_("Red Dates Only"));
    if (f.selected_event_type == FILTER_TYPE_ALL_EVENTS) parts.push_back(_("All Events"));
    else if (f.selected_event_type != FILTER_TYPE_ALL)
        parts.push_back(text::format_braces(_("Type: {type}"), {{"type", f.selected_event_type}}));
    // Reached with no parts when the red-date status is neither "all" nor "red_only" and the type
    // is "all": the filter counts as active, yet no label describes it.
    if (parts.empty()) return _("None");
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

std::vector<std::string> filter_choice_list(const std::set<std::string>& types, const config::TranslateFn& _) {
    const std::string all_types = _("All Types"), all_events = _("All Events");
    std::vector<std::string> out{all_types, all_events};
    // A set of UTF-8 texts is in byte order, which is code-point order.
    for (const auto& t : types)
        if (!t.empty() && t != all_types && t != all_events) out.push_back(t);
    return out;
}

namespace {

// Gives an empty text for a missing or empty type; the trim in compose_status_line then removes
// the blank left before it.
std::string type_part(const holidays::Text& type) {
    return type && !type->empty() ? "(" + *type + ")" : std::string();
}

}  // namespace

// A red day named "Christmas" of type "Public" gives "Red Day: Christmas (Public)". Collided
// events follow after "also:", joined by "; ".
std::string compose_status_line(const std::optional<holidays::HolidayCheckResult>& r, const config::TranslateFn& _) {
    if (!r) return _("Nothing special on this date.");
    std::string head =
        text::trim((r->is_red_day ? _("Red Day") : _("Info")) + ": " + r->name.value_or("") + " " + type_part(r->type));
    if (r->all_collided_events.empty()) return head;
    std::string segments;
    for (const auto& ev : r->all_collided_events) {
        std::string seg = text::trim((ev.name ? *ev.name : _("Additional Event")) + " " + type_part(ev.type));
        if (!ev.is_free_contribution) seg += " - " + _("(informational)");
        segments += (segments.empty() ? "" : "; ") + seg;
    }
    return head + _("; also: ") + segments;
}

std::string weekly_day_line(const std::string& day_name, const std::optional<holidays::HolidayCheckResult>& r,
                            const config::TranslateFn& _) {
    std::string line = day_name + ": ";
    if (!r) return line + _("Clear");
    line += r->name.value_or("");
    if (!r->all_collided_events.empty())
        line += text::format_braces(_(" (+{count} more)"), {{"count", std::to_string(r->all_collided_events.size())}});
    return line;
}

std::array<MonthCount, 13> count_by_month(const holidays::DayList& list) {
    std::array<MonthCount, 13> counts{};
    for (const auto& entry : list) {
        // Takes the text between the first two dashes: in "2025-12-25" they stand at 4 and 7, so
        // substr(5, 2) is "12". Without a second dash the rest of the text is the month.
        auto first = entry.date.find('-');
        if (first == std::string::npos) continue;
        auto second = entry.date.find('-', first + 1);
        long long month = 0;
        if (!text::parse_int(entry.date.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                       : second - first - 1),
                             month) ||
            month < 1 || month > 12)
            continue;
        // An entry adds one to a single counter, however many collided events it carries.
        if (entry.is_red_letter_day) ++counts[month].red;
        else ++counts[month].info;
    }
    return counts;
}

std::string yearly_month_line(const std::string& month_name, const MonthCount& count, const config::TranslateFn& _) {
    std::vector<std::string> parts;
    if (count.red > 0) parts.push_back(text::format_braces(_("{count} holidays"), {{"count", std::to_string(count.red)}}));
    if (count.info > 0) parts.push_back(text::format_braces(_("{count} events"), {{"count", std::to_string(count.info)}}));
    std::string joined;
    for (const auto& p : parts) joined += (joined.empty() ? "" : ", ") + p;
    return month_name + ": " + (parts.empty() ? _("No events") : joined);
}

std::string selection_summary(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        if (line.empty() || line[0] != '>') continue;
        auto b = line.find_first_not_of("> ");
        // The first marked line decides: if it holds only markers and blanks, later lines are not
        // tried.
        if (b == std::string::npos) return {};
        auto e = line.find_last_not_of("> ");
        return line.substr(b, e - b + 1);
    }
    return {};
}

namespace {
std::mutex g_player_mutex;
std::function<void(const std::string&)> g_player;
}  // namespace

void play_sound(const std::string& name) {
    std::function<void(const std::string&)> player;
    {
        // The player is copied under the lock and called after its release, so a player that
        // itself calls play_sound or replaces the player does not deadlock on this non-recursive
        // mutex.
        std::lock_guard lock(g_player_mutex);
        player = g_player;
    }
    if (player) player(name);
    else sounds::play(name);
}

// An empty function brings back sounds::play.
void set_sound_player_for_tests(std::function<void(const std::string&)> player) {
    std::lock_guard lock(g_player_mutex);
    g_player = std::move(player);
}

std::string search_question(const dates::Date& date, const std::string& country_code, const config::TranslateFn& _) {
    std::string country = country_code;
    if (auto name = config::lookup(config::SUPPORTED_COUNTRIES(), country_code)) country = (*name)();
    return text::format_braces(_("Is {date} a public holiday in {country}?"),
                               {{"date", dates::iso_text(date)}, {"country", country}});
}

// Percent-encodes the whole question, then turns each "%2F" back into "/". A literal "%2F" typed
// in the question is encoded as "%252F", which never matches, so only real slashes are restored.
std::string search_url(const std::string& base, const std::string& question) {
    std::string encoded = http::percent_encode(question);
    // "/" stays as it is in the query value.
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%2F") == 0) {
            out += '/';
            // With the loop's own increment this skips all three characters of the escape.
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return base + "/search?q=" + out;
}

}  // namespace orvane::ui::cal
