// The calendar's filters, the distance between two dates, going to a typed date and the
// online search of the selected date.
#include <wx/panel.h>
#include <wx/stattext.h>

#include "common/guard.h"
#include "common/installation.h"
#include "common/log.h"
#include "common/text_format.h"
#include "feedback/nvda.h"
#include "ui/calendar/calendar_logic.h"
#include "ui/calendar/calendar_state.h"
#include "ui/core/wx_text.h"
#include "ui/pickers/pickers.h"

namespace orvane::ui {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// The search engine's address: an installation setting, over TLS.
std::string search_engine_base() {
    const installation::Key& setting = installation::SEARCH_ENGINE_URL;
    // The fallback is used exactly as it stands: only the configured value is trimmed and loses
    // its trailing slashes.
    std::string base = text::trim(installation::get(setting));
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The slashes are stripped before this test, so a setting holding only the scheme has shrunk
    // to "https:" and fails it. The comparison is case-sensitive, so a scheme in capitals falls
    // back as well. A blank setting also ends in the fallback, but without a warning.
    if (base.rfind("https://", 0) != 0 || base.size() <= 8) {
        if (!base.empty()) logger()->warn("{} is not an https address; using {}.", setting.name, setting.fallback);
        base = setting.fallback;
    }
    return base;
}

}  // namespace

// ---- filters ----------------------------------------------------------------------------------

std::string CalendarFrame::_get_filter_status_display_string() {
    // Fetched again on each call, so the text follows the translation active at that moment.
    _ = config::get_translation_func();
    return cal::filter_status_text(active_filters(), _);
}

void CalendarFrame::show_filter_dialog() {
    _ = config::get_translation_func();
    auto open_dialog_actual = [this] {
        const auto choices = cal::filter_choice_list(all_event_types_for_year(), _);
        int result;
        CalendarFilters chosen;
        {
            // The inner block destroys the dialog before the filters are applied and the focus is
            // set, which is why the button and the filters are copied out first. The filters are
            // read even after a cancel, but reach the model only on OK.
            FilterDialog dialog(this, _("Filter Events"), active_filters(), choices);
            result = dialog.ShowModal();
            chosen = dialog.GetFilters();
        }
        if (result == wxID_OK) {
            model_.set_filters(chosen);
            _apply_filters_and_update_view();
        }
        // Runs after OK and cancel alike, so the keyboard always returns to the calendar.
        if (panel) panel->SetFocus();
    };
    // The choices come from the year's days: a year still loading is said so at once, not
    // waited for (its load goes on).
    const int year = dates::year_of(current_date());
    if (!_ensure_year_data_loaded_if_needed_sync(year)) {
        nvda::speak(_("Event data for this year is not yet available. Please try again shortly."));
        cal::play_sound("error.wav");
        return;
    }
    open_dialog_actual();
}

// Expects the model to hold the new filters already: the label, the choice of message and the move
// all read them from there. Only an active filter can move the selection; a reset leaves the date
// where it is.
void CalendarFrame::_apply_filters_and_update_view() {
    _ = config::get_translation_func();
    if (filter_status_text) filter_status_text->SetLabelText(W(_get_filter_status_display_string()));
    if (model_.is_filter_active()) {
        nvda::speak(_("Filters applied."));
        cal::play_sound("button.wav");
        // Must come before update_display_and_speak, so that the display is refreshed for the date
        // finally selected. When no date fits, both the "now hidden" and the "no dates nearby"
        // messages are spoken, in that order.
        const Nearest nearest = model_.move_to_nearest_visible_date();
        if (nearest != Nearest::visible)
            nvda::speak(_("Current date is now hidden by filter. Finding nearest visible date..."));
        if (nearest == Nearest::none) nvda::speak(_("No dates nearby match the new filter."));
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
    // The model decides which of the three steps this key press is and remembers the first date
    // between presses; the switch only puts the outcome into words and a sound.
    const DistanceStep step = model_.mark_for_distance();
    switch (step.kind) {
        case DistanceStep::Kind::marked:
            nvda::speak(text::format_braces(
                _("First date selected: {date}. Navigate to a second date and press This Key again."),
                {{"date", cal::format_date(step.first, pattern)}}));
            cal::play_sound("button.wav");
            break;
        case DistanceStep::Kind::remarked:
            nvda::speak(text::format_braces(_("First date re-selected: {date}"),
                                            {{"date", cal::format_date(step.first, pattern)}}));
            cal::play_sound("button.wav");
            break;
        case DistanceStep::Kind::measured:
            // The step carries only the first date and the count. The second date is the current
            // selection, so nothing may move the selection between mark_for_distance and this
            // message.
            nvda::speak(text::format_braces(_("The distance between {date1} and {date2} is {days} days."),
                                            {{"date1", cal::format_date(step.first, pattern)},
                                             {"date2", cal::format_date(current_date(), pattern)},
                                             {"days", std::to_string(step.days)}}));
            cal::play_sound("info.wav");
            break;
    }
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
        // Read while the dialog still exists; the optional outlives it. OK with no date changes
        // nothing and only returns the focus.
        typed = dialog.get_date();
    }
    if (result == wxID_OK) {
        if (typed) {
            date_owed = false;  // the typed date is said below, once
            cal::play_sound("button.wav");
            // Taken before set_current_date overwrites the selection; otherwise the comparison
            // below would find no change of year and the load would not be requested.
            const int old_year = dates::year_of(current_date());
            model_.set_current_date(*typed);
            if (dates::year_of(*typed) != old_year) _load_year_behind_the_answer(dates::year_of(*typed));
            update_display_and_speak(true, true);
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
    // The question and the address are built now and captured by value, so the search is for the
    // date selected at the key press even if the selection moves before the deferred call runs.
    // Despite the method's name, no thread is started here.
    const std::string question = cal::search_question(current_date(), config::current_country_code.get(), translate);
    const std::string url = cal::search_url(search_engine_base(), question);
    // The toolkit opens the browser through GTK, which belongs to the GUI thread; it starts
    // the browser without waiting for it, so this only defers it past the key press.
    gui::call_after(liveness_token(), [this, url] { _open_browser_worker(url); });
}

void CalendarFrame::_open_browser_worker(const std::string& url) {
    auto translate = config::get_translation_func();
    // An empty string means success. Throwing on a false result sends a refused start down the
    // same path as an exception: the detail goes to the log, while the user hears only the
    // translated sentence.
    std::string failure = guard::error_of([&] {
        if (!calendar_state_->browser(url)) throw std::runtime_error("no browser could be started");
    });
    if (failure.empty()) {
        nvda::speak(translate("Opening browser to search."));
    } else {
        logger()->error("Failed to open browser: {}", failure);
        nvda::speak(translate("Failed to open browser."));
    }
}

}  // namespace orvane::ui
