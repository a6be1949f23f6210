// The main menu: its table, what it shows and says, and moving and choosing in it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "log_capture.h"
#include "menu_support.h"
#include "speech_transcript.h"
#include "ui/menu/menu_items.h"

using namespace orvane;
using orvane::testing::LogCapture;
using orvane::testing::MenuFrameTest;
using orvane::testing::SpeechTranscript;

namespace {

using Titles = std::vector<std::string>;

// The expected rows leave out "All", which has no row in menu_structure, so category index c in
// the menu is row c - 1 here. The rows hold 6, 7, 3, 4 and 8 titles, 28 together. Later tests use
// these sizes as plain numbers (28, 27, 8, 6), so a new or removed item changes them as well as
// this table.
const std::vector<std::pair<std::string, Titles>> kExpectedTable = {
    {"File",
     {"Add Task...", "Add Personal Event...", "Write Diary Note...", "Log Period...", "Copy/Share Event Card",
      "Exit Orvane"}},
    {"View",
     {"Cycle View (Daily/Weekly/Yearly)", "View Diary...", "View Period Tracker...", "View AI Mood Summary...",
      "View Event History...", "Orvane Observatory (NASA)...", "Horoscope..."}},
    {"Actions", {"Get Daily Snapshot", "Give Me a Quote", "Refresh Data"}},
    {"Manage", {"Manage Tasks...", "Manage Personal Events...", "Manage Routines...", "Filter Dates..."}},
    {"Help",
     {"View License & Disclaimer...", "Settings...", "Change Language...", "Change Country...",
      "Check for Updates...", "View Keyboard Shortcuts...", "View Developer News...", "Send Feedback..."}},
};

// Only titles are compared; whether an item has a handler is checked separately, because the table
// has no handlers to compare with.
Titles titles_of(const std::vector<ui::CalendarFrame::MainMenuItem>& items) {
    Titles t;
    for (const auto& i : items) t.push_back(i.title);
    return t;
}

// GetLabelText leaves out mnemonic markup, so a title such as "View License & Disclaimer..." is
// compared as it reads on screen.
std::string label(wxStaticText* t) { return t->GetLabelText().utf8_string(); }

}  // namespace

TEST_F(MenuFrameTest, TableHoldsEveryCategoryAndItemInOrder) {
    EXPECT_EQ(frame->menu_categories, (Titles{"All", "File", "View", "Actions", "Manage", "Help"}));
    // This has to stop the test on a mismatch, since the loop below indexes menu_structure up to
    // the expected size.
    ASSERT_EQ(frame->menu_structure.size(), kExpectedTable.size());
    Titles all;
    for (size_t i = 0; i < kExpectedTable.size(); ++i) {
        EXPECT_EQ(frame->menu_structure[i].first, kExpectedTable[i].first);
        EXPECT_EQ(titles_of(frame->menu_structure[i].second), kExpectedTable[i].second) << kExpectedTable[i].first;
        all.insert(all.end(), kExpectedTable[i].second.begin(), kExpectedTable[i].second.end());
        for (const auto& item : frame->menu_structure[i].second) EXPECT_TRUE(item.handler) << item.title;
    }
    // Rendering is what fills current_menu_list. For category 0 it joins the items of all the rows
    // in table order, which is why the expected list is built row by row above.
    go_to(0, 0);
    EXPECT_EQ(titles_of(frame->current_menu_list), all);
    EXPECT_EQ(frame->current_menu_list.size(), 28u);
}

TEST_F(MenuFrameTest, EnteringShowsAllItemsAndSpeaksFirstThenHint) {
    // A transcript holds what is said after it is made, so where it stands among the actions
    // decides which lines a test sees.
    SpeechTranscript speech;
    ASSERT_TRUE(frame->run_action("toggle_main_menu"));
    EXPECT_TRUE(frame->is_menu_mode);
    EXPECT_FALSE(frame->calendar_panel->IsShown());
    EXPECT_TRUE(frame->menu_panel->IsShown());
    // The keys of menu mode need a focus: the window's panel keeps it while the menu and the
    // calendar take turns, so a screen reader hears no focus change.
    EXPECT_TRUE(gtk_widget_get_can_focus(frame->panel->GetHandle()));
    // If either inner panel could take the focus, hiding it on a switch would move the focus and
    // the screen reader would speak.
    EXPECT_FALSE(gtk_widget_get_can_focus(frame->menu_panel->GetHandle()));
    EXPECT_FALSE(gtk_widget_get_can_focus(frame->calendar_panel->GetHandle()));
    EXPECT_EQ(label(frame->category_display_text), "< All >");
    std::string items = label(frame->items_display_text);
    // 28 items are joined by 27 line breaks, with none after the last item.
    EXPECT_EQ(std::count(items.begin(), items.end(), '\n'), 27);
    // Searching backwards from position 0 can match only there, so this tests the start of the
    // text. The current item is marked with "> " and the others are indented by two spaces to line
    // up.
    EXPECT_EQ(items.rfind("> Add Task...\n  Add Personal Event...\n", 0), 0u) << items;
    EXPECT_NE(items.find("\n  View License & Disclaimer...\n"), std::string::npos);
    // The tail is 19 characters long: the line break, two spaces and the 16 characters of the
    // title.
    EXPECT_EQ(items.substr(items.size() - 19), "\n  Send Feedback...");
    EXPECT_EQ(speech.lines(), (Titles{"Main Menu. Use arrows to navigate. Press Tab to exit menu.",
                                      "Add Task..., Item 1 of 28"}));

    // Leaving keeps the position; entering again starts over at the first item.
    frame->run_action("menu_next_category");
    frame->run_action("menu_next_item");
    // A second transcript keeps the speech of the two moves above out of the check on leaving.
    SpeechTranscript back;
    frame->run_action("toggle_main_menu");
    EXPECT_FALSE(frame->is_menu_mode);
    EXPECT_TRUE(frame->calendar_panel->IsShown());
    EXPECT_FALSE(frame->menu_panel->IsShown());
    EXPECT_EQ(back.lines(), (Titles{"Back to Calendar."}));
    EXPECT_EQ(frame->active_category_index, 1);
    EXPECT_EQ(frame->active_item_index, 1);
    // Entering resets both indexes, from category 1 and item 1 back to 0 and 0.
    frame->run_action("toggle_main_menu");
    EXPECT_EQ(frame->active_category_index, 0);
    EXPECT_EQ(frame->active_item_index, 0);
}

TEST_F(MenuFrameTest, ItemsWrapAtBothEnds) {
    frame->run_action("toggle_main_menu");
    SpeechTranscript speech;
    frame->run_action("menu_prev_item");
    // One step back from item 0 lands on the last index, 28 - 1 = 27. The spoken position counts
    // from one, so it is "Item 28 of 28".
    EXPECT_EQ(frame->active_item_index, 27);
    std::string items = label(frame->items_display_text);
    EXPECT_EQ(items.substr(items.size() - 19), "\n> Send Feedback...");
    frame->run_action("menu_next_item");
    EXPECT_EQ(frame->active_item_index, 0);
    frame->run_action("menu_next_item");
    EXPECT_EQ(speech.lines(), (Titles{"Send Feedback..., Item 28 of 28", "Add Task..., Item 1 of 28",
                                      "Add Personal Event..., Item 2 of 28"}));

    // In the Help category the same item is 8 of 8.
    go_to(5, 0);
    // This comes after go_to because rendering speaks the item it lands on, and that line would
    // otherwise be counted here.
    SpeechTranscript help;
    frame->run_action("menu_prev_item");
    EXPECT_EQ(help.lines(), (Titles{"Send Feedback..., Item 8 of 8"}));
}

TEST_F(MenuFrameTest, CategoriesWrapAndStartAtTheirFirstItem) {
    frame->run_action("toggle_main_menu");
    frame->run_action("menu_next_item");
    SpeechTranscript speech;
    // The menu is on item 1 of "All" at this point. The step back wraps from category 0 to 5 and
    // also drops the item index to 0, as an index kept from one category need not exist in
    // another.
    frame->run_action("menu_prev_category");
    EXPECT_EQ(frame->active_category_index, 5);
    EXPECT_EQ(frame->active_item_index, 0);
    EXPECT_EQ(label(frame->category_display_text), "< Help >");
    frame->run_action("menu_next_item");
    frame->run_action("menu_next_category");
    EXPECT_EQ(frame->active_category_index, 0);
    frame->run_action("menu_next_category");
    // A change of category speaks two lines, the category and then its first item, while a change
    // of item speaks one. The three category changes and one item step give the seven lines
    // expected below.
    EXPECT_EQ(speech.lines(),
              (Titles{"Help", "View License & Disclaimer..., Item 1 of 8", "Settings..., Item 2 of 8", "All",
                      "Add Task..., Item 1 of 28", "File", "Add Task..., Item 1 of 6"}));
    EXPECT_EQ(frame->current_menu_list.size(), 6u);
}

TEST_F(MenuFrameTest, EmptyAndSingleItemCategories) {
    // The rows are edited before anything is rendered from them, and go_to then builds the shown
    // list from the edited rows. Row 2 is category 3, and row 3 is category 4.
    frame->menu_structure[2].second.clear();  // "Actions"
    frame->menu_structure[3].second.resize(1);  // "Manage": "Manage Tasks..." alone
    int ran = 0;
    frame->menu_structure[3].second[0].handler = [&] { ++ran; };

    SpeechTranscript speech;
    go_to(3, 0);
    // -1 stands for "no item", so code that uses active_item_index must check it before indexing
    // the list.
    EXPECT_EQ(frame->active_item_index, -1);
    EXPECT_EQ(label(frame->category_display_text), "< Actions >");
    EXPECT_EQ(label(frame->items_display_text), "");
    // With no items there is nothing to wrap to or run: all three actions leave the index at -1
    // and stay silent.
    frame->run_action("menu_next_item");
    frame->run_action("menu_prev_item");
    frame->run_action("menu_select_item");
    EXPECT_EQ(frame->active_item_index, -1);
    EXPECT_TRUE(speech.lines().empty());

    go_to(4, 0);
    SpeechTranscript single;
    // With one item, a step in either direction would end on the same item, so it is not spoken
    // again. Choosing it still works and runs the counter set above.
    frame->run_action("menu_next_item");
    frame->run_action("menu_prev_item");
    EXPECT_TRUE(single.lines().empty());
    frame->run_action("menu_select_item");
    EXPECT_EQ(ran, 1);

    // An index past the end falls back to the first item.
    go_to(1, 40);
    EXPECT_EQ(frame->active_item_index, 0);
}

TEST_F(MenuFrameTest, ChoosingRunsTheItemAndStaysInTheMenu) {
    std::vector<std::string> ran;
    // The Settings item finds its operation by this name when it is chosen, so the recording
    // function runs and no dialog opens.
    frame->register_action("show_settings_dialog", [&] { ran.push_back("settings"); });
    frame->run_action("toggle_main_menu");
    frame->run_action("menu_prev_category");  // Help
    frame->run_action("menu_next_item");       // Settings...
    frame->run_action("menu_select_item");
    EXPECT_EQ(ran, (Titles{"settings"}));
    EXPECT_TRUE(frame->is_menu_mode);
    EXPECT_TRUE(frame->menu_panel->IsShown());
    EXPECT_EQ(frame->active_category_index, 5);
    EXPECT_EQ(frame->active_item_index, 1);

    // An item without a handler runs nothing and says nothing.
    frame->current_menu_list[1].handler = nullptr;
    SpeechTranscript speech;
    frame->run_action("menu_select_item");
    // The count is still the 1 from the first choice.
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_TRUE(speech.lines().empty());
}

TEST_F(MenuFrameTest, KeysInMenuModeReachOnlyMenuActions) {
    std::vector<std::string> ran;
    for (const char* name : {"show_help_dialog", "navigate_next_month", "search_holiday_online"})
        frame->register_action(name, [&ran, n = std::string(name)] { ran.push_back(n); });
    // Hands a key straight to the window's handler. The result is true when the handler skipped
    // the event, leaving the key for others, and false when it kept it.
    auto press = [&](int code) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = code;
        e.SetEventObject(frame);
        frame->on_key_down(e);
        return e.GetSkipped();
    };
    EXPECT_FALSE(press(WXK_TAB));
    EXPECT_TRUE(frame->is_menu_mode);
    EXPECT_FALSE(press(WXK_DOWN));
    EXPECT_EQ(frame->active_item_index, 1);
    EXPECT_FALSE(press(WXK_RIGHT));
    EXPECT_EQ(frame->active_category_index, 1);
    EXPECT_FALSE(press('H'));   // bound only to the shortcut help: nothing runs
    EXPECT_TRUE(press('J'));    // bound to nothing: passed on
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(press(WXK_TAB));
    EXPECT_FALSE(frame->is_menu_mode);
    // The same key that moved through the items now reaches the calendar action, because the mode
    // decides which actions a key may run. The list was empty until here, so it holds this one
    // entry.
    EXPECT_FALSE(press(WXK_DOWN));
    EXPECT_EQ(ran, (Titles{"navigate_next_month"}));
}

TEST_F(MenuFrameTest, TitlesKeepTheLanguageOfTheStartPositionTextFollowsTheNewOne) {
    // A later translation replaces the window's function; the table was built before it.
    frame->_ = [](const std::string& s) { return s == "Item {current} of {total}" ? "Butir {current} dari {total}" : s; };
    frame->run_action("toggle_main_menu");
    go_to(0, 27);
    SpeechTranscript speech;
    // Rendering the same position again speaks it again, which lets the transcript catch the line
    // alone. The title is still the one stored in the table, while the position text goes through
    // the new function with 27 + 1 and 28 filled in.
    go_to(0, 27);
    EXPECT_EQ(frame->current_menu_list.size(), 28u);
    EXPECT_EQ(speech.lines(), (Titles{"Send Feedback..., Butir 28 dari 28"}));
}

TEST_F(MenuFrameTest, AnOperationTheWindowLacksSaysSoAndLogsIt) {
    LogCapture log;
    SpeechTranscript speech;
    // The call returns a function, and the last pair of brackets runs it at once. The user hears a
    // general sentence; the item's title goes to the log.
    ui::menu_action_handler(*frame, "no_such_operation", "Missing Item...")();
    EXPECT_EQ(speech.lines(), (Titles{"This feature is not available yet."}));
    EXPECT_TRUE(log.contains("Missing Item..."));

    // The operation is looked up when chosen, not when the item was made.
    auto later = ui::menu_action_handler(*frame, "registered_later", "Later...");
    int ran = 0;
    frame->register_action("registered_later", [&] { ++ran; });
    later();
    EXPECT_EQ(ran, 1);
}
