// The Hotkeys page: its lists and selection, the binding editor's checks, the editing commands
// and the save that registers the global hotkeys again and says what the system refused.
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "common/installation.h"
#include "fake_hotkeys.h"
#include "fake_key_listener.h"
#include "key_press.h"
#include "keyboard/keypress_wx.h"
#include "routines/environment.h"
#include "routines/hotkey_service.h"
#include "routines/routine_store.h"
#include "settings_support.h"
#include "ui/settings/hotkeys_page.h"

using namespace orvane;
using keypress::HotkeyBinding;
using orvane::testing::ModalResponder;
using orvane::testing::no_event;
using orvane::testing::read_text;
using Texts = std::vector<std::string>;

namespace {

// Each test gets a Hotkeys page on the base fixture's parent window, with a fake hotkey backend
// and a recorder of what is spoken and played. The tests call the page's handlers directly, then
// compare the page's own table, its lists, the fake's registrations and the recorded feedback.
class HotkeysPage : public orvane::testing::SettingsUiTest {
protected:
    // Without a parent window nothing is installed here, and TearDown skips the unregistering on
    // the same condition. The function given to the page is what a save runs to register the
    // global hotkeys again; a page built without it can only ask for a restart.
    void SetUp() override {
        SettingsUiTest::SetUp();
        if (!parent) return;
        keypress::set_hotkey_backend(fake);
        keypress::set_feedback(heard);
        page = new ui::HotkeysSettingsPanel(parent, [this] { keypress::restart_hotkey_service(parent); });
    }
    // The hotkeys are unregistered while the fake is still the backend, so the call reaches the
    // object that holds them. The base goes last, after nothing here uses the parent window or the
    // recorder any more.
    void TearDown() override {
        if (parent) keypress::unregister_global_hotkeys(parent);
        keypress::set_feedback(nullptr);
        keypress::set_hotkey_backend(nullptr);
        SettingsUiTest::TearDown();
    }
    // The action list shows its rows in the order of action_order, so the position of the name
    // there is the row to select. A name that is not in the list gives the index one past the last
    // row, so the names used must exist.
    void choose_action(const std::string& name) {
        auto at = std::find(page->action_order.begin(), page->action_order.end(), name) - page->action_order.begin();
        page->OnActionSelected(static_cast<int>(at));
    }
    // Rows count from 0, in the order rows() returns them.
    void choose_binding(long row) {
        page->OnHotkeySelected(static_cast<int>(row));
    }
    // Joins the two columns of each binding, the combination and the scope, as in "W local". The
    // text comes from the control, so it shows what the user sees and not just what the table
    // holds.
    Texts rows() const {
        Texts out;
        for (int i = 0; i < page->hotkey_list_ctrl->GetItemCount(); ++i)
            out.push_back((page->hotkey_list_ctrl->GetTextValue(i, 0) + " " + page->hotkey_list_ctrl->GetTextValue(i, 1))
                              .utf8_string());
        return out;
    }
    // Sets every field of the editor, so nothing stays from a binding chosen before; leaving out
    // shift and win clears those two boxes. The key goes in as typed, since normalising it is the
    // page's work. Scope 0 is local and 1 is global.
    void edit(bool ctrl, bool alt, const std::string& key, bool global, bool shift = false, bool win = false) {
        page->chk_ctrl->SetValue(ctrl);
        page->chk_alt->SetValue(alt);
        page->chk_shift->SetValue(shift);
        page->chk_win->SetValue(win);
        page->txt_key->SetValue(wxString::FromUTF8(key));
        page->rb_scope->SetSelection(global ? 1 : 0);
    }
    // The actions a press reaches in the main window now.
    static Texts run_by(int keycode, int modifiers = 0) { return keypress::get_action_for_key_event(keycode, modifiers); }

    // Shared with the keypress module, so a test can refuse a combination or make it impossible
    // and later read what was registered.
    std::shared_ptr<platform::FakeHotkeyBackend> fake = std::make_shared<platform::FakeHotkeyBackend>();
    // The parent window owns the page, as wxWidgets does for child windows, so the fixture never
    // deletes it. It stays null when SetUp returns early.
    ui::HotkeysSettingsPanel* page = nullptr;
};

}  // namespace

TEST_F(HotkeysPage, ListsActionsByNameAndEnablesTheEditorOnlyForAChoice) {
    // The exact count is pinned, so adding or removing an action means changing it here. It is
    // asserted because the rows read below have to exist.
    ASSERT_EQ(page->action_order.size(), 48u);
    // The order follows the internal names and not the labels: calculate_date_distance comes
    // before check_for_updates, so "Select/Calculate Date Distance" stands above "Check for
    // Updates".
    EXPECT_TRUE(std::is_sorted(page->action_order.begin(), page->action_order.end()));
    EXPECT_EQ(page->action_list_ctrl->GetTextValue(0, 0), "Action: Select/Calculate Date Distance");
    EXPECT_EQ(page->action_list_ctrl->GetTextValue(1, 0), "Action: Check for Updates");
    // The hotkey file is there although no step of this test has saved anything.
    EXPECT_TRUE(std::filesystem::exists(keypress::get_hotkey_config_filepath()));
    for (wxWindow* w : std::initializer_list<wxWindow*>{page->add_btn, page->update_btn, page->remove_btn,
                                                        page->chk_ctrl, page->txt_key, page->rb_scope})
        EXPECT_FALSE(w->IsEnabled()) << w->GetLabel();

    // Choosing an action is enough to add a binding to it. Update and Remove need a binding as
    // well, so Update is still disabled until row 1 is chosen.
    choose_action("run_snapshot_narrative");
    EXPECT_EQ(rows(), (Texts{"W local", "CTRL+SHIFT+WIN+D global"}));
    EXPECT_TRUE(page->add_btn->IsEnabled());
    EXPECT_TRUE(page->txt_key->IsEnabled());
    EXPECT_FALSE(page->update_btn->IsEnabled());
    // Row 1 is CTRL+SHIFT+WIN+D global, so the editor must take over its modifiers, its key and
    // its scope.
    choose_binding(1);
    EXPECT_TRUE(page->chk_ctrl->IsChecked());
    EXPECT_FALSE(page->chk_alt->IsChecked());
    EXPECT_EQ(page->txt_key->GetValue(), "D");
    EXPECT_EQ(page->rb_scope->GetSelection(), 1);
    EXPECT_TRUE(page->update_btn->IsEnabled());
    EXPECT_TRUE(page->remove_btn->IsEnabled());
}

// _get_editor_data either returns a binding with the key in its normal form or returns nothing and
// shows one message. "  home " is trimmed and raised to HOME, while a refused key is quoted
// exactly as typed. That is why three blanks give "Invalid key: '   '." and only a truly empty
// field gets the message about being empty.
TEST_F(HotkeysPage, TheEditorNormalisesKeysAndRefusesUnknownOnes) {
    choose_action("navigate_to_today");
    const struct {
        std::string typed;
        std::optional<std::string> key;
        std::string message;
    } cases[] = {
        {"f5", "F5", ""},          {"  home ", "HOME", ""},
        {"num5", "NUM5", ""},      {"7", "7", ""},
        {"*", "*", ""},            {"F24", "F24", ""},
        {"", std::nullopt, "The 'Key' field cannot be empty."},
        {"   ", std::nullopt, "Invalid key: '   '."},
        {"Page Up", std::nullopt, "Invalid key: 'Page Up'."},
        {"ENTER", std::nullopt, "Invalid key: 'ENTER'."},
        {"ctrl+a", std::nullopt, "Invalid key: 'ctrl+a'."},
        {"F25", std::nullopt, "Invalid key: 'F25'."},
    };
    for (const auto& c : cases) {
        // A new responder for each case, so its messages belong to that case alone.
        ModalResponder user;
        page->chk_win->SetValue(true);
        page->chk_shift->SetValue(true);
        page->chk_ctrl->SetValue(true);
        page->txt_key->SetValue(wxString::FromUTF8(c.typed));
        std::optional<HotkeyBinding> got = page->_get_editor_data();
        // The key inside a binding is optional too, so a refusal and a binding without a key would
        // compare alike here; the check of the messages tells them apart.
        EXPECT_EQ(got ? got->key : std::nullopt, c.key) << c.typed;
        EXPECT_EQ(user.messages, c.message.empty() ? Texts{} : Texts{c.message}) << c.typed;
        if (got) {
            // The boxes were ticked as WIN, SHIFT, CTRL, yet the modifiers come out in
            // alphabetical order. Combinations are written in that order as well, which is why the
            // expected texts elsewhere say ALT+CTRL and not CTRL+ALT.
            EXPECT_EQ(got->modifiers, (std::vector<std::string>{"CTRL", "SHIFT", "WIN"}));
            EXPECT_EQ(got->description, "Calendar: Go to Today");
            EXPECT_EQ(got->scope, "local");
        }
    }
}

// Shift by itself does not count as a modifier for a global key: SHIFT+M is refused and
// CTRL+SHIFT+M accepted. With no modifier F12 is refused and F13 accepted. A local key is free of
// the rule, so plain M passes with local scope.
TEST_F(HotkeysPage, AGlobalKeyNeedsAModifierExceptTheHighFunctionKeys) {
    const std::string refusal = "A global hotkey needs Ctrl, Alt or Win; Shift may be added to them. Without one, "
                                "the key would be taken from every program; only F13 to F24 can be global alone.";
    const struct {
        bool ctrl, alt, shift, win;
        const char* key;
        bool global, accepted;
    } cases[] = {
        {false, false, false, false, "M", true, false},   {false, false, false, false, "F12", true, false},
        {false, false, false, false, "SPACE", true, false}, {false, false, false, false, "F13", true, true},
        {false, false, false, false, "F24", true, true},  {false, false, false, false, "M", false, true},
        {true, false, false, false, "M", true, true},     {false, true, false, false, "M", true, true},
        {false, false, true, false, "M", true, false},    {false, false, true, false, "TAB", true, false},
        {false, false, true, false, "M", false, true},    {true, false, true, false, "M", true, true},
        {false, false, false, true, "M", true, true},
    };
    choose_action("check_for_updates");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.global ? " global" : " local"));
        // The case lists its modifiers as ctrl, alt, shift, win, while edit() takes shift and win
        // after the scope, so the order changes here.
        edit(c.ctrl, c.alt, c.key, c.global, c.shift, c.win);
        ModalResponder user;
        EXPECT_EQ(page->_get_editor_data().has_value(), c.accepted);
        EXPECT_EQ(user.messages, c.accepted ? Texts{} : Texts{refusal});
    }
    // A copy, because hotkeys_data is the table the page edits in place. Plain M global is refused
    // by the same check when it comes through the Add button, and the table must stay equal to the
    // copy.
    const auto before = *page->hotkeys_data;
    edit(false, false, "M", true);
    // Its messages are not read here; it answers the box that the refusal opens.
    ModalResponder user;
    page->OnAddHotkey(no_event());
    EXPECT_TRUE(*page->hotkeys_data == before);
}

// The end of the refusal depends on which lone function keys the backend can make: "F13 to F24"
// when it has them all, "F13 and F20" when just those two are left, and no such clause at all when
// none is.
TEST_F(HotkeysPage, TheRefusalNamesOnlyTheLoneKeysThisDesktopHas) {
    const std::string needs = "A global hotkey needs Ctrl, Alt or Win; Shift may be added to them. Without one, the "
                              "key would be taken from every program";
    choose_action("check_for_updates");
    // WXK_F1 + n - 1 is the code of function key n, so n = 14 gives WXK_F14. Skipping 20 leaves
    // F13, which is below the range, and F20. The 0 means no modifiers, as the sentence is about
    // keys used alone.
    for (int n = 14; n <= 24; ++n)
        if (n != 20) fake->make_impossible(0, WXK_F1 + n - 1);
    edit(false, false, "M", true);
    {
        ModalResponder user;
        EXPECT_FALSE(page->_get_editor_data());
        EXPECT_EQ(user.messages, Texts{needs + "; only F13 and F20 can be global alone."});
    }
    // With the last two gone the sentence ends after "every program", with no empty list behind
    // it.
    fake->make_impossible(0, WXK_F13);
    fake->make_impossible(0, WXK_F20);
    ModalResponder user;
    EXPECT_FALSE(page->_get_editor_data());
    EXPECT_EQ(user.messages, Texts{needs + "."});
}

// The backend is asked about the exact combination with its modifiers. ALT+CTRL+F20 has the
// modifiers a global key needs, so this refusal comes from the keyboard layout and not from the
// modifier rule.
TEST_F(HotkeysPage, AGlobalKeyTheLayoutCannotMakeIsRefusedAndNotAdded) {
    fake->make_impossible(wxMOD_CONTROL | wxMOD_ALT, WXK_F20);
    choose_action("check_for_updates");
    const auto before = *page->hotkeys_data;
    edit(true, true, "F20", true);
    {
        ModalResponder user;
        page->OnAddHotkey(no_event());
        EXPECT_EQ(user.messages, Texts{"ALT+CTRL+F20 cannot be a global hotkey on this system: no key of the keyboard "
                                       "layout makes it. Choose another key."});
    }
    EXPECT_TRUE(*page->hotkeys_data == before);
    edit(true, true, "F20", false);  // inside the window the toolkit's key is enough
    ModalResponder user;
    EXPECT_TRUE(page->_get_editor_data().has_value());
    EXPECT_EQ(user.messages, Texts{});
}

// One action is taken through all four editing commands without clearing what was heard, so the
// list at the end checks the order of the sentences and also that the refused removal spoke
// nothing.
TEST_F(HotkeysPage, AddUpdateRemoveAndResetChangeOnlyTheChosenActionAndSayIt) {
    choose_action("run_snapshot_narrative");
    edit(true, true, "k", false);
    page->OnAddHotkey(no_event());
    // The lower-case k is stored as K and goes to the end of the list. The key field is emptied
    // after a successful Add.
    EXPECT_EQ(rows(), (Texts{"W local", "CTRL+SHIFT+WIN+D global", "ALT+CTRL+K local"}));
    EXPECT_EQ(page->txt_key->GetValue(), "");
    // The program's own table changes only when the page is saved.
    EXPECT_EQ(keypress::load_hotkeys()->find("run_snapshot_narrative")->size(), 2u);

    // Row 1 is the global binding; the one just added is row 2 and has to survive this update.
    choose_binding(1);
    edit(true, false, "q", true);
    page->OnUpdateHotkey(no_event());
    EXPECT_EQ(rows()[1], "CTRL+Q global");
    // The description belongs to the action, so it is filled in although the editor has no field
    // for it.
    EXPECT_EQ((*page->hotkeys_data->find("run_snapshot_narrative"))[1].description, "Action: Run Daily Snapshot");

    page->OnRemoveHotkey(no_event());
    EXPECT_EQ(rows(), (Texts{"W local", "ALT+CTRL+K local"}));
    // After the removal no binding counts as chosen, so a second press cannot take away another
    // one by mistake.
    EXPECT_FALSE(page->remove_btn->IsEnabled());

    // This action has one binding, and removing it is refused with a box; the row stays.
    choose_action("navigate_to_today");
    choose_binding(0);
    {
        ModalResponder user;
        page->OnRemoveHotkey(no_event());
        EXPECT_EQ(user.titles, Texts{"Cannot Remove"});
        EXPECT_EQ(rows().size(), 1u);
    }
    // The reset has to bring back CTRL+SHIFT+WIN+D, which was updated and then removed, and drop
    // the added ALT+CTRL+K, so the result equals the default list exactly.
    choose_action("run_snapshot_narrative");
    page->OnResetAction(no_event());
    EXPECT_EQ(*page->hotkeys_data->find("run_snapshot_narrative"),
              *keypress::DEFAULT_HOTKEYS().find("run_snapshot_narrative"));
    EXPECT_EQ(heard->spoken(),
              (Texts{"New hotkey added. Press 'Save All Changes' to make it permanent.",
                     "Hotkey updated. Press 'Save All Changes' to make it permanent.", "Hotkey removed.",
                     "Hotkeys for this action have been reset to default."}));
}

// Real key presses move the scope choice here instead of SetSelection, so the page has to read
// what the toolkit itself changed.
TEST_F(HotkeysPage, AnArrowInTheScopeGroupChoosesTheScopeOfTheBindingAdded) {
    struct Case {
        std::vector<unsigned> keys;
        const char* added;
    };
    // Each round starts on local, the first of two choices, and the group wraps round. Right goes
    // to global, a second Right comes back to local, and Left from the first choice lands on the
    // last, global.
    const std::vector<Case> cases = {
        {{GDK_KEY_Right}, "ALT+CTRL+K global"},
        {{GDK_KEY_Right, GDK_KEY_Right}, "ALT+CTRL+K local"},
        {{GDK_KEY_Left}, "ALT+CTRL+K global"},
    };
    // The radio group can take the keyboard focus only in a window that is shown.
    parent->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        choose_action("run_snapshot_narrative");
        // Drops the binding added in the round before, so each round starts from the default list
        // and its last row is the binding added now.
        page->OnResetAction(no_event());
        edit(true, true, "k", false);
        orvane::testing::tab_into(page->rb_scope);
        for (unsigned key : c.keys) orvane::testing::press_key_on_focus(page->rb_scope, key);
        page->OnAddHotkey(no_event());
        EXPECT_EQ(rows().back(), c.added);
    }
}

// A conflict depends on the scope and on where a local key answers. S is refused to
// calculate_date_distance because Open Settings holds it, but menu_next_item may take it, since it
// answers in the menu. A refusal must leave the table as it was and speak nothing.
TEST_F(HotkeysPage, AKeyAnotherActionAnswersToIsRefusedNamingThatAction) {
    const struct {
        const char* action;
        long replacing;  // the binding updated, -1 to add
        bool ctrl, shift, win;
        const char* key;
        bool global;
        const char* held_by;  // nothing: accepted
    } cases[] = {
        {"calculate_date_distance", -1, true, true, true, "H", true, "Global: Show/Hide Main Window"},
        {"calculate_date_distance", 0, true, true, true, "H", true, "Global: Show/Hide Main Window"},
        {"calculate_date_distance", 0, false, false, false, "S", false, "Dialog: Open Settings"},
        // Outside the menu a menu action's key is free, and the other way round; the menu's
        // toggle answers in both.
        {"calculate_date_distance", -1, false, false, false, "DOWN", false, "Calendar: Next Month"},
        {"menu_next_item", 0, false, false, false, "RIGHT", false, "Menu: Next Category"},
        {"menu_next_item", 0, false, false, false, "TAB", false, "Action: Toggle Main Menu Mode"},
        {"menu_next_item", 0, false, false, false, "S", false, nullptr},
        // Another scope, the binding's own place, and an action's own second local key.
        {"calculate_date_distance", 0, true, false, false, "H", true, nullptr},
        {"run_snapshot_narrative", 1, true, true, true, "D", true, nullptr},
        {"run_snapshot_narrative", -1, false, false, false, "W", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.key);
        choose_action(c.action);
        if (c.replacing >= 0) choose_binding(c.replacing);
        // Copied after the choices and before the edit, so a difference could come only from the
        // command under test.
        const auto before = *page->hotkeys_data;
        // No case uses Alt, so it is always passed as false.
        edit(c.ctrl, false, c.key, c.global, c.shift, c.win);
        heard->clear();
        ModalResponder user;
        if (c.replacing >= 0) page->OnUpdateHotkey(no_event());
        else page->OnAddHotkey(no_event());
        if (c.held_by) {
            EXPECT_EQ(user.titles, Texts{"Hotkey in Use"});
            // The editor still holds the refused combination, so the expected text is built from
            // it. Reading it opens no box of its own, otherwise messages would hold a second
            // entry: the check for a key in use belongs to Add and Update, not to
            // _get_editor_data.
            const std::string combo = keypress::hotkey_data_to_string(*page->_get_editor_data());
            EXPECT_EQ(user.messages, Texts{"The hotkey " + combo + " is already used by " + c.held_by +
                                           ". Choose another key, or change the hotkey of " + c.held_by + " first."});
            EXPECT_TRUE(*page->hotkeys_data == before);
            EXPECT_TRUE(heard->spoken().empty());
        } else {
            EXPECT_TRUE(user.titles.empty());
            EXPECT_EQ(heard->spoken().size(), 1u);  // added, or updated
        }
        *page->hotkeys_data = *keypress::load_hotkeys();
    }
}

// A reset is checked against the other actions just as Add and Update are. M is the default of
// calculate_date_distance; once that action moves to F9, M is free and Open Settings can take it,
// so going back to the default would give M two owners.
TEST_F(HotkeysPage, ResettingToADefaultKeyAnotherActionWasGivenIsRefusedNamingIt) {
    choose_action("calculate_date_distance");
    choose_binding(0);
    edit(false, false, "F9", false);
    page->OnUpdateHotkey(no_event());
    choose_action("show_settings_dialog");
    edit(false, false, "M", false);
    page->OnAddHotkey(no_event());
    const auto before = *page->hotkeys_data;

    choose_action("calculate_date_distance");
    heard->clear();
    {
        ModalResponder user;
        page->OnResetAction(no_event());
        EXPECT_EQ(user.messages, Texts{"The hotkey M is already used by Dialog: Open Settings. Choose another key, or "
                                       "change the hotkey of Dialog: Open Settings first."});
    }
    EXPECT_TRUE(*page->hotkeys_data == before);
    EXPECT_TRUE(heard->spoken().empty());

    // Once the other action lets it go, the reset goes through.
    choose_action("show_settings_dialog");
    // M is not a default of this action, so its reset frees M for the one that follows. The order
    // of the two resets matters.
    page->OnResetAction(no_event());
    choose_action("calculate_date_distance");
    page->OnResetAction(no_event());
    EXPECT_EQ(rows(), Texts{"M local"});
}

// The page edits its own table, while key presses are looked up in the one the program runs on.
// Only a save carries a change from the first to the second, and run_by() always asks the second.
TEST_F(HotkeysPage, EditsLeftUnsavedNeverReachTheKeysTheProgramRunsOn) {
    // Asserted as the starting point: if M did not run this action, the later checks that it still
    // does would mean nothing.
    ASSERT_EQ(run_by('M'), Texts{"calculate_date_distance"});
    choose_action("calculate_date_distance");
    choose_binding(0);
    edit(false, false, "F9", false);
    page->OnUpdateHotkey(no_event());
    EXPECT_EQ(rows(), Texts{"F9 local"});
    EXPECT_TRUE(run_by(WXK_F9).empty());
    EXPECT_EQ(run_by('M'), Texts{"calculate_date_distance"});

    // Saved, it runs; a later edit left unsaved does not, and is gone with the page.
    page->OnSave(no_event());
    EXPECT_EQ(run_by(WXK_F9), Texts{"calculate_date_distance"});
    edit(false, false, "F10", false);
    page->OnUpdateHotkey(no_event());
    EXPECT_TRUE(run_by(WXK_F10).empty());
    EXPECT_EQ(run_by(WXK_F9), Texts{"calculate_date_distance"});
    // The page's table goes with the page. The new one must show F9, which was saved, and not F10.
    page->Destroy();
    page = new ui::HotkeysSettingsPanel(parent);
    choose_action("calculate_date_distance");
    EXPECT_EQ(rows(), Texts{"F9 local"});
    EXPECT_EQ(run_by(WXK_F9), Texts{"calculate_date_distance"});
}

// The page would refuse such a table, so it is written with save_hotkeys directly. The second
// registration of the same combination has to be blamed on the program's own action and not on
// another program.
TEST_F(HotkeysPage, AGlobalKeyTheTableGivesTwiceIsSaidToBeTheProgramsOwn) {
    // A copy, so the added binding does not end up in the defaults.
    keypress::HotkeyMap table = keypress::DEFAULT_HOTKEYS();
    table["calculate_date_distance"].push_back({"Action: Select/Calculate Date Distance", "H",
                                                std::vector<std::string>{"CTRL", "SHIFT", "WIN"}, "global"});
    ASSERT_TRUE(keypress::save_hotkeys(table));
    keypress::restart_hotkey_service(parent);
    // The warning may come only after events have run, so the test pumps them until something is
    // spoken.
    orvane::testing::pump_until([this] { return !heard->spoken().empty(); });
    EXPECT_EQ(heard->spoken(), Texts{"Warning: Could not register the shortcut CTRL+SHIFT+WIN+H for Global: Show/Hide "
                                     "Main Window. It is already used by Action: Select/Calculate Date Distance in "
                                     "this program."});
    // CTRL+SHIFT+WIN+H counts once although two actions ask for it; CTRL+SHIFT+WIN+D is the other.
    EXPECT_EQ(fake->registered().size(), 2u);
}

TEST_F(HotkeysPage, SavingWritesKeysCfgRegistersAgainAndSaysRefusals) {
    choose_action("toggle_hide_show_window");
    edit(true, true, "J", true);
    page->OnAddHotkey(no_event());
    // Set after the binding is in the page's table, so the refusal is met when the save registers
    // the keys and not while editing.
    fake->refuse(wxMOD_CONTROL | wxMOD_ALT, 'J');
    // Forgets the sentence spoken by Add. If it were left, the wait for the warning below would
    // end at once.
    heard->clear();
    page->OnSave(no_event());
    EXPECT_EQ(heard->played(), Texts{"confirm.wav"});
    EXPECT_NE(read_text(keypress::get_hotkey_config_filepath()).find("\"J\""), std::string::npos);
    orvane::testing::pump_until([this] { return !heard->spoken().empty(); });
    EXPECT_EQ(heard->spoken(), Texts{"Warning: Could not register the shortcut: ALT+CTRL+J. It might already be in "
                                     "use by another program."});
    size_t registered = 0;
    // The comparison adds 1 for each entry whose key is H or D, whatever its modifiers and id.
    for (const auto& [id, combo] : fake->registered()) registered += combo.second == 'H' || combo.second == 'D';
    EXPECT_EQ(registered, 2u);  // the two default global bindings, registered anew
}

TEST_F(HotkeysPage, ASaveThatFailsIsSaidAndWithoutAWindowTheUserIsToldToRestart) {
    // A file where the per-user folder must be, and where the program's folder would stand in
    // for it: nothing can be written.
    const std::filesystem::path folder = std::filesystem::path(keypress::get_hotkey_config_filepath()).parent_path();
    // The folder is moved aside and not deleted, so its contents can be put back for the second
    // half of the test.
    std::filesystem::rename(folder, folder.string() + ".away");
    orvane::testing::write_text(folder, "not a folder");
    paths::override_program_dir(folder / "bin");
    page->OnSave(no_event());
    // Undone as soon as the save has failed, so the rest of the test runs with the usual program
    // folder.
    paths::override_program_dir({});
    EXPECT_EQ(heard->spoken(), Texts{"Failed to save hotkeys."});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});

    // The plain file has to go before the folder can take its name back.
    std::filesystem::remove(folder);
    std::filesystem::rename(folder.string() + ".away", folder);
    heard->clear();
    // Built without the restart function, so the save succeeds but the keys cannot be registered
    // again, and the message says so.
    auto* alone = new ui::HotkeysSettingsPanel(parent);
    alone->OnSave(no_event());
    EXPECT_EQ(heard->spoken(), Texts{"Hotkeys saved. Please restart the application to apply global hotkey changes."});
    EXPECT_EQ(heard->played(), Texts{"confirm.wav"});
}

// A key another copy of the program gave to another action while the page was open: the save is
// refused naming that action, and the page then shows the keys as the file holds them.
TEST_F(HotkeysPage, AKeySetElsewhereOnAnotherActionRefusesTheSaveNamingIt) {
    // A copy is changed, so the program's table does not know about the F9 that is then written
    // straight to the file.
    keypress::HotkeyMap outside = *keypress::load_hotkeys(true);
    outside.find("show_help_dialog")->front().key = "F9";
    const std::string written = keypress::render_hotkeys(outside);
    orvane::testing::write_text(keypress::get_hotkey_config_filepath(), written);
    choose_action("calculate_date_distance");
    choose_binding(0);
    edit(false, false, "F9", false);
    // Accepted at this point, because the page's own table does not yet show F9 on Show Help; the
    // clash is found by the save.
    page->OnUpdateHotkey(no_event());
    ModalResponder user;
    heard->clear();
    page->OnSave(no_event());
    EXPECT_EQ(user.titles, Texts{"Hotkey in Use"});
    EXPECT_EQ(user.messages, Texts{"The hotkey F9 is already used by Dialog: Show Help. Choose another key, or change "
                                   "the hotkey of Dialog: Show Help first."});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    // Compared with the whole text, so even a save that merely rewrote the other copy's keys
    // differently would be noticed.
    EXPECT_EQ(read_text(keypress::get_hotkey_config_filepath()), written) << "nothing written";
    choose_action("show_help_dialog");
    EXPECT_EQ(rows(), Texts{"F9 local"});
    choose_action("calculate_date_distance");
    EXPECT_EQ(rows(), Texts{"F9 local"}) << "the edit stays for the user to change";
}

namespace {

// One key, one owner: a routine's hotkey is grabbed like the program's own.
TEST_F(HotkeysPage, AGlobalKeyARoutineHoldsIsRefusedNamingTheRoutine) {
    auto listener = std::make_shared<platform::FakeKeyListenerFacility>();
    routines::Environment env;
    env.key_listener = listener;
    routines::set_environment(env);
    routines::RoutineRecord routine = {
        {"name", "Morning walk"}, {"enabled", true}, {"condition_logic", "and"}, {"actions", nlohmann::ordered_json::array()},
        {"conditions", {{{"type", "global_hotkey"},
                         {"params", {{"ctrl", true}, {"alt", true}, {"shift", false}, {"win", false}, {"key", "j"}}}}}}};
    ASSERT_TRUE(routines::save_routine(routine));
    // The routine's key is registered only once the service runs, and the assertion below makes
    // sure the page has something to clash with.
    hotkey_manager::start_hotkey_service();
    ASSERT_EQ(hotkey_manager::registered_hotkeys(), Texts{"<ctrl>+<alt>+j"});
    choose_action("check_for_updates");
    const auto before = *page->hotkeys_data;
    // Global comes first: it is refused and the table must still equal the copy. The local round
    // then adds its binding, so the other order would make that comparison fail.
    for (const bool global : {true, false}) {
        SCOPED_TRACE(global ? "global" : "local");
        edit(true, true, "J", global);
        ModalResponder user;
        page->OnAddHotkey(no_event());
        if (!global) {
            EXPECT_TRUE(user.titles.empty()) << "inside the window the key is the program's";
            continue;
        }
        EXPECT_EQ(user.titles, Texts{"Hotkey in Use"});
        EXPECT_EQ(user.messages, Texts{"The hotkey ALT+CTRL+J is already used by the routine Morning walk. Choose "
                                       "another key, or change the hotkey of the routine first."});
        EXPECT_TRUE(*page->hotkeys_data == before);
    }
    // Stopped while the fake listener is still in the environment, then the environment is reset
    // for the tests that follow.
    hotkey_manager::stop_hotkey_service();
    routines::set_environment({});
}

}  // namespace
