#pragma once
// The calendar's texts and rules that depend on nothing but their arguments: the events/
// status line, the lines of the weekly and yearly views, the texts of the date filter (its
// rules are the model's), and the address of the online search. The main window's
// operations put them together.
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/holidays.h"
#include "ui/calendar/calendar_model.h"

namespace orvane::ui::cal {

// The date in a strftime pattern, under the time locale of the interface language.
std::string format_date(const dates::Date& d, const std::string& pattern);

// ---- filters ---------------------------------------------------------------------------------
// The text of the "Active Filter:" line.
std::string filter_status_text(const CalendarFilters& filters, const config::TranslateFn& _);
// The choices of the filter dialog: "All Types", "All Events", then the types in
// character-code order, without empty ones and without either label.
std::vector<std::string> filter_choice_list(const std::set<std::string>& types, const config::TranslateFn& _);

// ---- the events/status line -------------------------------------------------------------------
std::string compose_status_line(const std::optional<holidays::HolidayCheckResult>& result,
                                const config::TranslateFn& _);

// ---- the weekly and yearly views ---------------------------------------------------------------
std::string weekly_day_line(const std::string& day_name, const std::optional<holidays::HolidayCheckResult>& result,
                            const config::TranslateFn& _);
struct MonthCount {
    int red = 0;
    int info = 0;
};
// Index 1 to 12; entries whose date gives no month 1 to 12 are skipped.
std::array<MonthCount, 13> count_by_month(const holidays::DayList& list);
std::string yearly_month_line(const std::string& month_name, const MonthCount& count, const config::TranslateFn& _);
// The marked line ("> …") without its marker and blanks; empty when no line is marked.
std::string selection_summary(const std::vector<std::string>& lines);

// ---- sounds ------------------------------------------------------------------------------------
// The calendar's and its dialogs' sounds go through here (sounds::play unless a test listens).
void play_sound(const std::string& name);
void set_sound_player_for_tests(std::function<void(const std::string&)> player);

// ---- online search -----------------------------------------------------------------------------
// "Is 2025-12-25 a public holiday in Indonesia?" (the country's name, or the code itself
// when the country table does not have it).
std::string search_question(const dates::Date& date, const std::string& country_code, const config::TranslateFn& _);
// base + "/search?q=" + the question's UTF-8 bytes percent-encoded (letters, digits and
// "_.-~/" kept).
std::string search_url(const std::string& base, const std::string& question);

}  // namespace orvane::ui::cal
