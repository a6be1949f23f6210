#pragma once
// The main window: a small text-only frame showing the selected date, the events/status
// line, the active filter and the key hints. Every key press and global hotkey ends in at
// most one of its named operations.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "common/gui_call.h"
#include "config/config.h"

class wxPanel;
class wxStaticText;
class wxBoxSizer;
class wxKeyEvent;
class wxCloseEvent;

namespace orvane::ui {

inline const std::string FILTER_RED_DATE_ALL = "all";
inline const std::string FILTER_RED_DATE_RED_ONLY = "red_only";
inline const std::string FILTER_TYPE_ALL = "all";
inline const std::string FILTER_TYPE_ALL_EVENTS = "all_events";

struct CalendarFilters {
    std::string red_date_status = FILTER_RED_DATE_ALL;
    std::string selected_event_type = FILTER_TYPE_ALL;
};

// A calendar date without time of day.
using Date = std::chrono::year_month_day;
Date today();

class CalendarFrame : public wxFrame {
public:
    CalendarFrame(wxWindow* parent, const std::string& title);
    ~CalendarFrame() override;

    // ---- routing --------------------------------------------------------------------------
    // Runs the operation of that action name; false when the name has none.
    bool run_action(const std::string& name);
    bool has_action(const std::string& name) const;
    // Which action a key press runs, or nullopt when the key is to be skipped. Pure: the
    // routing decision for a list of matched action names in the current mode and view.
    std::optional<std::string> choose_action(const std::vector<std::string>& matched_actions) const;
    static const std::map<std::string, std::set<std::string>>& nav_map();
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
    Date current_date;
    wxPanel* panel = nullptr;
    std::string title;
    std::string current_view_mode = "daily";
    const std::vector<std::string> VIEW_MODES{"daily", "weekly", "yearly"};
    CalendarFilters active_filters;
    std::string current_language;
    bool is_menu_mode = false;
    int active_category_index = 0;
    int active_item_index = 0;
    bool hotkey_service_needs_restart = false;
    bool data_needs_refresh = false;
    std::mutex quote_fetch_lock;

    // Layout (set by setup_ui).
    wxBoxSizer* main_sizer = nullptr;
    wxPanel* calendar_panel = nullptr;
    wxPanel* menu_panel = nullptr;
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

    // ---- calendar views and date navigation (calendar_views.cpp) ------------------------------
    void register_calendar_actions();
    // Loads a year's calendar days in the background; `on_finish` runs on the GUI thread
    // once the year is stored.
    void _load_data_for_current_year_threaded(int year_to_load, bool force_refresh = false,
                                              std::function<void()> on_finish_callback = nullptr);
    // The filter line of the status area.
    std::string _get_filter_status_display_string();

    // ---- date summaries and announcements (announcements.cpp) ----------------------------------
    void register_announcement_actions();

    // ---- main menu and launchers (menu.cpp) ------------------------------------------------------
    void register_menu_actions();
    void _define_menu_structure();
    wxPanel* CreateMenuPanel(wxPanel* parent);

private:
    void bind_events();
    void register_core_actions();
    void stop_services();

    std::map<std::string, std::function<void()>> actions_;
    gui::Liveness liveness_;
    bool services_stopped_ = false;
};

}  // namespace orvane::ui
