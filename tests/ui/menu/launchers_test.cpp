// Every menu item reaches its dialog, its operation or the sentence that it is not there yet;
// the legal notice, the shortcut help and the country choice as the user meets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <wx/choicdlg.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include "common/installation.h"
#include "log_capture.h"
#include "menu_support.h"
#include "speech_transcript.h"
#include "ui/about/legal_info_dialog.h"
#include "ui/core/accessibility.h"
#include "ui/menu/help_dialog.h"
#include "update/updater_launch.h"

using namespace orvane;
using orvane::testing::LogCapture;
using orvane::testing::MenuFrameTest;
using orvane::testing::ModalResponder;
using orvane::testing::SpeechTranscript;
namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;
const std::string kNotYet = "This feature is not available yet.";

// refreshed: a dialog after which the window re-translates itself and says the day's line again.
enum class Expect { dialog, refreshed, says, reaches };
// One menu item and what choosing it must lead to; kind decides how what is read. said is checked
// only for Expect::dialog, and exactly, so leaving it empty demands that the dialog opens in
// silence.
struct ItemCase {
    std::string title;
    Expect kind;
    std::string what;  // dialog title, spoken text, or action name
    Texts said = {};   // what a dialog says as it opens
};

}  // namespace

// Walks the whole menu by position, chooses each item as the user would, and checks its outcome by
// kind. After each item the menu must still be open on the same row.
TEST_F(MenuFrameTest, EveryItemReachesItsDialogItsOperationOrTheHonestSentence) {
    // Operations that other parts of the window provide: reaching them is the menu's job.
    std::vector<std::string> reached;
    // Recorders registered under these names take the place of the real operations, so that no
    // filter or data refresh runs here. Each keeps its own copy of the name in n, and all write to
    // reached, which the loop clears for every item.
    for (const char* name : {"copy_event_details", "cycle_calendar_view", "show_event_history",
                             "run_snapshot_narrative", "speak_a_random_quote", "refresh_holiday_data_threaded",
                             "show_filter_dialog"})
        frame->register_action(name, [&reached, n = std::string(name)] { reached.push_back(n); });
    // No updater beside this test program.
    orvane::testing::TempDir program;
    // An empty folder as the program's own makes the update check report missing components. The
    // override is not tied to the window, so it is undone at the end for the tests that follow.
    paths::override_program_dir(program.path);

    // The order is the menu's own: entry i is compared with row i, so a new menu item has to be
    // added here at the same place.
    const std::vector<ItemCase> cases = {
        {"Add Task...", Expect::dialog, "Add New Task"},
        {"Add Personal Event...", Expect::dialog, "Add Personal Event"},
        {"Write Diary Note...", Expect::dialog, "Write New Note"},
        {"Log Period...", Expect::dialog, "Log Period"},
        {"Copy/Share Event Card", Expect::reaches, "copy_event_details"},
        {"Exit Orvane", Expect::dialog, "Confirm Exit"},
        {"Cycle View (Daily/Weekly/Yearly)", Expect::reaches, "cycle_calendar_view"},
        {"View Diary...", Expect::dialog, "Meow's Diary"},
        {"View Period Tracker...", Expect::dialog, "Holistic Cycle Analysis",
         {"Cycle History (Navigate with Arrows, press Tab to switch to Predictions)",
          "Refresh Analysis: Alt+R, Close: Alt+C."}},
        {"View AI Mood Summary...", Expect::dialog, "Your Mood Journey",
         {"As you use Orvane to log your moods, automated summaries will appear here at the start of each new month."}},
        {"View Event History...", Expect::reaches, "show_event_history"},
        {"Orvane Observatory (NASA)...", Expect::dialog, "Orvane Observatory"},
        {"Horoscope...", Expect::dialog, "Select Your Zodiac Sign"},
        {"Get Daily Snapshot", Expect::reaches, "run_snapshot_narrative"},
        {"Give Me a Quote", Expect::reaches, "speak_a_random_quote"},
        {"Refresh Data", Expect::reaches, "refresh_holiday_data_threaded"},
        {"Manage Tasks...", Expect::dialog, "Manage Reminder Tasks"},
        {"Manage Personal Events...", Expect::dialog, "Manage Personal Events"},
        {"Manage Routines...", Expect::dialog, "Manage Routines"},
        {"Filter Dates...", Expect::reaches, "show_filter_dialog"},
        {"View License & Disclaimer...", Expect::dialog, "Legal Information"},
        {"Settings...", Expect::refreshed, "Settings"},
        {"Change Language...", Expect::dialog, "Language Manager", {"The language pack service is not configured."}},
        {"Change Country...", Expect::dialog, "Country Selection"},
        {"Check for Updates...", Expect::says, "Updater components are missing. The application might be corrupted."},
        {"View Keyboard Shortcuts...", Expect::dialog, "Help - Keyboard Shortcuts"},
        {"View Developer News...", Expect::says, "The developer news service is not configured."},
        {"Send Feedback...", Expect::dialog, "Submit Feedback"},
    };
    // Without this setting the exit item might not ask, and the test relies on the question to
    // decline it.
    config::CONFIRM_ON_EXIT = true;
    frame->run_action("toggle_main_menu");
    // Fatal on failure, because the loop uses the same index for both lists.
    ASSERT_EQ(frame->current_menu_list.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const ItemCase& c = cases[i];
        go_to(0, static_cast<int>(i));
        ASSERT_EQ(frame->current_menu_list[i].title, c.title);
        ModalResponder user;
        // The title is already recorded when the answer is asked for, so back() is the dialog now
        // opening. The exit question is a yes/no box and gets No; anything else is cancelled.
        user.answer = [&user](wxDialog*) { return user.titles.back() == "Confirm Exit" ? wxID_NO : wxID_CANCEL; };
        reached.clear();
        SpeechTranscript speech;
        frame->run_action("menu_select_item");
        // The update check can still be at work when the action returns. The order matters: first
        // wait, for at most five seconds, until it is done, then run the queued events so that its
        // result is spoken before the checks below.
        updater_launch::wait_until_idle(std::chrono::seconds(5));
        orvane::testing::pump_events();
        switch (c.kind) {
            case Expect::dialog:
                EXPECT_EQ(user.titles, Texts{c.what}) << c.title;
                EXPECT_EQ(speech.lines(), c.said) << c.title;
                break;
            case Expect::says:
                EXPECT_EQ(speech.lines(), Texts{c.what}) << c.title;
                EXPECT_TRUE(user.titles.empty()) << c.title;
                break;
            case Expect::refreshed:
                EXPECT_EQ(user.titles, Texts{c.what}) << c.title;
                // The day's line comes some time after the settings dialog has closed, so events
                // are run until something is said. The comparison then asks for exactly that one
                // line.
                orvane::testing::pump_until([&speech] { return !speech.lines().empty(); });
                EXPECT_EQ(speech.lines(), Texts{"Nothing special on this date."}) << c.title;
                break;
            case Expect::reaches:
                EXPECT_EQ(reached, Texts{c.what}) << c.title;
                break;
        }
        // Neither a dialog nor an operation may close the menu or move the selection.
        EXPECT_TRUE(frame->is_menu_mode) << c.title;
        EXPECT_EQ(frame->active_item_index, static_cast<int>(i)) << c.title;
    }
    EXPECT_FALSE(frame->IsBeingDeleted());  // the exit was declined
    paths::override_program_dir({});
}

// Runs the operations by action name, as a shortcut does, and expects the same dialogs and
// sentence that the menu items give. One transcript covers all three actions, so it also shows
// that the two dialogs open silently.
TEST_F(MenuFrameTest, ShortcutActionsAndMenuItemsShareTheirOperations) {
    orvane::testing::TempDir program;
    paths::override_program_dir(program.path);
    SpeechTranscript speech;
    frame->run_action("check_for_updates");
    updater_launch::wait_until_idle(std::chrono::seconds(5));
    orvane::testing::pump_events();
    ModalResponder user;
    frame->run_action("send_feedback");
    frame->run_action("show_add_task_dialog");
    EXPECT_EQ(speech.lines(), (Texts{"Updater components are missing. The application might be corrupted."}));
    EXPECT_EQ(user.titles, (Texts{"Submit Feedback", "Add New Task"}));
    paths::override_program_dir({});
}

TEST_F(MenuFrameTest, PersonalEventEditorSavedRefreshesCancelledDoesNothing) {
    std::vector<std::string> reloads;
    // Counts the reloads in place of fetching any data.
    frame->register_action("refresh_holiday_data_threaded", [&] { reloads.push_back("reload"); });
    // Cancel has to come first: reloads is shared by both passes, so it must be empty after the
    // first and hold exactly one entry after the second.
    for (int result : {wxID_CANCEL, wxID_OK}) {
        ModalResponder user;
        // No field is filled in; the result code alone stands for a saved or a cancelled editor.
        user.answer = [result](wxDialog*) { return result; };
        SpeechTranscript speech;
        frame->run_action("show_add_personal_event_dialog");
        EXPECT_EQ(user.titles, Texts{"Add Personal Event"});
        if (result == wxID_OK) {
            EXPECT_EQ(speech.lines(), Texts{"Personal event saved. Refreshing data..."});
            EXPECT_EQ(reloads.size(), 1u);
        } else {
            EXPECT_TRUE(speech.lines().empty());
            EXPECT_TRUE(reloads.empty());
        }
    }
}

TEST_F(MenuFrameTest, PersonalEventManagerRefreshesOnlyAfterAChange) {
    std::vector<std::string> reloads;
    frame->register_action("refresh_holiday_data_threaded", [&] { reloads.push_back("reload"); });
    // The unchanged pass comes first because reloads adds up over both: 0 entries after it, then
    // 1.
    for (bool changed : {false, true}) {
        frame->data_needs_refresh = true;  // left from an earlier opening: cleared before this one
        ModalResponder user;
        // The first check runs as the manager opens, so the flag must be cleared before the dialog
        // is shown, not after it closes. The answer is Cancel in both passes, so only the flag can
        // cause the refresh.
        user.answer = [&](wxDialog*) {
            EXPECT_FALSE(frame->data_needs_refresh);
            if (changed) frame->data_needs_refresh = true;  // as the dialog does after an edit
            return static_cast<int>(wxID_CANCEL);
        };
        SpeechTranscript speech;
        frame->run_action("show_manage_personal_events_dialog");
        EXPECT_EQ(user.titles, Texts{"Manage Personal Events"});
        EXPECT_EQ(speech.lines(), changed ? Texts{"Personal event list changed. Refreshing calendar data."} : Texts{});
        EXPECT_EQ(reloads.size(), changed ? 1u : 0u);
    }
}

TEST_F(MenuFrameTest, RoutineManagerReRegistersTheRoutineHotkeysOnlyAfterAChange) {
    // Written to the log when the hotkey service is started and finds no routine with a global
    // hotkey, as here. It serves as the sign that a restart took place.
    const std::string restarted = "No global hotkeys found in routines. Service not started.";
    for (bool changed : {false, true}) {
        frame->hotkey_service_needs_restart = true;  // left from an earlier opening: cleared before this one
        ModalResponder user;
        // Works as in the personal event manager: the old flag must be gone on opening, and Cancel
        // in both passes leaves the flag as the only cause of a restart.
        user.answer = [&](wxDialog*) {
            EXPECT_FALSE(frame->hotkey_service_needs_restart);
            if (changed) frame->hotkey_service_needs_restart = true;  // as the manager does after a change
            return static_cast<int>(wxID_CANCEL);
        };
        // Made anew in each pass, so the count below belongs to that pass alone.
        LogCapture log;
        SpeechTranscript speech;
        frame->run_action("show_manage_routines_dialog");
        EXPECT_EQ(user.titles, Texts{"Manage Routines"});
        EXPECT_EQ(speech.lines(), changed ? Texts{"Applying routine changes..."} : Texts{});
        EXPECT_EQ(log.count(restarted), changed ? 1u : 0u);
    }
}

TEST_F(MenuFrameTest, LegalCommandOpensTheLicenceAndDisclaimerFromBesideTheProgram) {
    ModalResponder user;
    std::vector<std::string> first_rows;
    // Reads the first line of each tab while the dialog exists. A list with no rows gives an empty
    // string, so a text that was not found fails the comparison below instead of reading a row
    // that is not there.
    user.answer = [&](wxDialog* d) {
        auto* legal = dynamic_cast<ui::LegalInfoDialog*>(d);
        if (!legal) return static_cast<int>(wxID_CANCEL);
        for (size_t page = 0; page < legal->notebook->GetPageCount(); ++page)
            if (auto* list = dynamic_cast<wxListBox*>(legal->notebook->GetPage(page)->GetChildren().front()))
                first_rows.push_back(list->GetCount() ? list->GetString(0).utf8_string() : "");
        return static_cast<int>(wxID_OK);
    };
    frame->run_action("show_legal_info_dialog");
    ASSERT_EQ(user.titles, Texts{"Legal Information"});
    // Order counts: the licence is the first tab and the disclaimer the second.
    EXPECT_EQ(first_rows, (Texts{"Orvane Licence Agreement", "Orvane Disclaimer"}));
}

// ---- shortcut help ------------------------------------------------------------------------------

namespace {

// Reads the rows back in the order shown: column 0 is the description, column 1 the keys. The
// tests can then compare what is on screen with plain HelpRow values.
std::vector<ui::HelpRow> rows_of(wxDataViewListCtrl* list) {
    std::vector<ui::HelpRow> rows;
    for (int r = 0; r < list->GetItemCount(); ++r)
        rows.push_back({list->GetTextValue(r, 0).utf8_string(), list->GetTextValue(r, 1).utf8_string()});
    return rows;
}

// Shortens the tables below. nullopt for the description or the scope stands for an entry that
// lacks it, which is not the same as an empty text.
keypress::HotkeyBinding binding(std::optional<std::string> description, std::string key,
                                std::vector<std::string> modifiers, std::optional<std::string> scope) {
    return {std::move(description), std::move(key), std::move(modifiers), std::move(scope)};
}

}  // namespace

TEST_F(MenuFrameTest, HelpListsTheDefaultTableInTwoTabs) {
    // Made directly and not through the action, so its lists and key handler can be used without a
    // modal loop. As a wxWidgets top-level window it is released with Destroy() at the end, not
    // with delete.
    ui::HelpDialog* dlg = new ui::HelpDialog(frame, keypress::DEFAULT_HOTKEYS(), config::get_translation_func());
    EXPECT_EQ(dlg->GetTitle(), "Help - Keyboard Shortcuts");
    ASSERT_EQ(dlg->notebook->GetPageCount(), 2u);
    EXPECT_EQ(dlg->notebook->GetPageText(0), "Local Hotkeys");
    EXPECT_EQ(dlg->notebook->GetPageText(1), "Global Hotkeys");

    auto local = rows_of(dlg->local_list);
    // Fatal on failure, since front() and back() need rows. The number follows the default table
    // and changes when a local shortcut is added or removed.
    ASSERT_EQ(local.size(), 47u);
    EXPECT_EQ(local.front(), (ui::HelpRow{"Action: Check for Updates", "U"}));
    EXPECT_EQ(local.back(), (ui::HelpRow{"Menu: Select/Activate Item", "RETURN"}));
    EXPECT_NE(std::find(local.begin(), local.end(), ui::HelpRow{"Action: Run Daily Snapshot", "W"}), local.end());
    auto speak_date = std::find_if(local.begin(), local.end(),
                                   [](const ui::HelpRow& r) { return r.action_text == "Action: Speak Date Details"; });
    auto speak_quote = std::find_if(local.begin(), local.end(),
                                    [](const ui::HelpRow& r) { return r.action_text == "Action: Speak a Quote"; });
    // Compares positions in the list. The texts first differ after "Speak ", where "D" has a lower
    // character code than "a", so "Speak Date Details" stands before "Speak a Quote".
    EXPECT_LT(speak_date, speak_quote);  // upper case sorts first

    EXPECT_EQ(rows_of(dlg->global_list),
              (std::vector<ui::HelpRow>{{"Global: Run Daily Snapshot", "CTRL+SHIFT+WIN+D"},
                                        {"Global: Show/Hide Main Window", "CTRL+SHIFT+WIN+H"}}));
    // A screen reader hears which list it is in.
    EXPECT_EQ(ui::get_accessible_name(dlg->local_list), "Local Hotkeys (In-App Only)");
    EXPECT_EQ(ui::get_accessible_name(dlg->global_list), "Global Hotkeys (System-Wide)");
    EXPECT_EQ(ui::get_accessible_name(dlg->notebook), "Help - Keyboard Shortcuts");

    // Tab is the toolkit's; Ctrl+Tab and Ctrl+PageDown turn the page (both ways, wrapping) and
    // put the keyboard in its list.
    wxKeyEvent tab(wxEVT_CHAR_HOOK);
    // The key handler is called directly with events built by hand, so the checks do not depend on
    // which window has the keyboard. A skipped event goes on to the toolkit; one not skipped was
    // used up by the dialog.
    tab.m_keyCode = WXK_TAB;
    dlg->on_char_hook(tab);
    EXPECT_TRUE(tab.GetSkipped());
    // Shown without a modal loop. The check after Escape that the dialog is hidden means something
    // only if it was visible before.
    dlg->Show();
    // A key press and the page expected after it. Each turn starts from the page the previous one
    // left.
    struct Turn {
        int key;
        bool control, shift;
        int page;
    };
    // From page 0: Ctrl+Tab goes to 1 and again wraps to 0; Ctrl+Shift+Tab wraps back to 1;
    // Ctrl+PageDown wraps to 0; Ctrl+PageUp wraps back to 1. PageDown without Ctrl leaves the page
    // at 1.
    for (const Turn& t : {Turn{WXK_TAB, true, false, 1}, Turn{WXK_TAB, true, false, 0},
                          Turn{WXK_TAB, true, true, 1}, Turn{WXK_PAGEDOWN, true, false, 0},
                          Turn{WXK_PAGEUP, true, false, 1}, Turn{WXK_PAGEDOWN, false, false, 1}}) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = t.key;
        key.m_controlDown = t.control;
        key.m_shiftDown = t.shift;
        dlg->on_char_hook(key);
        EXPECT_EQ(dlg->notebook->GetSelection(), t.page) << t.key << " " << t.control << t.shift;
        // In these turns the presses with Ctrl are used up, while PageDown alone is passed on so
        // that the list can scroll with it.
        EXPECT_EQ(key.GetSkipped(), !t.control);
    }
    // Escape closes whatever modifiers are held.
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.m_shiftDown = true;
    dlg->on_char_hook(esc);
    EXPECT_FALSE(esc.GetSkipped());
    // With no modal loop to end, closing must still set the return code and hide the window.
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dlg->IsShown());
    dlg->Destroy();
}

TEST(HelpRows, ScopesDescriptionsAndOrder) {
    // Each entry is a case of its own: two bindings for one action, a missing description, a
    // missing scope, a scope in another case, no bindings, one action in both scopes, modifiers
    // without a key, and two actions with the same description.
    keypress::HotkeyMap table{
        {"b_action", {binding("Zeta", "B", {"SHIFT", "CTRL"}, "local"), binding("Other", "F2", {}, "local")}},
        {"no_description", {binding(std::nullopt, "X", {}, "local")}},
        {"no_scope", {binding("Alpha", "Y", {}, std::nullopt)}},
        {"capital_scope", {binding("Beta", "Z", {}, "Global")}},
        {"empty", {}},
        {"both", {binding("Local both", "W", {}, "local"), binding("Global both", "D", {"WIN", "CTRL"}, "global")}},
        {"modifiers_only", {binding("Mods", "", {"ALT"}, "local")}},
        {"same_a", {binding("Same", "1", {}, "local")}},
        {"same_b", {binding("Same", "2", {}, "local")}},
    };
    // A missing scope counts as local, so "Alpha" is listed there. "Global" with a capital matches
    // neither scope, so "Beta" appears in neither list.
    auto [local, global] = ui::split_hotkeys_by_scope(table);
    // Bindings of one action in one scope share a row under the first description: "Zeta" keeps
    // its name, "Other" is dropped, and SHIFT, CTRL, B and F2 become "CTRL+SHIFT+B / F2".
    // Modifiers are sorted, and without a key no plus sign is left over ("ALT"). An action without
    // a description shows its own name, which sorts last for its small letter. Equal descriptions
    // from different actions stay separate rows.
    EXPECT_EQ(ui::help_rows(local), (std::vector<ui::HelpRow>{{"Alpha", "Y"},
                                                             {"Local both", "W"},
                                                             {"Mods", "ALT"},
                                                             {"Same", "1"},
                                                             {"Same", "2"},
                                                             {"Zeta", "CTRL+SHIFT+B / F2"},
                                                             {"no_description", "X"}}));
    // The action "both" is split: its global binding is here with its own description, its local
    // one in the list above.
    EXPECT_EQ(ui::help_rows(global), (std::vector<ui::HelpRow>{{"Global both", "CTRL+WIN+D"}}));
    // An action without bindings yields no row, not a row without keys.
    EXPECT_TRUE(ui::help_rows(ui::split_hotkeys_by_scope(keypress::HotkeyMap{{"x", {}}}).second).empty());
}

TEST_F(MenuFrameTest, HelpOpensModallyClosesOnEscapeAndWritesTheDefaults) {
    // Removed first, so that finding the file afterwards shows that opening the help wrote it.
    fs::remove(keypress::get_hotkey_config_filepath());
    ModalResponder user;
    bool saw_dialog = false;
    user.answer = [&](wxDialog* d) {
        auto* help = dynamic_cast<ui::HelpDialog*>(d);
        if (!help) return static_cast<int>(wxID_CANCEL);
        saw_dialog = true;
        // Shown for real; the user presses Escape once it is up.
        help->CallAfter([help] {
            wxKeyEvent esc(wxEVT_CHAR_HOOK);
            esc.m_keyCode = WXK_ESCAPE;
            help->on_char_hook(esc);
        });
        // wxID_NONE gives no answer for the user, so the modal loop really runs and the queued
        // Escape ends it.
        return static_cast<int>(wxID_NONE);
    };
    SpeechTranscript speech;
    frame->run_action("show_help_dialog");
    EXPECT_TRUE(saw_dialog);
    EXPECT_TRUE(fs::exists(keypress::get_hotkey_config_filepath()));
    EXPECT_TRUE(speech.lines().empty());
    // wxWidgets puts off deleting top-level windows until events are handled, so these run before
    // the search for a dialog left behind. One already marked for deletion does not count.
    orvane::testing::pump_events();
    bool left_over = false;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<ui::HelpDialog*>(w) && !w->IsBeingDeleted()) left_over = true;
    EXPECT_FALSE(left_over);
}

TEST_F(MenuFrameTest, HelpShowsTheTableAsKeysCfgHoldsItNow) {
    auto table = keypress::DEFAULT_HOTKEYS();
    (*table.find("show_help_dialog"))[0].key = "F9";
    ASSERT_TRUE(keypress::save_hotkeys(table));
    // Forces a load, so the table in memory holds F9 before the file is changed behind its back.
    keypress::load_hotkeys(true);
    // Edited after the last load: the help reads the file again.
    std::string text = orvane::testing::read_text(keypress::get_hotkey_config_filepath());
    auto at = text.find("\"F9\"");
    ASSERT_NE(at, std::string::npos);
    // The four characters replaced are F9 with its two quotation marks. The check above matters
    // because replace throws when given npos as the position.
    text.replace(at, 4, "\"F8\"");
    orvane::testing::write_text(keypress::get_hotkey_config_filepath(), text);

    ModalResponder user;
    std::vector<ui::HelpRow> shown;
    user.answer = [&](wxDialog* d) {
        // The rows are copied while the dialog is open, since it may be gone once the action has
        // returned.
        if (auto* help = dynamic_cast<ui::HelpDialog*>(d)) shown = rows_of(help->local_list);
        return static_cast<int>(wxID_OK);
    };
    frame->run_action("show_help_dialog");
    // F8 exists only in the file, while memory still held F9, so finding it shows that the help
    // read the file again.
    EXPECT_NE(std::find(shown.begin(), shown.end(), ui::HelpRow{"Dialog: Show Help", "F8"}), shown.end());
}

// ---- country -------------------------------------------------------------------------------------

namespace {

// Picks a row of the country list and confirms it, or cancels.
std::function<int(wxDialog*)> choose_row(int row, int* opened_on = nullptr, wxString* list_name = nullptr) {
    // Captures by value, so the row and the two pointers are copied. The variables behind the
    // pointers have to outlive the responder's use of this function.
    return [=](wxDialog* d) {
        auto* choice = dynamic_cast<wxSingleChoiceDialog*>(d);
        if (!choice) return static_cast<int>(wxID_CANCEL);
        // Read before SetSelection below changes it, so this is the row on which the dialog itself
        // opened.
        if (opened_on) *opened_on = choice->GetSelection();
        if (list_name)
            for (wxWindow* child : choice->GetChildren())
                if (auto* list = dynamic_cast<wxListBox*>(child)) *list_name = ui::get_accessible_name(list);
        // A negative row stands for cancelling. It is tested only after the opening row and the
        // list's name are recorded, so a caller can look at the dialog without choosing anything.
        if (row < 0) return static_cast<int>(wxID_CANCEL);
        choice->SetSelection(row);
        return static_cast<int>(wxID_OK);
    };
}

}  // namespace

TEST_F(MenuFrameTest, ChoosingAnotherCountrySavesItAndSaysSo) {
    ModalResponder user;
    int opened_on = -1;
    wxString list_name;
    user.answer = choose_row(3, &opened_on, &list_name);  // Japan
    SpeechTranscript speech;
    frame->run_action("show_country_dialog");
    EXPECT_EQ(user.titles, Texts{"Country Selection"});
    EXPECT_EQ(opened_on, 0);  // Indonesia, the default
    EXPECT_EQ(list_name, "Choose country:");
    EXPECT_EQ(config::current_country_code.get(), "JP");
    // The line ending is part of the search, so the value must be exactly JP and the file must use
    // Windows line ends.
    EXPECT_NE(orvane::testing::read_text(config::CONFIG_FILE.get()).find("country = JP\r\n"), std::string::npos);
    EXPECT_EQ(speech.lines(), Texts{"Country changed to Japan"});

    // Opened again, the list starts on the country now set.
    user.answer = choose_row(-1, &opened_on);
    frame->run_action("show_country_dialog");
    // Row 3 was confirmed before and this opening was cancelled, so the position can only come
    // from the stored country.
    EXPECT_EQ(opened_on, 3);
}

TEST_F(MenuFrameTest, CancelOrTheSameCountryChangesNothing) {
    // With the file gone, any save would create it again. Its absence after each pass shows that
    // nothing was written, even with the same value.
    fs::remove(config::CONFIG_FILE.get());
    // Row 0 is confirmed with OK, so here it is the comparison with the stored country that
    // prevents the save, not the button.
    for (int row : {-1, 0}) {  // cancel; Indonesia, already set
        ModalResponder user;
        user.answer = choose_row(row);
        SpeechTranscript speech;
        frame->run_action("show_country_dialog");
        EXPECT_TRUE(speech.lines().empty()) << row;
        EXPECT_EQ(config::current_country_code.get(), "ID");
        EXPECT_FALSE(fs::exists(config::CONFIG_FILE.get())) << row;
    }
}

TEST_F(MenuFrameTest, UnknownStoredCountryOpensOnTheFirstRowAndAnyChoiceCounts) {
    // A code that is not in the list, as a settings file edited by hand could hold.
    config::current_country_code = "XX";
    ModalResponder user;
    int opened_on = -1;
    user.answer = choose_row(0, &opened_on);
    SpeechTranscript speech;
    frame->run_action("show_country_dialog");
    EXPECT_EQ(opened_on, 0);
    // The choice is compared with the stored "XX", not with the row the list opened on. Confirming
    // row 0 untouched is therefore a change from XX to ID, which is saved and spoken, while in the
    // test above the same row with ID stored does nothing.
    EXPECT_EQ(config::current_country_code.get(), "ID");
    EXPECT_NE(orvane::testing::read_text(config::CONFIG_FILE.get()).find("country = ID\r\n"), std::string::npos);
    EXPECT_EQ(speech.lines(), Texts{"Country changed to Indonesia"});
}
