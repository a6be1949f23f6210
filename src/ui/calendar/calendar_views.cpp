// Calendar views and date navigation of the main window.
#include <cstdio>
#include <map>
#include <optional>

#include <wx/panel.h>
#include <wx/stattext.h>

#include "common/text_format.h"
#include "feedback/nvda.h"
#include "ui/calendar/calendar_logic.h"
#include "ui/calendar/calendar_state.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

// Flushing after each line makes the text reach stdout at once, even where stdout is a pipe that
// would otherwise be buffered in blocks.
void trace(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

void CalendarFrame::register_calendar_actions() {
    // The closure copies the member pointer and holds this, so it outlives add itself but must not
    // be called once the frame is gone.
    auto add = [this](const std::string& name, void (CalendarFrame::*op)()) {
        register_action(name, [this, op] { (this->*op)(); });
    };
    add("navigate_prev_day", &CalendarFrame::navigate_prev_day);
    add("navigate_next_day", &CalendarFrame::navigate_next_day);
    add("navigate_prev_month", &CalendarFrame::navigate_prev_month);
    add("navigate_next_month", &CalendarFrame::navigate_next_month);
    add("navigate_prev_year", &CalendarFrame::navigate_prev_year);
    add("navigate_next_year", &CalendarFrame::navigate_next_year);
    add("navigate_to_today", &CalendarFrame::navigate_to_today);
    add("speak_date_details", &CalendarFrame::speak_date_details);
    add("cycle_calendar_view", &CalendarFrame::cycle_calendar_view);
    add("refresh_data", &CalendarFrame::refresh_data);
    add("refresh_holiday_data_threaded", &CalendarFrame::refresh_holiday_data_threaded);
    add("show_filter_dialog", &CalendarFrame::show_filter_dialog);
    add("calculate_date_distance", &CalendarFrame::calculate_date_distance);
    add("go_to_date_dialog", &CalendarFrame::go_to_date_dialog);
    add("search_holiday_online", &CalendarFrame::search_holiday_online);
}

// ---- date navigation -------------------------------------------------------------------------

void CalendarFrame::navigate_prev_day() { _navigate_by_delta(*model_.step_for("navigate_prev_day")); }
// The result of step_for is dereferenced directly, so the name has to be one the model gives a
// step for. The other navigation methods here rely on the same.
void CalendarFrame::navigate_next_day() { _navigate_by_delta(*model_.step_for("navigate_next_day")); }
void CalendarFrame::navigate_prev_month() { _navigate_by_delta(*model_.step_for("navigate_prev_month")); }
void CalendarFrame::navigate_next_month() { _navigate_by_delta(*model_.step_for("navigate_next_month")); }
void CalendarFrame::navigate_prev_year() { _navigate_by_delta(*model_.step_for("navigate_prev_year")); }
void CalendarFrame::navigate_next_year() { _navigate_by_delta(*model_.step_for("navigate_next_year")); }

// Lets the model take the step, then plays the sound, asks for a newly entered year and draws the
// view, in that order. resumed is true when the completion in _await_year repeats a move that had
// to wait.
void CalendarFrame::_navigate_by_delta(const dates::DateStep& delta, bool resumed) {
    _ = config::get_translation_func();
    // A new move replaces one still waiting; it is stored again below only if this one cannot be
    // judged either.
    calendar_state_->waiting_move.reset();
    const MoveResult move = model_.move_by(delta);
    if (move.end == MoveEnd::none_visible)
        nvda::speak(_("No further dates match the current filter in this direction."));
    // The filter cannot be judged without the year's days: the user is told at once, and the
    // move goes on by itself when they come.
    if (move.end == MoveEnd::load_failed) {
        // The user heard the apology when the key was pressed, so a resumed move that fails again
        // waits on in silence.
        if (!resumed) {
            nvda::speak(_("Event data for this year is not yet available. Please try again shortly."));
            cal::play_sound("error.wav");
        }
        // The key count tells _await_year whether another key came meanwhile: stored as 41, the
        // move goes on only if the count is still 41 when the years arrive.
        calendar_state_->waiting_move = CalendarState::WaitingMove{delta, keys_answered};
    }
    // Outside the supported years: nothing happens.
    if (move.end != MoveEnd::moved) return;
    // The sound marks a real change of date; the view below is drawn again either way.
    if (current_date() != move.before) cal::play_sound("move.wav");
    const int year = dates::year_of(current_date());
    // A step from 31 December 2024 to 1 January 2025 asks for 2025, a step inside 2025 asks for
    // nothing. This precedes the drawing because a stored year is held within the call, and the
    // view then finds it.
    if (year != dates::year_of(move.before)) _load_year_behind_the_answer(year);
    render_current_view(false);
}

// The empty callback matters: a load without any callback announces its year and skips the
// shortcut for stored years.
void CalendarFrame::_load_year_behind_the_answer(int year) {
    // A year the cache holds is held at once; another comes on a worker, and what needs it
    // (the events line, a view) follows when it comes: the key's own answer does not wait.
    _load_data_for_current_year_threaded(year, false, [] {});
}

void CalendarFrame::navigate_to_today() {
    _ = config::get_translation_func();
    const int old_year = dates::year_of(current_date());
    // Today is read once, so the comparison, the spoken text and the new selection agree even if
    // midnight passes in between.
    const Date now = dates::today();
    if (current_date() == now) {
        nvda::speak(text::format_braces(_("Already on today's date: {date}"),
                                        {{"date", cal::format_date(now, config::DATE_FORMAT_STRING())}}));
        cal::play_sound("info.wav");
        return;
    }
    // The date is set before the load, whose completion may run inside the call and reads the
    // selected date.
    model_.set_current_date(now);
    if (dates::year_of(now) != old_year) _load_year_behind_the_answer(dates::year_of(now));
    update_display_and_speak(true, true);
}

// Writes the date label, speaks the date if asked or owed, and leaves the events line to a
// look-up. The label and the panel may still be null.
void CalendarFrame::update_display_and_speak(bool speak_date, bool speak_details) {
    const std::string text = cal::format_date(current_date(), config::get_active_date_format());
    if (date_display_text) date_display_text->SetLabelText(W(text));
    // An owed date is spoken even when speak_date is false, unless a dialog is showing. Clearing
    // the flag first keeps it from being said a second time.
    if (speak_date || (date_owed && !dialog_showing())) {
        date_owed = false;
        nvda::speak(text);
    }
    if (speak_date) cal::play_sound("move.wav");
    // The look-up answers through the window's queue, so its line is spoken after the date above.
    _start_holiday_info_worker(current_date(), speak_details);
    if (panel) panel->Layout();
}

void CalendarFrame::say_owed_date() {
    // The debt stays while the window is hidden, a dialog is open or a load runs;
    // _finalize_year_data_load calls this again when the load ends.
    if (!date_owed || !IsShown() || dialog_showing() || year_data_worker_running()) return;
    date_owed = false;
    nvda::speak(cal::format_date(current_date(), config::get_active_date_format()));
}

void CalendarFrame::speak_date_details() {
    const Date date = current_date();
    const int year = dates::year_of(date);
    // A year still coming: the date now, and its events line once, when the year is here.
    if (!known_year_days(year) && year_fetch_under_way(*calendar_state_, year)) {
        nvda::speak(cal::format_date(date, config::get_active_date_format()));
        // A look-up that waits for this year will already say the line, so pressing the key again
        // repeats the date without queueing a second line.
        if (calendar_state_->line_coming == date) return;
    }
    // Also reached for an unknown year that nobody is fetching: the look-up then begins the fetch
    // itself.
    _start_holiday_info_worker(date, true, "view.wav");
}

// ---- views ---------------------------------------------------------------------------------------

void CalendarFrame::cycle_calendar_view() {
    model_.cycle_view();
    cal::play_sound("turn.wav");
    render_current_view(true);
}

void CalendarFrame::render_current_view(bool is_initial_render) {
    // Any mode other than weekly or yearly is drawn as the daily view.
    if (current_view_mode() == "weekly") render_weekly_view(is_initial_render);
    else if (current_view_mode() == "yearly") render_yearly_view(is_initial_render);
    else render_daily_view(is_initial_render);
}

void CalendarFrame::render_daily_view(bool is_initial_render) {
    trace(">>> DEBUG: render_daily_view called.");
    const std::string date_str = cal::format_date(current_date(), config::get_active_date_format());
    // With false the line is written but not spoken. This view leaves info_generation alone, so
    // the result may still fill the events line.
    _start_holiday_info_worker(current_date(), false);
    const std::string announcement =
        is_initial_render ? text::format_braces(_("Daily View. {date_str}"), {{"date_str", date_str}}) : date_str;
    if (!announcement.empty()) nvda::speak(announcement);
    // The labels follow the speech: their accessibility events need not delay it.
    date_display_text->SetLabelText(W(date_str));
    instructions_display->SetLabelText(W(get_instructions_text()));
    panel->Layout();
}

namespace {

// The days of each year a view shows, as known now; nothing for a year still to come.
using YearsShown = std::map<int, std::optional<holidays::YearDays>>;

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string joined;
    // The newline goes before each line once something has been joined: "a" and "b" give "a\nb",
    // with none at the end.
    for (const auto& l : lines) joined += (joined.empty() ? "" : "\n") + l;
    return joined;
}

}  // namespace

// With speak false the view is drawn in silence; _redraw_view_with_year uses that and decides
// itself whether the summary needs saying.
void CalendarFrame::render_weekly_view(bool is_initial_render, bool speak) {
    trace(">>> DEBUG: render_weekly_view called.");
    // A look-up started under number 7 finds 8 when it returns and leaves the text written below
    // in place.
    ++calendar_state_->info_generation;
    const Date start = dates::week_start(current_date());
    // Both ends count, so six days are added: a week starting on 30 December 2024 ends on 5
    // January 2025. The title gives the year at its end only.
    const Date end = dates::plus_days(start, 6);
    const std::string title = text::format_braces(
        _("Week of {start} - {end}"),
        {{"start", cal::format_date(start, "%d %b")}, {"end", cal::format_date(end, "%d %b %Y")}});
    date_display_text->SetLabelText(W(title));
    instructions_display->SetLabelText(
        W(_("Weekly View | Arrows L/R: Prev/Next Day | Arrows U/D: Prev/Next Week | X: Change View")));

    // Each year of the week once, in order: the week's later year stays held.
    YearsShown years;
    for (int i = 0; i < 7; ++i) {
        const int year = dates::year_of(dates::plus_days(start, i));
        if (years.count(year)) continue;
        // For an unknown year the call has already asked for the days; the empty entry makes its
        // lines read as loading until the arrival draws the view again.
        years[year] = _ensure_year_data_loaded_if_needed_sync(year) ? known_year_days(year) : std::nullopt;
    }
    std::vector<std::string> lines;
    for (int i = 0; i < 7; ++i) {
        const Date day = dates::plus_days(start, i);
        const std::string day_name = _(cal::format_date(day, "%A"));
        // The loop above visited the same seven days, so this finds an existing entry and adds
        // none.
        const auto& days = years[dates::year_of(day)];
        std::string line = days ? cal::weekly_day_line(day_name, holidays::check_date_is_holiday(day, *days), _)
                                : day_name + ": " + _("Loading...");
        // The mark is set before selection_summary gets the lines, since it receives nothing else
        // that tells which day is selected.
        if (day == current_date()) line = "> " + line;
        lines.push_back(line);
    }
    holiday_info_text->SetLabelText(W(joined_lines(lines)));

    const std::string day_summary = cal::selection_summary(lines);
    // Recorded on every drawing, while said_summary changes here only when the text is spoken; the
    // difference between them tells a redraw whether there is news.
    calendar_state_->drawn_summary = day_summary;
    const std::string announcement =
        is_initial_render ? text::format_braces(_("Weekly View. {title}. Current selection: {day_summary}"),
                                                {{"title", title}, {"day_summary", day_summary}})
                          : day_summary;
    if (speak) {
        calendar_state_->said_summary = day_summary;
        nvda::speak(announcement);
    }
    panel->Layout();
}

void CalendarFrame::render_yearly_view(bool is_initial_render, bool speak) {
    trace(">>> DEBUG: render_yearly_view called.");
    ++calendar_state_->info_generation;
    const int year = dates::year_of(current_date());
    const std::string title = text::format_braces(_("Year Overview: {year}"), {{"year", std::to_string(year)}});
    date_display_text->SetLabelText(W(title));
    instructions_display->SetLabelText(W(_("Yearly View | Arrows L/R: Prev/Next Year | Arrows U/D: Prev/Next Month | "
                                       "Enter: Zoom to Day | X: Change View")));
    const auto days = _ensure_year_data_loaded_if_needed_sync(year) ? known_year_days(year) : std::nullopt;
    // Thirteen slots let the months 1 to 12 serve as indexes; the loop below does not read slot 0.
    std::array<cal::MonthCount, 13> counts{};
    // The first star opens the optional and the second follows the shared pointer, which must not
    // be null.
    if (days) counts = cal::count_by_month(**days);

    std::vector<std::string> lines;
    for (unsigned m = 1; m <= 12; ++m) {
        const std::string month_name = _(cal::format_date(dates::make_date(year, m, 1), "%B"));
        // A year still to come reads as loading, so that it is not mistaken for a year without
        // events.
        std::string line = days ? cal::yearly_month_line(month_name, counts[m], _) : month_name + ": " + _("Loading...");
        if (m == static_cast<unsigned>(current_date().month())) line = "> " + line;
        lines.push_back(line);
    }
    holiday_info_text->SetLabelText(W(joined_lines(lines)));

    const std::string month_summary = cal::selection_summary(lines);
    calendar_state_->drawn_summary = month_summary;
    const std::string announcement =
        is_initial_render ? text::format_braces(_("Yearly View. {title}. Current selection: {month_summary}"),
                                                {{"title", title}, {"month_summary", month_summary}})
                          : month_summary;
    // A silent redraw leaves said_summary as it was, so that its caller can still compare the two.
    if (speak) {
        calendar_state_->said_summary = month_summary;
        nvda::speak(announcement);
    }
    panel->Layout();
}

}  // namespace orvane::ui
