// The calendar's filters, the distance between two dates, going to a typed date and the
// online search of the selected date.
#include <cstdlib>

#include <wx/panel.h>
#include <wx/stattext.h>

#include "common/installation.h"
#include "common/log.h"
#include "common/text_format.h"
#include "feedback/nvda.h"
#include "ui/calendar_logic.h"
#include "ui/calendar_state.h"
#include "ui/pickers.h"
#include "ui/wx_text.h"

namespace orvane::ui {
namespace {

// Handles calendar commands that act on the selected date: filtering, measuring a distance,
// jumping to a typed date and searching online. The commands share current_date, active_filters
// and date_selection_dict as frame state. A change of filter or date ends in
// update_display_and_speak, but when the year's data has to be loaded first, the rest is handed
// over as a callback. Dialog results are read while the dialog still exists, and the operation is
// restarted before they are acted on.
std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// The search engine's address: an installation setting, over TLS.
const std::string kSearchSetting = "SEARCH_ENGINE_URL";
const std::string kDefaultSearchEngine = "https://www.google.com";

std::string search_engine_base() {
    std::string base = text::trim(installation::get(kSearchSetting, kDefaultSearchEngine));
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.rfind("https://", 0) != 0 || base.size() <= 8) {
        if (!base.empty()) logger()->warn("{} is not an https address; using {}.", kSearchSetting, kDefaultSearchEngine);
        base = kDefaultSearchEngine;
    }
    return base;
}

}  // namespace

// ---- filters ----------------------------------------------------------------------------------

bool CalendarFrame::_is_filter_active() const { return cal::is_filter_active(active_filters); }

// With no filter active, it answers before touching any data, so plain navigation never triggers
// the blocking load below.
bool CalendarFrame::_is_date_visible_according_to_filters(const Date& date_obj) {
    if (!_is_filter_active()) return true;
    const int year = dates::year_of(date_obj);
    if (current_year_of_data() != year) {
        auto held = current_year_of_data();
        logger()->warn("Visibility check for {} but data is for {}. Attempting sync load.", dates::iso_text(date_obj),
                       held ? std::to_string(*held) : "None");
        _ensure_year_data_loaded_if_needed_sync(year);
    }
    // Read again because the load above may have replaced the held data. If the wanted year is
    // still not the one held, the date counts as hidden.
    auto held = held_year();
    if (held->year != year) return false;
    return cal::passes_filter(active_filters, cal::find_entry(*held->events, date_obj));
}

std::string CalendarFrame::_get_filter_status_display_string() {
    _ = config::get_translation_func();
    return cal::filter_status_text(active_filters, _);
}

// The dialog step runs at once when the current year's event types are at hand, otherwise as the
// callback of a background load.
void CalendarFrame::show_filter_dialog() {
    _ = config::get_translation_func();
    // Captures only the frame, since it may run after this method has returned. The choices are
    // built inside it so that they come from the year just loaded.
    auto open_dialog_actual = [this] {
        const auto choices = cal::filter_choice_list(all_event_types_for_year(), _);
        int result;
        CalendarFilters chosen;
        {
            FilterDialog dialog(this, _("Filter Events"), active_filters, choices);
            result = dialog.ShowModal();
            // Copied out before the block destroys the dialog. The copy reaches active_filters
            // only on OK, so cancelling leaves the old filter in force.
            chosen = dialog.GetFilters();
        }
        if (result == wxID_OK) {
            CalendarOperation operation(*this);
            operation.restart();  // the time in the dialog was the user's, not a wait
            active_filters = chosen;
            _apply_filters_and_update_view();
        }
        if (panel) panel->SetFocus();
    };
    const int year = dates::year_of(current_date);
    if (current_year_of_data() != year || all_event_types_for_year().empty()) {
        _load_data_for_current_year_threaded(year, false, open_dialog_actual);
        return;
    }
    open_dialog_actual();
}

void CalendarFrame::_apply_filters_and_update_view() {
    _ = config::get_translation_func();
    if (filter_status_text) filter_status_text->SetLabel(W(_get_filter_status_display_string()));
    if (_is_filter_active()) {
        nvda::speak(_("Filters applied."));
        cal::play_sound("button.wav");
        // The year is loaded before the visibility test, which treats a date whose year is not
        // held as hidden and would start a needless search.
        _ensure_year_data_loaded_if_needed_sync(dates::year_of(current_date));
        if (!_is_date_visible_according_to_filters(current_date)) {
            nvda::speak(_("Current date is now hidden by filter. Finding nearest visible date..."));
            // Each search starts one day behind the current date in its own direction: for 10
            // March, forward starts from 9 March and backward from 11 March. Backward is tried
            // only when forward finds nothing. If both fail, current_date stays where it is,
            // although hidden.
            auto found = _find_next_visible_date_in_direction(dates::plus_days(current_date, -1), 1, 35);
            if (!found) found = _find_next_visible_date_in_direction(dates::plus_days(current_date, 1), -1, 35);
            if (found) current_date = *found;
            else nvda::speak(_("No dates nearby match the new filter."));
        }
    } else {
        nvda::speak(_("Filters reset."));
        cal::play_sound("info.wav");
    }
    update_display_and_speak(true, true);
    if (panel) panel->Layout();
}

// ---- date distance --------------------------------------------------------------------------------

void CalendarFrame::calculate_date_distance() {
    const std::string pattern = config::get_active_date_format();
    // The presence of "first_date" is the whole state of this two-press command: absent, this
    // press marks the start; present, it measures or marks again.
    auto marked = date_selection_dict.find("first_date");
    if (marked == date_selection_dict.end()) {
        date_selection_dict["first_date"] = current_date;
        nvda::speak(text::format_braces(
            _("First date selected: {date}. Navigate to a second date and press This Key again."),
            {{"date", cal::format_date(current_date, pattern)}}));
        cal::play_sound("button.wav");
        return;
    }
    const Date first = marked->second;
    // A second press on the same date keeps the mark instead of announcing a distance of zero.
    if (first == current_date) {
        date_selection_dict.clear();
        date_selection_dict["first_date"] = current_date;
        nvda::speak(text::format_braces(_("First date re-selected: {date}"),
                                        {{"date", cal::format_date(current_date, pattern)}}));
        cal::play_sound("button.wav");
        return;
    }
    // The sign is dropped so the order of marking does not matter: 1 March and 10 March give 9
    // either way.
    const long long days = std::llabs(dates::days_between(first, current_date));
    nvda::speak(text::format_braces(_("The distance between {date1} and {date2} is {days} days."),
                                    {{"date1", cal::format_date(first, pattern)},
                                     {"date2", cal::format_date(current_date, pattern)},
                                     {"days", std::to_string(days)}}));
    cal::play_sound("info.wav");
    // Forgetting the mark makes the next press start a new measurement.
    date_selection_dict.clear();
}

// ---- go to a typed date ------------------------------------------------------------------------------

void CalendarFrame::go_to_date_dialog() { show_go_to_date_dialog(); }

void CalendarFrame::show_go_to_date_dialog() {
    cal::play_sound("button.wav");
    int result;
    std::optional<Date> typed;
    {
        GoToDateDialog dialog(this);
        result = dialog.ShowModal();
        typed = dialog.get_date();
    }
    // What follows is a new wait, not part of the time the dialog was open.
    CalendarOperation operation(*this);
    operation.restart();
    if (result == wxID_OK) {
        if (typed) {
            cal::play_sound("button.wav");
            // Must be read before current_date is overwritten, or the comparison below would find
            // equal years and skip the load.
            const int old_year = dates::year_of(current_date);
            current_date = *typed;
            if (dates::year_of(current_date) != old_year) {
                // The new date is shown and spoken from the callback, not here, because the other
                // year's days are not loaded yet. Focus returns to the panel without waiting for
                // that.
                _load_data_for_current_year_threaded(dates::year_of(current_date), false,
                                                     [this] { update_display_and_speak(true, true); });
            } else {
                update_display_and_speak(true, true);
            }
        }
    } else {
        cal::play_sound("button.wav");
    }
    if (panel) panel->SetFocus();
}

// ---- online search ---------------------------------------------------------------------------------------

void CalendarFrame::search_holiday_online() { search_holiday_online_threaded(); }

void CalendarFrame::search_holiday_online_threaded() {
    auto translate = config::get_translation_func();
    const std::string question = cal::search_question(current_date, config::current_country_code.get(), translate);
    // Built now and captured by value, so moving to another date before the deferred call runs
    // does not change what is searched.
    const std::string url = cal::search_url(search_engine_base(), question);
    // The toolkit opens the browser through GTK, which belongs to the GUI thread; it starts
    // the browser without waiting for it, so this only defers it past the key press.
    gui::call_after(liveness_token(), [this, url] { _open_browser_worker(url); });
}

void CalendarFrame::_open_browser_worker(const std::string& url) {
    auto translate = config::get_translation_func();
    std::string failure;
    // Both handlers stop exceptions here, so none escapes into the event loop that runs this
    // deferred call.
    try {
        if (!calendar_state_->browser(url)) failure = "no browser could be started";
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure.empty()) {
        nvda::speak(translate("Opening browser to search."));
    } else {
        // The cause goes to the log only; the user hears a general sentence.
        logger()->error("Failed to open browser: {}", failure);
        nvda::speak(translate("Failed to open browser."));
    }
}

}  // namespace orvane::ui
