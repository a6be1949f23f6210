#pragma once
// The main window: a small text-only frame showing the selected date, the events/status
// line, the active filter and the key hints. Every key press and global hotkey ends in at
// most one of its named operations.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "common/date.h"
#include "common/gui_call.h"
#include "config/config.h"
#include "data/holidays.h"
#include "ui/calendar/calendar_model.h"

class wxPanel;
class wxStaticText;
class wxBoxSizer;
class wxKeyEvent;
class wxCloseEvent;

namespace orvane::notes {
class NoteManager;
}

namespace orvane::period_tracker {
class PeriodTracker;
}

namespace orvane::ui {

using dates::Date;

class CalendarFrame : public wxFrame {
public:
    // Where a year's calendar days come from; called on worker threads.
    using YearSource = std::function<holidays::YearDays(int year, const std::string& country_code, bool force)>;
    // Opens an address in the default browser; false when no browser could be started.
    using BrowserLauncher = std::function<bool(const std::string& url)>;
    // What the calendar reaches outside the window; an empty member takes the program's own
    // (the holiday component, the default browser).
    // A year already held in memory by the source, or nothing; never waits.
    using CachedYear = std::function<std::optional<holidays::YearDays>(int year, const std::string& country_code)>;
    struct Services {
        YearSource year_source;
        BrowserLauncher browser;
        // Without it the holiday cache is asked, unless a year source is given.
        CachedYear cached_year;
    };

    // `before_services`, when given, is called before the window's services start (the first
    // sound or holiday look-up may follow at once).
    CalendarFrame(wxWindow* parent, const std::string& title, Services services = {},
                  const std::function<void()>& before_services = {});
    ~CalendarFrame() override;

    // ---- routing --------------------------------------------------------------------------
    // Runs the operation of that action name; false when the name has none.
    bool run_action(const std::string& name);
    bool has_action(const std::string& name) const;
    // Which action a key press runs, or nullopt when the key is to be skipped. Pure: the
    // routing decision for a list of matched action names in the current mode and view.
    std::optional<std::string> choose_action(const std::vector<std::string>& matched_actions) const;
    void on_key_down(wxKeyEvent& event);
    void on_global_hotkey(wxKeyEvent& event);
    void ApplyHotkeyChanges();

    // ---- hiding, showing, volume, exit --------------------------------------------------------
    void toggle_hide_show_window();
    void _perform_hide_window();
    void _perform_show_window();
    void decrease_volume();
    void increase_volume();
    void quit_application();
    void on_close_app(wxCloseEvent& event);

    // ---- layout and texts -------------------------------------------------------------------------
    void setup_ui();
    std::string get_instructions_text();
    void refresh_ui_text();
    void _initial_display_setup();

    // ---- state shared by the window's operations --------------------------------------------------
    config::TranslateFn _;
    wxPanel* panel = nullptr;
    std::string title;
    std::string current_language;
    bool is_menu_mode = false;
    int active_category_index = 0;
    int active_item_index = 0;
    bool hotkey_service_needs_restart = false;
    bool data_needs_refresh = false;
    std::mutex quote_fetch_lock;
    // The user's period log, made with the window; nothing when it could not be read.
    std::shared_ptr<period_tracker::PeriodTracker> period_tracker;

    // Layout (set by setup_ui).
    wxBoxSizer* main_sizer = nullptr;
    wxPanel* calendar_panel = nullptr;
    wxPanel* menu_panel = nullptr;  // built when the menu is first opened
    wxStaticText* date_display_label = nullptr;
    wxStaticText* date_display_text = nullptr;
    wxStaticText* holiday_info_label = nullptr;
    wxStaticText* holiday_info_text = nullptr;
    wxStaticText* filter_status_label = nullptr;
    wxStaticText* filter_status_text = nullptr;
    wxStaticText* instructions_display = nullptr;
    std::string date_display_label_key, holiday_info_label_key, filter_status_label_key;

    // Attribute name of a control -> its text source (a source text or an operation).
    struct TextSource {
        std::string text;
        std::function<std::string()> op;
    };
    std::vector<std::pair<std::string, TextSource>> controls_to_translate;
    wxWindow* control_by_name(const std::string& name) const;

    std::weak_ptr<char> liveness_token() const { return liveness_.token(); }

    // Operations of features built elsewhere register here under their action names.
    void register_action(const std::string& name, std::function<void()> op);

    // One press, one dialog: while an action runs (its modal dialog open) it does not run again,
    // from a key, a global hotkey or the menu. An action whose request goes on after it returns
    // (a fetch, then its dialog) keeps its hold until the last step ends; any thread may drop it.
    using CommandHold = std::shared_ptr<void>;
    // The hold of the action now running; empty outside an action (GUI thread).
    CommandHold hold_running_action() const { return running_hold_.lock(); }
    // Whether an action's dialog or request is open or under way.
    bool action_under_way(const std::string& name) const;
    struct ActionsUnderWay;

    // ---- calendar views and date navigation (calendar_views.cpp) ------------------------------
    void register_calendar_actions();

    // The selected date, view, filter and held year, and the rules that move the date; the
    // window renders what it holds.
    CalendarModel& model() { return model_; }
    const CalendarModel& model() const { return model_; }
    const Date& current_date() const { return model_.current_date(); }
    const std::string& current_view_mode() const { return model_.current_view_mode(); }
    const CalendarFilters& active_filters() const { return model_.active_filters(); }

    // Date navigation.
    void navigate_prev_day();
    void navigate_next_day();
    void navigate_prev_month();
    void navigate_next_month();
    void navigate_prev_year();
    void navigate_next_year();
    void navigate_to_today();
    void speak_date_details();
    // `resumed`: the move a key began goes on once the years its filtered search needed came;
    // what it said at the key is not said again.
    void _navigate_by_delta(const dates::DateStep& delta, bool resumed = false);
    // After a key moved the date into another year: that year's load, which the key's answer
    // does not wait for.
    void _load_year_behind_the_answer(int year);
    // With `speak_date` false, the date is still said when it is owed (below), before its details.
    void update_display_and_speak(bool speak_date = true, bool speak_details = false);
    // Back from its dialogs, the user hears the date they are on, once: from what follows the
    // dialog when that says the date, else once no dialog is showing and the year's load is done.
    // A key in the window before that forgives it.
    bool date_owed = false;
    void say_owed_date();
    // Counts the keys and hotkeys the window answered: a move left waiting for its years goes
    // on only while no other key came.
    unsigned long long keys_answered = 0;

    // Views.
    void cycle_calendar_view();
    void render_current_view(bool is_initial_render = false);
    void render_daily_view(bool is_initial_render = false);
    // `speak` false: drawn again without a word (days whose year arrived late). A day or month
    // whose year is not known yet reads "Loading...", and the view is drawn again when it comes.
    void render_weekly_view(bool is_initial_render = false, bool speak = true);
    void render_yearly_view(bool is_initial_render = false, bool speak = true);

    std::shared_ptr<const HeldYear> held_year() const { return model_.held_year(); }
    holidays::YearDays current_year_full_events() const { return held_year()->events; }
    std::optional<int> current_year_of_data() const { return held_year()->year; }
    std::set<std::string> all_event_types_for_year() const { return held_year()->event_types; }
    std::optional<int> target_year_for_worker() const;
    // Whether the latest background load still runs.
    bool year_data_worker_running() const;
    // Loads a year's calendar days in the background; `on_finish_callback` runs on the GUI
    // thread once the year is stored, unless a later load replaced this one.
    void _load_data_for_current_year_threaded(int year_to_load, bool force_refresh = false,
                                              std::function<void()> on_finish_callback = nullptr);
    // The end of a background load, on the GUI thread. A failed load stores nothing but
    // still runs the completion, so that the window shows the date it holds.
    void _finalize_year_data_load(const holidays::YearDays& year_events_list, int loaded_year,
                                  const std::function<void()>& on_finish_callback, bool announce_year,
                                  bool load_failed = false);
    // The days of a year as known at this moment, without waiting: the held year, the holiday
    // cache's memory or a year fetched lately; nothing when it must be fetched first.
    std::optional<holidays::YearDays> known_year_days(int year) const;
    // Makes `year_to_load` the held year when its days are known now; GUI thread only. It never
    // waits: a year not known is fetched on a worker (the view is drawn again when it comes)
    // and the answer is false.
    bool _ensure_year_data_loaded_if_needed_sync(int year_to_load);
    // Fetches a year a key needed on a worker, once at a time; when it comes it is kept among
    // the years fetched lately, held when it is the selected date's, and the view redrawn.
    void _await_year(int year);
    // Draws the weekly or yearly view again when it shows `year`, and says its selection when
    // that changed from what was said.
    void _redraw_view_with_year(int year);
    // The selected date's events line is said when the year a key waited for comes, unless the
    // date changed meanwhile.
    void _say_line_when_year_comes();
    void refresh_data();
    void refresh_holiday_data_threaded();
    void _finalize_refresh_and_update_display();

    // Events/status line.
    void _start_holiday_info_worker(const Date& date_to_check, bool announce_holiday_details_only,
                                    const std::string& sound_to_play_after_details = "info.wav");
    // What a look-up of a date's events found; `failed` when its year could not be read.
    struct DateLookup {
        std::optional<holidays::HolidayCheckResult> result;
        bool failed = false;
        bool events_unread = false;  // user_events.json could not be read: its events are left out
        bool events_as_last_read = false;  // ... but the year's days hold those it last read for this date
    };
    void _finalize_holiday_info_update(const DateLookup& lookup, const Date& date_to_check,
                                       bool announce_holiday_details_only, const std::string& sound_to_play,
                                       unsigned long long generation);

    // Filters.
    // The filter line of the status area.
    std::string _get_filter_status_display_string();
    void show_filter_dialog();
    void _apply_filters_and_update_view();

    // Date distance (the model keeps the marked date).
    void calculate_date_distance();

    // Go to a typed date.
    void go_to_date_dialog();
    void show_go_to_date_dialog();

    // Online search of the selected date.
    void search_holiday_online();
    void search_holiday_online_threaded();
    void _open_browser_worker(const std::string& url);

    struct CalendarState;
    static std::shared_ptr<CalendarState> make_calendar_state(Services services);
    std::shared_ptr<CalendarState> calendar_state_;

    // ---- date summaries and announcements (announcements.cpp) ----------------------------------
    void register_announcement_actions();
    // The daily snapshot: plays the start sound and builds the text on a worker of its own,
    // which hands it to speak_and_reenable_panel.
    void run_snapshot_narrative();
    void speak_and_reenable_panel(const std::string& text_to_speak);
    void speak_current_time();
    // Fetches (when needed) and speaks a random quote on a worker of its own.
    // The start's quote is a notice; one the user asks for, an answer.
    void speak_a_random_quote(bool on_own = false);
    void copy_event_details();
    void show_event_history();
    // The language switch calls this on the GUI thread: current_language becomes `lang_code`,
    // the quotes of the earlier language are dropped and the next quote is fetched anew.
    void reset_quotes_for_language(const std::string& lang_code);
    // Sources, quotes, dialogs and workers of the announcements (announce_state.h); only the
    // window holds it, and its end waits (bounded) for the workers.
    struct AnnouncementState;
    std::shared_ptr<AnnouncementState> announcement_state;

    // ---- main menu and launchers (menu.cpp) ------------------------------------------------------
    struct MainMenuItem {
        std::string title;
        std::function<void()> handler;  // empty: the item cannot run
    };
    // The categories in order, each with its items. Looked up by position, never by title:
    // two titles may translate alike.
    std::vector<std::pair<std::string, std::vector<MainMenuItem>>> menu_structure;
    // The translated "All" first, then the titles of menu_structure.
    std::vector<std::string> menu_categories;
    std::vector<MainMenuItem> current_menu_list;
    wxStaticText* category_display_text = nullptr;
    wxStaticText* items_display_text = nullptr;

    void register_menu_actions();
    void _define_menu_structure();
    wxPanel* CreateMenuPanel(wxPanel* parent);
    void ensure_menu_panel();
    void _render_menu();
    void toggle_main_menu();
    void menu_next_item();
    void menu_prev_item();
    void menu_next_category();
    void menu_prev_category();
    void menu_select_item();

    // Launchers (menu_launchers.cpp). Each runs on the GUI thread and returns when its
    // dialog has closed.
    void show_add_task_dialog();
    void show_list_tasks_dialog();
    void show_add_personal_event_dialog();
    void show_manage_personal_events_dialog();
    void show_manage_routines_dialog();
    void show_settings_dialog();
    void show_language_dialog();
    void show_mood_summary_dialog();
    void show_earth_monitor_dialog();
    void show_legal_info_dialog();
    void show_note_entry_dialog();
    void show_diary_view_dialog();
    // The diary store, or null when it could not be made at start.
    std::shared_ptr<notes::NoteManager> note_manager;
    // At construction: the diary store, the credentials cipher and the diary password
    // (diary/diary_launchers.cpp).
    void setup_diary();
    void show_period_prompt();
    void show_period_tracker_dialog();
    void show_horoscope_dialog();
    void show_news_dialog();
    void show_help_dialog();
    void show_country_dialog();
    void onRunUpdater_handler();
    void check_for_updates();
    void onFeedback_handler();
    void send_feedback();
    // This computer's IPv4 address on its route to the internet, or "N/A".
    std::string get_ip() const;
    // For a feature whose part of the program is not in this build: says so and logs it.
    void _say_not_available(const std::string& feature);
    // The horoscope and developer-news commands' sources and workers (ui/horoscope/feed_commands.h).
    struct FeedCommands;
    std::shared_ptr<FeedCommands> feed_commands;
    // The monthly mood check's worker (ui/mood/mood_launchers.cpp).
    struct MoodCheck;
    std::shared_ptr<MoodCheck> mood_check;

private:
    void bind_events();
    void register_core_actions();
    void stop_services();

    CalendarModel model_{dates::today()};
    std::map<std::string, std::function<void()>> actions_;
    std::shared_ptr<ActionsUnderWay> under_way_;
    std::weak_ptr<void> running_hold_;
    gui::Liveness liveness_;
    bool services_stopped_ = false;
};

}  // namespace orvane::ui
