// The spoken text menu of the main window: its table, its panel, and moving through it.
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "common/log.h"
#include "common/text_format.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "ui/core/accessibility.h"
#include "ui/core/calendar_frame.h"
#include "ui/core/wx_text.h"
#include "ui/menu/menu_items.h"

namespace orvane::ui {
namespace {

// What an item runs: an operation of the window by its action name (so that a press already
// under way opens nothing more), or the window's close.
enum class Run { action, close };

// One menu line as plain data. The title is the untranslated text, used as the key for translation
// when the menu is built.
struct ItemSpec {
    const char* title;
    Run run;
    // Null for Run::close, so it may be read only after `run` has been checked: a std::string
    // cannot be made from null.
    const char* action;  // for Run::action
};

struct CategorySpec {
    const char* title;
    std::vector<ItemSpec> items;
};

// Built once, on the first call, and shared from then on. The order here is the order on screen
// and in speech. Each action name must match a registered one exactly, or choosing the item ends
// in the "not available" message.
const std::vector<CategorySpec>& menu_table() {
    static const std::vector<CategorySpec> table = {
        {"File",
         {{"Add Task...", Run::action, "show_add_task_dialog"},
          {"Add Personal Event...", Run::action, "show_add_personal_event_dialog"},
          {"Write Diary Note...", Run::action, "show_note_entry_dialog"},
          {"Log Period...", Run::action, "show_period_prompt"},
          {"Copy/Share Event Card", Run::action, "copy_event_details"},
          {"Exit Orvane", Run::close, nullptr}}},
        {"View",
         {{"Cycle View (Daily/Weekly/Yearly)", Run::action, "cycle_calendar_view"},
          {"View Diary...", Run::action, "show_diary_view_dialog"},
          {"View Period Tracker...", Run::action, "show_period_tracker_dialog"},
          {"View AI Mood Summary...", Run::action, "show_mood_summary_dialog"},
          {"View Event History...", Run::action, "show_event_history"},
          {"Orvane Observatory (NASA)...", Run::action, "show_earth_monitor_dialog"},
          {"Horoscope...", Run::action, "show_horoscope_dialog"}}},
        {"Actions",
         {{"Get Daily Snapshot", Run::action, "run_snapshot_narrative"},
          {"Give Me a Quote", Run::action, "speak_a_random_quote"},
          {"Refresh Data", Run::action, "refresh_holiday_data_threaded"}}},
        {"Manage",
         {{"Manage Tasks...", Run::action, "show_list_tasks_dialog"},
          {"Manage Personal Events...", Run::action, "show_manage_personal_events_dialog"},
          {"Manage Routines...", Run::action, "show_manage_routines_dialog"},
          {"Filter Dates...", Run::action, "show_filter_dialog"}}},
        {"Help",
         {{"View License & Disclaimer...", Run::action, "show_legal_info_dialog"},
          {"Settings...", Run::action, "show_settings_dialog"},
          {"Change Language...", Run::action, "show_language_dialog"},
          {"Change Country...", Run::action, "show_country_dialog"},
          {"Check for Updates...", Run::action, "check_for_updates"},
          {"View Keyboard Shortcuts...", Run::action, "show_help_dialog"},
          {"View Developer News...", Run::action, "show_news_dialog"},
          {"Send Feedback...", Run::action, "send_feedback"}}},
    };
    return table;
}

}  // namespace

// The returned handler holds the frame by reference and must not outlive it; the action name and
// title are copied. The name is looked up when the item is chosen, not when the menu is built, so
// actions may be registered after the menu is defined.
std::function<void()> menu_action_handler(CalendarFrame& frame, const std::string& action,
                                          const std::string& title) {
    return [&frame, action, title] {
        if (!frame.run_action(action)) frame._say_not_available("The menu item '" + title + "'");
    };
}

// Ties action names to the window's methods. The names are plain strings shared with menu_table,
// so renaming one means changing it in both places.
void CalendarFrame::register_menu_actions() {
    // These six open and drive the menu itself and have no line in the table.
    register_action("toggle_main_menu", [this] { toggle_main_menu(); });
    register_action("menu_next_item", [this] { menu_next_item(); });
    register_action("menu_prev_item", [this] { menu_prev_item(); });
    register_action("menu_next_category", [this] { menu_next_category(); });
    register_action("menu_prev_category", [this] { menu_prev_category(); });
    register_action("menu_select_item", [this] { menu_select_item(); });

    // From here on, the names are those that menu items run.
    register_action("show_add_task_dialog", [this] { show_add_task_dialog(); });
    register_action("show_list_tasks_dialog", [this] { show_list_tasks_dialog(); });
    register_action("show_add_personal_event_dialog", [this] { show_add_personal_event_dialog(); });
    register_action("show_manage_personal_events_dialog", [this] { show_manage_personal_events_dialog(); });
    register_action("show_manage_routines_dialog", [this] { show_manage_routines_dialog(); });
    register_action("show_settings_dialog", [this] { show_settings_dialog(); });
    register_action("show_language_dialog", [this] { show_language_dialog(); });
    register_action("show_mood_summary_dialog", [this] { show_mood_summary_dialog(); });
    register_action("show_earth_monitor_dialog", [this] { show_earth_monitor_dialog(); });
    register_action("show_legal_info_dialog", [this] { show_legal_info_dialog(); });
    register_action("show_note_entry_dialog", [this] { show_note_entry_dialog(); });
    register_action("show_diary_view_dialog", [this] { show_diary_view_dialog(); });
    register_action("show_period_prompt", [this] { show_period_prompt(); });
    register_action("show_period_tracker_dialog", [this] { show_period_tracker_dialog(); });
    register_action("show_horoscope_dialog", [this] { show_horoscope_dialog(); });
    register_action("show_news_dialog", [this] { show_news_dialog(); });
    register_action("show_help_dialog", [this] { show_help_dialog(); });
    register_action("show_country_dialog", [this] { show_country_dialog(); });
    register_action("check_for_updates", [this] { check_for_updates(); });
    register_action("send_feedback", [this] { send_feedback(); });
}

// Rebuilds the titles and handlers from the table in the language `_` gives now. Clearing first
// lets it run again without doubling entries. The list on display, `current_menu_list`, holds
// copies and keeps its old texts until the next _render_menu.
void CalendarFrame::_define_menu_structure() {
    const auto& tr = _;
    menu_structure.clear();
    for (const auto& category : menu_table()) {
        std::vector<MainMenuItem> items;
        for (const auto& entry : category.items) {
            MainMenuItem item{tr(entry.title), nullptr};
            switch (entry.run) {
                case Run::close:
                    // Closing goes straight to the window and does not pass through run_action.
                    item.handler = [this] { Close(); };
                    break;
                case Run::action:
                    item.handler = menu_action_handler(*this, entry.action, entry.title);
                    break;
            }
            items.push_back(std::move(item));
        }
        menu_structure.emplace_back(tr(category.title), std::move(items));
    }
    menu_categories.clear();
    // "All" takes index 0, which shifts the real categories by one: "File" is 1 here but 0 in
    // `menu_structure`. _render_menu subtracts that one again.
    menu_categories.push_back(tr("All"));
    for (const auto& [title, items] : menu_structure) menu_categories.push_back(title);
}

// The text menu takes the calendar's place when it is opened; built then, as the start
// would otherwise spend a millisecond or two on texts nobody sees yet.
void CalendarFrame::ensure_menu_panel() {
    // Later calls do nothing, so callers may ask for the panel each time they need it.
    if (menu_panel) return;
    menu_panel = CreateMenuPanel(panel);
    // Created hidden: toggle_main_menu decides when it replaces the calendar.
    menu_panel->Hide();
    main_sizer->Add(menu_panel, 1, wxEXPAND);
}

// Also sets the two text fields that _render_menu writes to, so the panel must exist before
// anything is rendered. Both start blank.
wxPanel* CalendarFrame::CreateMenuPanel(wxPanel* parent) {
    auto* menu = new_layout_panel(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, menu, W(_("Main Menu")));

    category_display_text = new wxStaticText(menu, wxID_ANY, "");
    category_display_text->SetFont(wxFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    items_display_text = new wxStaticText(menu, wxID_ANY, "");
    items_display_text->SetFont(wxFont(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));

    box->Add(category_display_text, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    box->Add(new wxStaticLine(menu, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    // Proportion 1 gives the item text the height left over by the category line and the rule.
    box->Add(items_display_text, 1, wxALL, 10);
    sizer->Add(box, 1, wxEXPAND | wxALL, 10);
    menu->SetSizer(sizer);
    return menu;
}

// Brings the screen, the speech and `current_menu_list` in line with the two active indices. The
// item moves and menu_select_item read that list, so a change of category takes effect for them
// only once this has run.
void CalendarFrame::_render_menu() {
    // An index outside the categories, or a menu not yet defined, leaves everything as it was.
    if (active_category_index < 0 || active_category_index >= static_cast<int>(menu_categories.size())) return;
    const std::string& category = menu_categories[static_cast<size_t>(active_category_index)];
    ensure_menu_panel();
    category_display_text->SetLabelText(W("< " + category + " >"));

    current_menu_list.clear();
    // "All" joins the categories in table order: 6 + 7 + 3 + 4 + 8 gives 28 items.
    if (active_category_index == 0) {
        for (const auto& [title, items] : menu_structure)
            current_menu_list.insert(current_menu_list.end(), items.begin(), items.end());
    } else if (static_cast<size_t>(active_category_index) <= menu_structure.size()) {
        // Index 3, "Actions", reads `menu_structure` entry 2.
        current_menu_list = menu_structure[static_cast<size_t>(active_category_index) - 1].second;
    }

    const int count = static_cast<int>(current_menu_list.size());
    // An item index past the end falls back to the first row: index 5 in a list of 3 becomes 0. An
    // empty list gives -1, which marks and speaks nothing.
    if (active_item_index >= count) active_item_index = count > 0 ? 0 : -1;

    std::string lines;
    for (int i = 0; i < count; ++i) {
        if (i > 0) lines += "\n";
        lines += (i == active_item_index ? "> " : "  ") + current_menu_list[static_cast<size_t>(i)].title;
    }
    // Titles may hold "&" ("View License & Disclaimer..."): shown as written, not as mnemonics.
    items_display_text->SetLabelText(W(lines));

    // Spoken positions count from 1: the first of the three "Actions" items is read as its title,
    // then "Item 1 of 3" in the active language.
    if (count > 0 && active_item_index >= 0) {
        std::string position = text::format_braces(
            _("Item {current} of {total}"),
            {{"current", std::to_string(active_item_index + 1)}, {"total", std::to_string(count)}});
        nvda::speak(current_menu_list[static_cast<size_t>(active_item_index)].title + ", " + position);
    }
    // The new labels may differ in size from the old ones, so the layout is worked out again.
    panel->Layout();
}

// Switches between calendar and menu. Opening always starts at the first item of "All"; the place
// reached last time is not kept.
void CalendarFrame::toggle_main_menu() {
    is_menu_mode = !is_menu_mode;
    if (is_menu_mode) {
        // The panel is null until the menu is first opened, so this has to come before Show.
        ensure_menu_panel();
        calendar_panel->Hide();
        menu_panel->Show();
        active_category_index = 0;
        active_item_index = 0;
        // Where the user is before what is selected.
        nvda::speak(_("Main Menu. Use arrows to navigate. Press Tab to exit menu."));
        _render_menu();
    } else {
        if (menu_panel) menu_panel->Hide();
        calendar_panel->Show();
        nvda::speak(_("Back to Calendar."));
    }
    panel->Layout();
    // The focus goes to the shared parent panel in both directions, not to the part just shown.
    panel->SetFocus();
}

// Wraps from the last item to the first: with 28 items, 27 leads to 0.
void CalendarFrame::menu_next_item() {
    if (current_menu_list.empty()) return;
    const int n = static_cast<int>(current_menu_list.size());
    const int before = active_item_index;
    active_item_index = (active_item_index + 1) % n;
    // In a list of one item the index comes back unchanged, so there is no sound and nothing is
    // spoken again.
    if (active_item_index != before) {
        sounds::play("move.wav");
        _render_menu();
    }
}

void CalendarFrame::menu_prev_item() {
    if (current_menu_list.empty()) return;
    const int n = static_cast<int>(current_menu_list.size());
    const int before = active_item_index;
    // In C++ the remainder of a negative number is negative, hence the added n. From item 0 of 3:
    // -1 % 3 is -1, plus 3 is 2, the last row.
    active_item_index = ((active_item_index - 1) % n + n) % n;
    if (active_item_index != before) {
        sounds::play("move.wav");
        _render_menu();
    }
}

// Counts over `menu_categories`, so "All" is one of the stops and follows the last category.
void CalendarFrame::menu_next_category() {
    const int n = static_cast<int>(menu_categories.size());
    if (n == 0) return;
    const int before = active_category_index;
    active_category_index = (active_category_index + 1) % n;
    if (active_category_index != before) {
        // The old item index belonged to another list, so each category opens on its first item.
        active_item_index = 0;
        sounds::play("move.wav");
        // The category is spoken before rendering, which then speaks the item: the user hears
        // where they are, then what is selected.
        nvda::speak(menu_categories[static_cast<size_t>(active_category_index)]);
        _render_menu();
    }
}

void CalendarFrame::menu_prev_category() {
    const int n = static_cast<int>(menu_categories.size());
    if (n == 0) return;
    const int before = active_category_index;
    // Same wrap as in menu_prev_item: from "All", index 0 of 6, it gives 5, "Help".
    active_category_index = ((active_category_index - 1) % n + n) % n;
    if (active_category_index != before) {
        active_item_index = 0;
        sounds::play("move.wav");
        nvda::speak(menu_categories[static_cast<size_t>(active_category_index)]);
        _render_menu();
    }
}

// Runs the marked item. Before the first rendering the list is empty, and an index of -1 means
// nothing is marked; both cases return without a sound.
void CalendarFrame::menu_select_item() {
    if (current_menu_list.empty() || active_item_index < 0 ||
        active_item_index >= static_cast<int>(current_menu_list.size()))
        return;
    // A copy: the handler may change the menu it was chosen from.
    std::function<void()> handler = current_menu_list[static_cast<size_t>(active_item_index)].handler;
    // Calling an empty std::function would throw, so an item without a handler plays the error
    // sound instead.
    if (!handler) {
        sounds::play("error.wav");
        return;
    }
    // Played first, so the press is acknowledged before the handler starts, however long that
    // runs.
    sounds::play("button.wav");
    handler();
    // "Exit Orvane" may have closed the window.
    if (!IsBeingDeleted()) panel->SetFocus();
}

}  // namespace orvane::ui
