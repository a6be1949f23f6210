#include "ui/core/calendar_frame.h"

#include <cmath>
#include <mutex>
#include <set>
#include <utility>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/guard.h"
#include "common/latency_trace.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/unavailable.h"
#include "common/worker.h"
#include "data/holidays.h"
#include "data/period_tracker.h"
#include "platform/notifications.h"
#include "data/reminders.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "feedback/speech_and_sound.h"
#include "keyboard/keypress_wx.h"
#include "platform/desktop_session.h"
#include "routines/actions.h"
#include "routines/routines_service.h"
#include "ui/calendar/calendar_logic.h"
#include "ui/calendar/calendar_state.h"
#include "ui/core/accessibility.h"
#include "ui/core/settings_save.h"
#include "ui/routines/routine_clipboard.h"
#include "ui/core/model_feedback.h"
#include "ui/core/wx_text.h"
#include "ui/mood/mood_summary_dialog.h"
#include "ui/personal_events/personal_event_dialogs.h"
#include "update/updater.h"
#include "update/updater_launch.h"

namespace orvane::ui {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

}  // namespace

// The actions held; a hold can end on a worker (a fetch's result dropped with its window).
struct CalendarFrame::ActionsUnderWay {
    std::mutex m;
    std::set<std::string> names;
};

namespace {

struct ActionHold {
    std::shared_ptr<CalendarFrame::ActionsUnderWay> under_way;
    std::string name;
    ~ActionHold() {
        std::lock_guard lock(under_way->m);
        under_way->names.erase(name);
    }
};

}  // namespace

CalendarFrame::CalendarFrame(wxWindow* parent, const std::string& title_text, Services services,
                             const std::function<void()>& before_services)
    : calendar_state_(make_calendar_state(std::move(services))), under_way_(std::make_shared<ActionsUnderWay>()) {
    hand_out_feedback(feedback::speech_and_sound());
    _ = config::get_translation_func();
    Create(parent, wxID_ANY, W(_(title_text)), wxDefaultPosition, wxSize(480, 380));
    model_.set_year_loader([this](int year) { return _ensure_year_data_loaded_if_needed_sync(year); });
    panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxTAB_TRAVERSAL);
    title = title_text;
    current_language = config::current_language.get();

    period_tracker = period_tracker::make_period_tracker();
    // After the welcome, which is said once the window is built.
    if (period_tracker)
        gui::call_after(liveness_.token(), [tracker = period_tracker] { period_tracker::say_skipped_cycles(*tracker); });
    // Once, after the welcome: a personal events file that cannot be read hides every event.
    gui::call_after(liveness_.token(), [this] {
        threads::run_then_on_window(
            calendar_state_->workers, liveness_.token(), [] { return holidays::user_events_file_state(); },
            [this](holidays::EventsFileState state) {
                if (state != holidays::EventsFileState::reads) nvda::speak_notice(events_file_damaged_notice(_));
            });
    });
    setup_diary();

    register_core_actions();
    register_calendar_actions();
    register_announcement_actions();
    register_menu_actions();
    _define_menu_structure();
    setup_ui();
    bind_events();
    on_return_from_dialogs(this, [this] {
        if (is_menu_mode) return;  // back in the menu, not on a date
        date_owed = true;
        // After the code that showed the dialog, which may say the date itself.
        gui::call_after(liveness_.token(), [this] { say_owed_date(); });
    });
    // A shown window takes its system-wide keys once the welcome is said: the grabs, and the
    // routine key listener's look at the display, would each hold it back by a few ms. A hidden
    // one needs them now, as only a hotkey can show it.
    const bool keys_after_welcome = config::WINDOW_VISIBLE;
    if (!keys_after_welcome) keypress::register_global_hotkeys(this);

    if (before_services) before_services();
    _load_data_for_current_year_threaded(dates::year_of(current_date()), false,
                                         [this] { _initial_display_setup(); });

    holidays::precache_current_year_data_in_background(config::current_country_code, config::current_language);
    reminders::set_period_check_factory(period_tracker::make_notification_check);
    reminders::start_reminder_service();
    ui::install_routine_clipboard(liveness_token());
    routines::start_routine_service();
    if (keys_after_welcome) {
        gui::call_after(liveness_.token(), [this] {
            keypress::register_global_hotkeys(this);
            hotkey_manager::start_hotkey_service();
        });
    } else {
        hotkey_manager::start_hotkey_service();
    }
    updater::Environment update_env;
    update_env.notify = updater::notify_user;
    updater::start_updater_service(std::move(update_env));
    start_automatic_mood_check(*this);

    Centre(wxBOTH);
    if (platform::is_wayland_session()) {
        logger()->warn("This is a Wayland session: global hotkeys, routine hotkeys, window control and typing are "
                       "not available.");
        // After the welcome, once.
        gui::call_after(liveness_.token(), [this] {
            nvda::speak_notice(_("On this Wayland desktop, global hotkeys, routine hotkeys, window control and typing are "
                          "not available."));
        });
    }
    // A hidden window that no hotkey can show would be out of reach for the whole run.
    if (!config::WINDOW_VISIBLE && !keypress::global_hotkey_registered("toggle_hide_show_window")) {
        logger()->warn("No global hotkey can show the window; starting visible instead of hidden.");
        config::WINDOW_VISIBLE = true;
        nvda::speak_notice(_("No global hotkey can show the window, so it starts visible."));
    }
    if (config::WINDOW_VISIBLE) {
        Show(true);
        logger()->info("Application started in visible mode.");
        panel->SetFocus();
        speak_a_random_quote(true);
    } else {
        Hide();
        speak_a_random_quote(true);
        logger()->info("Application started in hidden mode based on config.ini.");
    }
}

CalendarFrame::~CalendarFrame() {
    on_return_from_dialogs(this, {});
    liveness_.end();
    stop_services();
}

void CalendarFrame::register_action(const std::string& name, std::function<void()> op) { actions_[name] = std::move(op); }

bool CalendarFrame::has_action(const std::string& name) const { return actions_.count(name) > 0; }

bool CalendarFrame::run_action(const std::string& name) {
    auto it = actions_.find(name);
    if (it == actions_.end()) {
        // An action of the shortcut table whose feature is not in this build yet.
        if (keypress::DEFAULT_HOTKEYS().find(name)) log_not_yet_available("ui", "The action '" + name + "'");
        return false;
    }
    {
        std::lock_guard lock(under_way_->m);
        if (!under_way_->names.insert(name).second) {
            logger()->info("'{}' is already open or under way; the press opens nothing more.", name);
            // A fetch still out (no dialog of it yet): the second press hears it is coming.
            if (!dialog_showing() && name == "show_horoscope_dialog") nvda::speak(_("Consulting the stars..."));
            else if (!dialog_showing() && name == "show_news_dialog") nvda::speak(_("Checking for news..."));
            return true;
        }
    }
    CommandHold hold(new ActionHold{under_way_, name});
    std::weak_ptr<void> outer = std::exchange(running_hold_, hold);
    guard::call(logger(), guard::Failure::lines("Error in action '" + name + "': ", "Unknown error in action '" + name + "'"),
                it->second);
    running_hold_ = outer;
    return true;
}

bool CalendarFrame::action_under_way(const std::string& name) const {
    std::lock_guard lock(under_way_->m);
    return under_way_->names.count(name) > 0;
}

void CalendarFrame::register_core_actions() {
    register_action("toggle_hide_show_window", [this] { toggle_hide_show_window(); });
    register_action("decrease_volume", [this] { decrease_volume(); });
    register_action("increase_volume", [this] { increase_volume(); });
    register_action("quit_application", [this] { quit_application(); });
}

void CalendarFrame::bind_events() {
    panel->Bind(wxEVT_KEY_DOWN, &CalendarFrame::on_key_down, this);
    Bind(wxEVT_CHAR_HOOK, &CalendarFrame::on_key_down, this);
    Bind(wxEVT_CLOSE_WINDOW, &CalendarFrame::on_close_app, this);
    Bind(keypress::EVT_GLOBAL_HOTKEY, &CalendarFrame::on_global_hotkey, this);
}

// ---- layout ------------------------------------------------------------------------------------

void CalendarFrame::setup_ui() {
    _ = config::get_translation_func();
    main_sizer = new wxBoxSizer(wxVERTICAL);
    // The calendar and the text menu take turns in the window; the keyboard focus stays on the
    // window's panel, so a screen reader hears no focus change when they swap.
    calendar_panel = new_layout_panel(panel);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    date_display_label_key = "Current Date:";
    date_display_label = new wxStaticText(calendar_panel, wxID_ANY, W(_(date_display_label_key)));
    controls_to_translate.push_back({"date_display_label", {date_display_label_key, nullptr}});
    date_display_text = new wxStaticText(calendar_panel, wxID_ANY, "");
    date_display_text->SetFont(wxFont(18, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));

    holiday_info_label_key = "Events / Status:";
    holiday_info_label = new wxStaticText(calendar_panel, wxID_ANY, W(_(holiday_info_label_key)));
    controls_to_translate.push_back({"holiday_info_label", {holiday_info_label_key, nullptr}});
    holiday_info_text =
        new wxStaticText(calendar_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    holiday_info_text->SetFont(wxFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));

    filter_status_label_key = "Active Filter:";
    filter_status_label = new wxStaticText(calendar_panel, wxID_ANY, W(_(filter_status_label_key)));
    controls_to_translate.push_back({"filter_status_label", {filter_status_label_key, nullptr}});
    filter_status_text = new wxStaticText(calendar_panel, wxID_ANY, W(_("None")));
    controls_to_translate.push_back({"filter_status_text", {"", [this] { return _get_filter_status_display_string(); }}});

    instructions_display = new wxStaticText(calendar_panel, wxID_ANY, W(get_instructions_text()));
    controls_to_translate.push_back({"instructions_display", {"", [this] { return get_instructions_text(); }}});

    sizer->Add(date_display_label, 0, wxALL | wxEXPAND, 5);
    sizer->Add(date_display_text, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    sizer->Add(holiday_info_label, 0, wxALL | wxEXPAND, 5);
    sizer->Add(holiday_info_text, 0, wxALL | wxEXPAND, 5);
    sizer->Add(filter_status_label, 0, wxALL | wxEXPAND, 5);
    sizer->Add(filter_status_text, 0, wxALL | wxEXPAND, 5);
    sizer->Add(instructions_display, 0, wxALL | wxEXPAND, 10);
    calendar_panel->SetSizer(sizer);

    main_sizer->Add(calendar_panel, 1, wxEXPAND);
    panel->SetSizer(main_sizer);
    stand_for_window(panel);
    describe_by_its_texts(panel);
    panel->Layout();
}

std::string CalendarFrame::get_instructions_text() {
    _ = config::get_translation_func();
    return _("L:Lang|C:Country|S:Settings|D:Today|F:Filter|I:History|R:Refresh|T:Time|B:Feedback|U:Update|H:Help|"
             "Q:Quit|Arrows:Nav|Space:Info|Enter:Search") +
           "\n" + _("N:New Note|Shift+N:Diary") + "\n" + _("A:Add Task|Shift+A:List Tasks");
}

wxWindow* CalendarFrame::control_by_name(const std::string& name) const {
    const std::map<std::string, wxWindow*> controls = {
        {"date_display_label", date_display_label}, {"date_display_text", date_display_text},
        {"holiday_info_label", holiday_info_label}, {"holiday_info_text", holiday_info_text},
        {"filter_status_label", filter_status_label}, {"filter_status_text", filter_status_text},
        {"instructions_display", instructions_display}};
    auto it = controls.find(name);
    return it == controls.end() ? nullptr : it->second;
}

void CalendarFrame::refresh_ui_text() {
    _ = config::get_translation_func();
    SetTitle(W(_(title)));
    for (const auto& [name, source] : controls_to_translate) {
        wxWindow* control = control_by_name(name);
        if (!control || control->IsBeingDeleted()) continue;
        control->SetLabel(shown_as_is(source.op ? source.op() : _(source.text)));
    }
    // Names and types of the calendar days follow the language and the country.
    _load_data_for_current_year_threaded(dates::year_of(current_date()), true,
                                         [this] { update_display_and_speak(false, true); });
    panel->Layout();
    panel->Refresh();
    panel->SetFocus();
}

void CalendarFrame::_initial_display_setup() {
    _ = config::get_translation_func();
    // A view chosen before the first load ended draws its own lines when the days come.
    if (current_view_mode() != "daily") return;
    date_display_text->SetLabelText(W(cal::format_date(current_date(), config::DATE_FORMAT_STRING())));
    calendar_panel->Layout();
    _start_holiday_info_worker(current_date(), false, "");
    panel->SetFocus();
}

// ---- routing -----------------------------------------------------------------------------------

std::optional<std::string> CalendarFrame::choose_action(const std::vector<std::string>& matched) const {
    if (matched.empty()) return std::nullopt;
    if (is_menu_mode) {
        for (const auto& n : matched)
            if (keypress::answers_in_menu_mode(n)) return n;
        return std::string();  // consumed, nothing runs
    }
    const auto& nav = model_.navigation_actions();
    std::optional<std::string> nav_action, general_action;
    for (const auto& n : matched) {
        if (nav.count(n)) {
            if (!nav_action) nav_action = n;
        } else if (!general_action && keypress::answers_outside_menu_mode(n)) {
            general_action = n;
        }
    }
    if (nav_action) return nav_action;
    return general_action;
}

void CalendarFrame::on_key_down(wxKeyEvent& event) {
    date_owed = false;
    ++keys_answered;
    if (latency::enabled()) latency::mark("key", std::to_string(event.GetKeyCode()));
    auto matched = keypress::get_action_for_key_event(this, event.GetKeyCode(), event.GetModifiers());
    auto action = choose_action(matched);
    if (!action) {
        event.Skip();
        return;
    }
    if (!action->empty()) run_action(*action);
}

void CalendarFrame::on_global_hotkey(wxKeyEvent& event) {
    int id = event.GetId();
    auto action = keypress::get_action_for_global_hotkey_id(id);
    if (!action) {
        logger()->warn("Received an unregistered global hotkey event with ID: {}", id);
        return;
    }
    logger()->info("Global hotkey triggered. ID: {}, Action: {}", id, *action);
    ++keys_answered;
    if (*action != "toggle_hide_show_window") _perform_show_window();
    if (!has_action(*action)) {
        logger()->warn("Global hotkey action '{}' has no handler method in CalendarFrame.", *action);
        return;
    }
    std::string name = *action;
    gui::call_after(liveness_.token(), [this, name] { run_action(name); });
}

void CalendarFrame::ApplyHotkeyChanges() {
    nvda::speak(_("Applying hotkey changes..."));
    keypress::restart_hotkey_service(this);
}

// ---- hiding, showing, volume -----------------------------------------------------------------------

void CalendarFrame::toggle_hide_show_window() {
    if (IsShown()) _perform_hide_window();
    else _perform_show_window();
}

namespace {
// The dialog still open, as the user hears it: its title and where its focus is.
std::string dialog_heard(const OpenDialog& dialog, const config::TranslateFn& _) {
    if (dialog.focused.empty())
        return text::format_braces(_("The dialog {dialog} is open."), {{"dialog", dialog.title.utf8_string()}});
    return text::format_braces(_("The dialog {dialog} is open, focus on {control}."),
                               {{"dialog", dialog.title.utf8_string()}, {"control", dialog.focused.utf8_string()}});
}

// A window shown or hidden all the same when its visibility cannot be stored: what stays is how
// it starts, as stored before.
std::string start_kept(const config::TranslateFn& _) {
    return config::WINDOW_VISIBLE.get() ? _("The window will start shown next time.")
                                        : _("The window will start hidden next time.");
}
}  // namespace

void CalendarFrame::_perform_hide_window() {
    if (!IsShown()) return;
    // A dialog left open would go on taking the keys while the user hears the window is gone.
    if (const auto dialog = bring_open_dialog_forward()) {
        logger()->info("Window not hidden: a dialog is open.");
        nvda::speak(text::format_braces(_("Window not hidden. {dialog} Close it first."),
                                        {{"dialog", dialog_heard(*dialog, _)}}));
        return;
    }
    Hide();
    logger()->info("Window hidden.");
    sounds::play("hide.wav");
    nvda::speak(_("Window hidden."));
    save_settings([] { config::WINDOW_VISIBLE = false; }, _, {}, start_kept(_));
}

void CalendarFrame::_perform_show_window() {
    if (IsShown()) return;
    Show();
    Raise();
    Iconize(false);
    SetFocus();
    logger()->info("Window shown.");
    sounds::play("show.wav");
    // A dialog opened while the window was hidden keeps the keys: it comes to the front, told.
    if (const auto dialog = bring_open_dialog_forward()) {
        nvda::speak(text::format_braces(_("Window shown. {dialog}"), {{"dialog", dialog_heard(*dialog, _)}}));
    } else {
        nvda::speak(_("Window shown."));
        panel->SetFocus();
    }
    save_settings([] { config::WINDOW_VISIBLE = true; }, _, {}, start_kept(_));
}

namespace {
// The stored volume keeps its binary steps (0.7999999999999999); what is said is the
// nearest whole percent, so six steps up from 0.5 say 60, 70, 80, 90, 100.
std::string percent_text(double volume) { return std::to_string(static_cast<long>(std::lround(volume * 100.0))); }

// Inside a change of settings, where the volume is the file's as it is now.
double step_volume(double step) {
    config::default_sound_volume = config::sound_volume_in_range(config::get_sound_volume() + step);
    return config::default_sound_volume;
}
}  // namespace

void CalendarFrame::increase_volume() {
    _ = config::get_translation_func();
    // A step from the value the file holds now (another copy may have set it); a volume read from
    // the file may lie outside the range: what is said is what is stored.
    double volume = 0;
    if (!save_settings([&volume] { volume = step_volume(0.1); }, _)) return;
    nvda::speak(text::format_braces(_("Volume increased to {percent}%"), {{"percent", percent_text(volume)}}));
    sounds::play("button.wav");
}

void CalendarFrame::decrease_volume() {
    _ = config::get_translation_func();
    double volume = 0;
    if (!save_settings([&volume] { volume = step_volume(-0.1); }, _)) return;
    nvda::speak(text::format_braces(_("Volume decreased to {percent}%"), {{"percent", percent_text(volume)}}));
    sounds::play("button.wav");
}

// ---- exit --------------------------------------------------------------------------------------------

void CalendarFrame::quit_application() { Close(false); }

void CalendarFrame::on_close_app(wxCloseEvent& event) {
    _ = config::get_translation_func();
    // A close that cannot be refused (the session ends, a stop signal) asks nothing.
    if (config::CONFIRM_ON_EXIT && event.CanVeto()) {
        sounds::play("confirm.wav");
        wxMessageDialog dlg(this, W(_("Are you sure you want to exit?")), W(_("Confirm Exit")),
                            wxYES_NO | wxICON_QUESTION);
        int answer = dlg.ShowModal();
        if (answer != wxID_YES) {
            if (event.CanVeto()) event.Veto();
            return;
        }
    }
    keypress::unregister_global_hotkeys(this);
    stop_services();
    liveness_.end();
    Destroy();
}

void CalendarFrame::stop_services() {
    if (services_stopped_) return;
    services_stopped_ = true;
    // Notifications belong to the window that is closing; their actions would outlive it.
    reminders::close_notifications();
    platform::close_notices();
    reminders::stop_reminder_service();
    routines::stop_routine_service();
    hotkey_manager::stop_hotkey_service();
    updater::stop_updater_service();
    updater_launch::shutdown();
}

}  // namespace orvane::ui
