// Date summaries and spoken announcements of the main window: the daily snapshot, the time,
// quotes, the event card and the event histories.
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/panel.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "data/period_tracker.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "ui/announcements/announce_state.h"
#include "ui/pickers/pickers_events.h"

namespace orvane::ui {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// Dialogs are released by their opener, also when showing one fails, and at once: a dialog
// left to the next idle time (Destroy) makes Orca announce the main window twice.
template <class Dialog>
struct Destroyer {
    Dialog* dialog;
    ~Destroyer() { delete dialog; }
};

std::optional<DateActivity> select_event(wxWindow* parent, const std::string& title,
                                         const std::vector<DateActivity>& items) {
    auto* dialog = new EventSelectorDialog(parent, title, items);
    Destroyer<EventSelectorDialog> guard{dialog};
    if (dialog->ShowModal() != wxID_OK || !dialog->GetSelectedEvent()) return std::nullopt;
    // The value is copied out before the guard deletes the dialog that holds it.
    return *dialog->GetSelectedEvent();
}

std::optional<EventHistoryItem> choose_history(wxWindow* parent, const std::string& title,
                                               const std::vector<EventHistoryItem>& items) {
    auto* dialog = new EventChoiceDialog(parent, title, items);
    Destroyer<EventChoiceDialog> guard{dialog};
    if (dialog->ShowModal() != wxID_OK) return std::nullopt;
    // A selection that is not set comes back as empty text; show_event_history shows nothing when
    // the history is empty.
    return EventHistoryItem{dialog->GetSelectedEventName().value_or(""), dialog->GetSelectedHistory().value_or("")};
}

void show_history(wxWindow* parent, const std::string& title, const std::string& history) {
    auto* dialog = new HistoryDialog(parent, title, history);
    Destroyer<HistoryDialog> guard{dialog};
    dialog->ShowModal();
}

bool write_clipboard(const std::string& text) {
    if (!wxTheClipboard->Open()) return false;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    const bool written = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    // Closed also when SetData failed; a clipboard left open could not be opened again for the
    // next copy.
    wxTheClipboard->Close();
    return written;
}

}  // namespace

// Builds the state that the five actions work on and fills in the window's real dialogs and
// clipboard. It has to run before any of these methods, since they use announcement_state without
// testing it. The members left empty here, load_tasks and play, fall back to the task store and
// the theme sounds where they are used.
void CalendarFrame::register_announcement_actions() {
    auto state = std::make_shared<AnnouncementState>();
    state->period_tracker = period_tracker;
    state->sources.period_tracker = state->period_tracker;
    state->quotes->reset(current_language);
    state->set_clipboard = write_clipboard;
    state->select_event = select_event;
    state->choose_history = choose_history;
    state->show_history = show_history;
    // Stored before the actions are registered. The actions hold only the window and find the
    // state through it when they run, so a function replaced in the state later takes effect at
    // the next key press.
    announcement_state = state;

    register_action("run_snapshot_narrative", [this] { run_snapshot_narrative(); });
    register_action("speak_current_time", [this] { speak_current_time(); });
    register_action("speak_a_random_quote", [this] { speak_a_random_quote(); });
    register_action("copy_event_details", [this] { copy_event_details(); });
    register_action("show_event_history", [this] { show_event_history(); });
}

namespace {

// Goes through the state's own player when one is set, so that a test can listen without any sound
// being played.
void play(const CalendarFrame::AnnouncementState& state, const std::string& sound) {
    if (state.play) state.play(sound);
    else sounds::play(sound);
}

}  // namespace

// Gives each reason for a missing quote its own sentence. Only a refusal carries a number: with
// status 503 the text ends in "answered with error 503."
std::string quote_missing_text(const quotes::QuoteAnswer& answer, const config::TranslateFn& _) {
    using quotes::Missing;
    switch (answer.missing) {
        case Missing::not_set_up: return _("The quotes could not be fetched: the quote service is not set up.");
        case Missing::unreachable: return _("The quotes could not be fetched: the quote service could not be reached.");
        case Missing::refused:
            return text::format_braces(_("The quotes could not be fetched: the quote service answered with error {status}."),
                                       {{"status", std::to_string(answer.status)}});
        case Missing::unreadable:
            return _("The quotes could not be fetched: the quote service sent an answer that could not be read.");
        case Missing::none:
        // An empty list and an answer that names no reason share the general sentence below.
        case Missing::no_quotes: break;
    }
    return _("No quote is available for this language.");
}

// ---- daily snapshot ---------------------------------------------------------------------------

void CalendarFrame::run_snapshot_narrative() {
    auto& state = *announcement_state;
    play(state, "info.wav");
    // The day off comes from the year still loading: the key is answered now, the snapshot follows.
    if (year_data_worker_running()) nvda::speak(_("Preparing your daily snapshot..."));
    // The worker builds from copies: the window's translation of this moment, the sources and
    // the tracker, never the window itself.
    summaries::Sources sources = state.sources;
    // With the translation set here, the summaries never have to fetch one through config on the
    // worker thread. The copy also keeps the wording in one language if the window's language
    // changes while the snapshot is being built.
    sources._ = _;
    sources.period_tracker = state.period_tracker;
    // The first function runs on a worker and owns its copy of the sources; only the second one
    // touches the window. The liveness token goes along because the window may close before the
    // text is ready.
    threads::run_then_on_window(
        state.workers, liveness_token(), [sources] { return summaries::generate_snapshot_narrative(sources); },
        [this](const std::string& text) { speak_and_reenable_panel(text); });
}

// Takes the finished snapshot text and speaks it; it changes nothing in the window.
void CalendarFrame::speak_and_reenable_panel(const std::string& text_to_speak) { nvda::speak(text_to_speak); }

// ---- time ---------------------------------------------------------------------------------------

void CalendarFrame::speak_current_time() {
    auto& state = *announcement_state;
    const std::string pattern = config::get_active_time_format();
    // The time spoken is that of the configured country, not of the computer's own zone. A country
    // without an entry in the table gives UTC.
    const std::string zone = summaries::country_time_zone(config::current_country_code.get());
    const std::string time_text = summaries::localized_time_text(state.sources.clock.instant(), zone, pattern);
    nvda::speak(text::format_braces(_("The current time is {time}"), {{"time", time_text}}));
    play(state, "tik.wav");
}

// ---- quotes -------------------------------------------------------------------------------------

void CalendarFrame::speak_a_random_quote(bool on_own) {
    // Book and language are copied for the worker: the shared pointer keeps the book alive after
    // the window's state has gone, and current_language may be changed on the GUI thread while the
    // quote is still being fetched.
    auto book = announcement_state->quotes;
    const std::string lang = current_language;
    threads::run_then_on_window(
        announcement_state->workers, liveness_token(), [book, lang] { return book->next_quote(lang); },
        [this, on_own](const quotes::QuoteAnswer& answer) {
            if (answer.text) {
                // A quote the user asked for is spoken as an answer, one that comes by itself as a
                // notice.
                nvda::speak(*answer.text, on_own ? nvda::Kind::notice : nvda::Kind::answer);
                return;
            }
            // The start's own quote stays quiet; the user who asked hears why none came.
            if (on_own) return;
            nvda::speak(quote_missing_text(answer, _));
            play(*announcement_state, "error.wav");
        });
}

void CalendarFrame::reset_quotes_for_language(const std::string& lang_code) {
    // A look-up already under way keeps the language code it was started with; the next one takes
    // the new code.
    current_language = lang_code;
    announcement_state->quotes->reset(lang_code);
}

// ---- event card ---------------------------------------------------------------------------------

void CalendarFrame::copy_event_details() {
    // The translation is fetched anew before any text is made, so the messages and the card are in
    // the language of this moment.
    _ = config::get_translation_func();
    auto& state = *announcement_state;
    const Date date = current_date();
    // A year still loading is said so at once; its load goes on.
    if (!_ensure_year_data_loaded_if_needed_sync(static_cast<int>(date.year()))) {
        nvda::speak(_("Event data for this year is not yet available. Please try again shortly."));
        play(state, "error.wav");
        return;
    }
    const auto events = holidays::check_date_is_holiday(date, current_year_full_events());
    // Read afresh at each use, so a task added since the last card is included.
    const auto tasks = state.load_tasks ? state.load_tasks() : reminders::load_tasks();
    const auto items = date_activities(date, events, tasks, config::get_active_time_format(), _);
    if (items.empty()) {
        nvda::speak(_("There are no events or reminders on this date to share."));
        play(state, "info.wav");
        return;
    }
    std::optional<DateActivity> chosen;
    // A single item is taken without asking; the picker opens only when there is a choice.
    if (items.size() == 1) {
        chosen = items.front();
    } else {
        chosen = state.select_event(this, _("Select Event to Share"), items);
    }
    // Cancelling the picker ends the action with no message and no sound, and leaves the clipboard
    // as it was.
    if (!chosen) return;

    const std::string card = event_card_text(*chosen, date, config::get_active_date_format(), _);
    // A refusal, which comes back as false, is turned into a throw, so that it and an exception
    // from the clipboard code end in the same branch below. An empty text means that the copy
    // succeeded.
    std::string failure = guard::error_of([&] {
        if (!state.set_clipboard(card)) throw std::runtime_error("the clipboard could not be opened");
    });
    if (!failure.empty()) {
        logger()->error("Failed to copy to clipboard: {}", failure);
        nvda::speak(_("Failed to copy event details to the clipboard."));
        play(state, "error.wav");
        return;
    }
    logger()->info("Copied event card to clipboard: {}", card);
    nvda::speak(text::format_braces(_("Event details for '{name}' have been copied to the clipboard."),
                                    {{"name", chosen->name.value_or("N/A")}}));
    play(state, "confirm.wav");
}

// ---- event history ------------------------------------------------------------------------------

void CalendarFrame::show_event_history() {
    _ = config::get_translation_func();
    auto& state = *announcement_state;
    const int year = dates::year_of(current_date());
    // Never waited for: a year not known yet is said so at once, and the date's line follows
    // when its load brings the days.
    const bool known = _ensure_year_data_loaded_if_needed_sync(year);
    // The order of the test matters: the events are looked at only when the year is known. A year
    // that is known but holds no days is treated as not available as well.
    if (!known || current_year_full_events()->empty()) {
        nvda::speak(_("Event data for this year is not yet available. Please try again shortly."));
        play(state, "error.wav");
        // An unknown year is already being loaded, so only the line to follow is arranged. A year
        // that came back empty is loaded again, unless a load is still running, which would
        // otherwise be doubled.
        if (!known)
            _say_line_when_year_comes();
        else if (!year_data_worker_running())
            _load_data_for_current_year_threaded(year, false, [this] { update_display_and_speak(false, true); });
        // Each return from this method first gives the focus back to the panel, so the keyboard
        // user is not left without a place after a message or a closed dialog.
        panel->SetFocus();
        return;
    }
    const auto events = holidays::check_date_is_holiday(current_date(), current_year_full_events());
    // The look-up gives nothing for a date without an event. That is told apart from a date whose
    // events merely have no history, which gets its own message further down.
    if (!events) {
        nvda::speak(_("No event on this date to show history for."));
        play(state, "info.wav");
        panel->SetFocus();
        return;
    }
    // Shared by the single history and the one chosen from several. The dialog is modal, so the
    // second sound comes when it has been closed.
    auto show = [&](const EventHistoryItem& item) {
        play(state, "history.wav");
        const std::string title = text::format_braces(_("History for: {event_name}"), {{"event_name", item.name}});
        state.show_history(this, title, item.history);
        play(state, "button.wav");
    };
    const auto items = event_history_items(events, _);
    if (items.empty()) {
        nvda::speak(_("No history available for any event on this date."));
        play(state, "info.wav");
    } else if (items.size() == 1) {
        show(items.front());
    } else {
        play(state, "button.wav");
        const auto chosen = state.choose_history(this, _("Multiple Histories Found"), items);
        // Nothing is shown when the choice was cancelled, or when the dialog closed with OK but
        // gave no history.
        if (chosen && !chosen->history.empty()) show(*chosen);
    }
    panel->SetFocus();
}

}  // namespace orvane::ui
