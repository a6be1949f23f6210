// The operations of the main window that open the dialogs of the other parts of the program.
// A dialog whose part is not in this build yet is not pretended: its launcher says so.
#include <memory>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>

#include "common/date.h"
#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/unavailable.h"
#include "data/period_tracker.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "keyboard/keypress.h"
#include "routines/hotkey_service.h"
#include "ui/about/feedback_dialog.h"
#include "ui/about/legal_info_dialog.h"
#include "ui/calendar/calendar_state.h"
#include "ui/core/accessibility.h"
#include "ui/core/calendar_frame.h"
#include "ui/core/settings_save.h"
#include "ui/core/wx_text.h"
#include "ui/horoscope/feed_commands.h"
#include "ui/language/language_manager_dialog.h"
#include "ui/menu/country_dialog.h"
#include "ui/menu/help_dialog.h"
#include "ui/mood/mood_summary_dialog.h"
#include "ui/observatory/observatory_dialog.h"
#include "ui/period/period_tracker_dialog.h"
#include "ui/personal_events/personal_event_dialogs.h"
#include "ui/routines/routine_manager_dialog.h"
#include "ui/settings/settings_dialog.h"
#include "ui/tasks/task_editor_dialog.h"
#include "ui/tasks/task_tree_dialog.h"
#include "update/local_address.h"
#include "update/updater_launch.h"

namespace orvane::ui {
namespace {

// Looked up by name at each call rather than kept in a static, so nothing here depends on when
// logging is set up.
std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// Takes the translator as a parameter because a free function cannot see the window's `_`. Both
// callers renew `_` just before, so the sentence comes in the translation in force at that moment.
void say_period_tracker_missing(const config::TranslateFn& _) {
    nvda::speak(_("Period tracker system is not available due to an internal error."));
    sounds::play("error.wav");
}

}  // namespace

// The launchers delete their dialog as soon as it has closed, not at the next idle time
// (Destroy): Orca, meeting a dialog that is gone only after the main window is back, announces
// that window twice.

void CalendarFrame::_say_not_available(const std::string& feature) {
    // The feature's name goes to the log alone; the user hears one general sentence. It is
    // translated through config::_ and not through the window's own `_`, so no launcher has to
    // renew that member first.
    log_not_yet_available("ui", feature);
    nvda::speak(config::_("This feature is not available yet."));
}

// ---- records and settings ----------------------------------------------------------------------

void CalendarFrame::show_add_task_dialog() {
    // `_` is a member that keeps its function between calls. It is taken anew at each opening, so
    // that the title and the spoken messages do not use one left by an earlier command.
    _ = config::get_translation_func();
    auto* dlg = new AddTaskDialog(this, W(_("Add New Task")), std::nullopt, current_date());
    if (dlg->ShowModal() == wxID_OK) {
        nvda::speak(_("Task added successfully."));
        sounds::play("button.wav");
    }
    // The result of ShowModal has been used by now, so the dialog can go. Focus is set only after
    // that, when no closing dialog can still hold it.
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_list_tasks_dialog() {
    _ = config::get_translation_func();
    auto* dlg = new ListTasksDialog(this, W(_("Manage Reminder Tasks")));
    dlg->ShowModal();
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_add_personal_event_dialog() {
    _ = config::get_translation_func();
    sounds::play("button.wav");
    auto* dlg = new AddEditPersonalEventDialog(this, std::nullopt, current_date());
    if (dlg->ShowModal() == wxID_OK) {
        nvda::speak(_("Personal event saved. Refreshing data..."));
        // Goes through the window's table of named actions, so whatever is registered under this
        // name at the time is what runs. Cancelling the dialog skips it, since nothing was saved.
        run_action("refresh_holiday_data_threaded");
    }
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_manage_personal_events_dialog() {
    _ = config::get_translation_func();
    sounds::play("button.wav");
    // Cleared before the dialog gets its address: a true left from an earlier opening would cause
    // a refresh although nothing was changed this time. The flag is a member of the window, so the
    // pointer stays good for the dialog's whole life.
    data_needs_refresh = false;
    auto* dlg = new ManagePersonalEventsDialog(this, &data_needs_refresh);
    dlg->ShowModal();
    // Read only once the dialog has closed. However many events were changed in one visit, the
    // flag is simply true, and the data is refreshed once.
    if (data_needs_refresh) {
        nvda::speak(_("Personal event list changed. Refreshing calendar data."));
        run_action("refresh_holiday_data_threaded");
    }
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_manage_routines_dialog() {
    _ = config::get_translation_func();
    sounds::play("button.wav");
    // Works as the flag for personal events does: cleared first, set through the pointer, read
    // after closing.
    hotkey_service_needs_restart = false;
    auto* dlg = new ManageRoutinesDialog(this, &hotkey_service_needs_restart);
    dlg->ShowModal();
    if (hotkey_service_needs_restart) {
        nvda::speak(_("Applying routine changes..."));
        // Restarted at most once for each visit to the dialog, not once for each routine edited
        // there.
        hotkey_manager::restart_hotkey_service();
    }
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_settings_dialog() {
    _ = config::get_translation_func();
    sounds::play("button.wav");
    auto* dlg = new SettingsDialog(this);
    dlg->ShowModal();
    delete dlg;
    // Runs however the dialog was closed, because the result of ShowModal is not looked at.
    refresh_ui_text();
    panel->SetFocus();
}

void CalendarFrame::show_language_dialog() {
    sounds::play("button.wav");
    auto* dlg = new LanguageManagerDialog(this);
    dlg->ShowModal();
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_mood_summary_dialog() {
    sounds::play("button.wav");
    // No test for a missing store here: the called function tells the user itself. It also deletes
    // its dialog and gives the panel the focus back, which is why neither step follows.
    show_mood_summary_dialog_entry(*this, note_manager);
}

void CalendarFrame::show_earth_monitor_dialog() {
    sounds::play("button.wav");
    auto* dlg = new ObservatoryDialog(this, {calendar_state_->browser, {}});
    dlg->ShowModal();
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_legal_info_dialog() {
    sounds::play("button.wav");
    auto* dlg = new LegalInfoDialog(this);
    dlg->ShowModal();
    delete dlg;
    panel->SetFocus();
}

// ---- period tracker, horoscope, news ------------------------------------------------------

void CalendarFrame::show_period_prompt() {
    _ = config::get_translation_func();
    // Tested before any dialog is built, because the answer below is handed straight to the
    // tracker.
    if (!period_tracker) {
        say_period_tracker_missing(_);
        return;
    }
    wxArrayString choices;
    choices.Add(W(_("Log Start of Period")));
    choices.Add(W(_("Log End of Period")));
    const std::string date_text = config::format_time(config::DATE_FORMAT_STRING(), dates::to_tm(current_date()));
    // The sentence is translated with {date} still in it and filled in afterwards. Filled in
    // first, it would be a different text for each day, and no translation would be found for it.
    const wxString message = W(text::format_braces(_("What would you like to log for {date}?"), {{"date", date_text}}));
    auto* dlg = new wxSingleChoiceDialog(this, message, W(_("Log Period")), choices);
    dlg->SetSelection(0);
    // The toolkit's dialog builds its list itself and offers no accessor for it, so the list is
    // searched for among the children; the cast passes over the buttons and the text. Named with
    // the question, it tells the user which date is meant.
    for (wxWindow* child : dlg->GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) set_accessible_name(list, message);
    if (dlg->ShowModal() == wxID_OK) {
        // Row 0 is the start and the other row the end, in the order in which the choices were
        // added above; change both together. The call returns a success flag and a sentence: the
        // sentence is spoken in either case, and the flag picks only the sound.
        const auto [success, reply] = dlg->GetSelection() == 0 ? period_tracker->start_period(current_date())
                                                                : period_tracker->end_period(current_date());
        nvda::speak(reply);
        sounds::play(success ? "button.wav" : "error.wav");
    } else {
        sounds::play("button.wav");
    }
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_period_tracker_dialog() {
    _ = config::get_translation_func();
    if (!period_tracker) {
        say_period_tracker_missing(_);
        return;
    }
    // Played after the test above, so a missing tracker gives the error sound alone and not both.
    sounds::play("button.wav");
    auto* dlg = new PeriodTrackerDialog(this, period_tracker);
    dlg->ShowModal();
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_horoscope_dialog() { run_horoscope_command(*this); }

// Returns while the news is still being fetched. The dialog, and the focus that goes back to the
// panel after it, come later on the window's thread.
void CalendarFrame::show_news_dialog() { run_news_command(*this); }

// ---- keyboard shortcuts ------------------------------------------------------------------------------

void CalendarFrame::show_help_dialog() {
    sounds::play("button.wav");
    _ = config::get_translation_func();
    // Declared outside the lambda so that the table outlives it and can be given to the dialog.
    std::shared_ptr<keypress::HotkeyMap> table;
    // Three failures end up as one text: an exception from loading, a null table and a damaged
    // file. An empty text means success.
    std::string failure = guard::error_of([&] {
        table = keypress::load_hotkeys(true);
        if (!table) throw std::runtime_error("no shortcut table");
        // The defaults in place of the user's own keys would be no help.
        if (auto damage = keypress::last_hotkeys_read().damage; !damage.empty()) throw std::runtime_error(damage);
    });
    // The log gets the exact reason, the user a general message. The return also protects the
    // dereference of `table` below, which is null after some of these failures.
    if (!failure.empty()) {
        logger()->error("Failed to load hotkeys for help dialog: {}", failure);
        wxMessageDialog box(this, W(_("Could not load hotkey information.")), W(_("Error")), wxOK | wxICON_ERROR);
        box.ShowModal();
        return;
    }
    auto* dlg = new HelpDialog(this, *table, _);
    dlg->CentreOnParent();
    dlg->ShowModal();
    delete dlg;
}

// ---- country -----------------------------------------------------------------------------------------

void CalendarFrame::show_country_dialog() {
    _ = config::get_translation_func();
    // The codes stand in the same order as the dialog's rows, so the row chosen below serves as an
    // index into them.
    const CountryChoices choices = country_choices(config::current_country_code.get());
    wxSingleChoiceDialog* dlg = create_country_dialog(this, choices, _);
    if (dlg->ShowModal() == wxID_OK) {
        const int row = dlg->GetSelection();
        // Keeps a selection of wxNOT_FOUND, which is -1, from being cast to a huge index.
        if (row >= 0 && row < static_cast<int>(choices.country_codes.size())) {
            const std::string new_country_code = choices.country_codes[static_cast<size_t>(row)];
            // Choosing the present country again changes nothing: no saving, no refresh and no
            // announcement.
            if (new_country_code != config::current_country_code.get()) {
                // Leaves before the refresh and the announcement, so no change is reported that
                // was not stored. This early way out needs its own delete and focus, as it skips
                // those at the end.
                if (!config::set_global_country(new_country_code)) {
                    say_settings_not_saved(_);
                    delete dlg;
                    panel->SetFocus();
                    return;
                }
                refresh_ui_text();
                // Taken again because the country has just changed, so the announcement does not
                // use the function fetched before the dialog.
                _ = config::get_translation_func();
                // The table holds functions that return a name, so there are two things to test:
                // that the code was found and that its function is not empty. Failing either, the
                // bare code is spoken.
                auto name = config::lookup(config::SUPPORTED_COUNTRIES(), new_country_code);
                const std::string display = name && *name ? (*name)() : new_country_code;
                nvda::speak(_("Country changed to") + " " + display);
            }
        }
    }
    delete dlg;
    panel->SetFocus();
}

// ---- updater and feedback --------------------------------------------------------------------------

void CalendarFrame::onRunUpdater_handler() {
    sounds::play("button.wav");
    // Only the liveness token is handed over, not a pointer to the window.
    updater_launch::start_launch_thread(liveness_token());
}

// A second name for the same command, the button sound included.
void CalendarFrame::check_for_updates() { onRunUpdater_handler(); }

void CalendarFrame::onFeedback_handler() {
    sounds::play("button.wav");
    // The address is looked up on the worker that sends the report, without the window.
    auto* dlg = new FeedbackDialog(this, [] { return local_address::local_ipv4_address(); });
    dlg->ShowModal();
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::send_feedback() { onFeedback_handler(); }

// Looked up afresh at each call, on the caller's own thread; nothing is kept.
std::string CalendarFrame::get_ip() const { return local_address::local_ipv4_address(); }

}  // namespace orvane::ui
