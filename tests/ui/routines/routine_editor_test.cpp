// The routine editor: what it opens with, its item commands on its own copy of the routine,
// and saving with the name check.
#include <functional>
#include <optional>

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "mnemonics.h"
#include "routine_dialogs_support.h"
#include "routines/registries.h"
#include "ui/core/accessibility.h"
#include "ui/routines/item_editor.h"
#include "ui/routines/routine_editor_dialog.h"

using namespace orvane;
using namespace orvane::testing;
using ui::EditRoutineDialog;
using ui::RoutineItem;
using ui::RoutineRecord;

namespace {

using RoutineEditorTest = RoutineDialogTest;

// The item editors replaced by a script: what each call returns.
class ScriptedEditor : public EditRoutineDialog {
public:
    using EditRoutineDialog::EditRoutineDialog;
    std::function<std::optional<RoutineItem>(const std::string&, const RoutineItem*)> item_editor;
    Texts opened;

protected:
    std::optional<RoutineItem> OpenItemEditor(const std::string& type, const RoutineItem* item) override {
        opened.push_back(type);
        return item_editor ? item_editor(type, item) : std::nullopt;
    }
};

Texts rows(wxListBox* list) {
    Texts out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).utf8_string());
    return out;
}

RoutineItem delay(int seconds) { return RoutineItem{{"type", "delay"}, {"params", {{"seconds", seconds}}}}; }

RoutineRecord three_actions() {
    return routine("Morning", R"([{"type": "is_charging", "params": {"value": true}}])",
                   R"([{"type": "delay", "params": {"seconds": 1}}, {"type": "delay", "params": {"seconds": 2}},
                       {"type": "delay", "params": {"seconds": 3}}])");
}

// Picks the type whose label is `label` in the chooser titled `caption`, or cancels it. The
// chooser's message, which names its list, is kept among the responder's messages.
void choose(ModalResponder& user, const std::string& caption, const std::string& label) {
    user.answer = [&user, caption, label](wxDialog* d) {
        auto* chooser = dynamic_cast<wxSingleChoiceDialog*>(d);
        if (!chooser || d->GetTitle().utf8_string() != caption) return int(wxID_CANCEL);
        for (wxWindow* child : chooser->GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child)) {
                user.messages.push_back(ui::get_accessible_name(list).utf8_string());
                const int at = label.empty() ? wxNOT_FOUND : list->FindString(wxString::FromUTF8(label), true);
                if (at == wxNOT_FOUND) return int(wxID_CANCEL);
                chooser->SetSelection(at);
                return int(wxID_OK);
            }
        return int(wxID_CANCEL);
    };
}

void save(EditRoutineDialog& dlg) {
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    dlg.SetReturnCode(wxID_NONE);
    dlg.OnSave(click);
}

TEST_F(RoutineEditorTest, OpensOnANewRoutineOrACopyOfTheGivenOne) {
    const RoutineRecord empty = RoutineRecord::object();
    for (const RoutineRecord* given : {static_cast<const RoutineRecord*>(nullptr), &empty}) {
        EditRoutineDialog dlg(nullptr, given);
        EXPECT_EQ(dlg.GetTitle(), "Add New Routine");
        EXPECT_EQ(dlg.txt_name->GetValue(), "");
        EXPECT_TRUE(dlg.chk_enabled->GetValue());
        EXPECT_EQ(dlg.radio_logic->GetSelection(), 0);
        EXPECT_EQ(dlg.list_cond->GetCount() + dlg.list_act->GetCount(), 0u);
    }
    struct LogicCase {
        const char* stored;  // nullptr: no condition_logic
        int selection;
    } logic[] = {{"or", 1}, {"and", 0}, {"OR", 0}, {nullptr, 0}};
    for (const auto& c : logic) {
        RoutineRecord record = three_actions();
        record["enabled"] = false;
        record["name"] = "";
        if (c.stored)
            record["condition_logic"] = c.stored;
        else
            record.erase("condition_logic");
        EditRoutineDialog dlg(nullptr, &record);
        EXPECT_EQ(dlg.GetTitle(), "Edit Routine") << "even with an empty name";
        EXPECT_EQ(dlg.radio_logic->GetSelection(), c.selection) << (c.stored ? c.stored : "none");
        EXPECT_FALSE(dlg.chk_enabled->GetValue());
        EXPECT_EQ(rows(dlg.list_cond), Texts{"Charging Status: Yes"});
        EXPECT_EQ(rows(dlg.list_act), (Texts{"Add Delay: 1 seconds", "Add Delay: 2 seconds", "Add Delay: 3 seconds"}));
        EXPECT_EQ(dlg.list_act->GetSelection(), wxNOT_FOUND);
    }
    // A hand-edited record without lists opens empty and takes items.
    RoutineRecord bare = {{"name", "Bare"}};
    ScriptedEditor dlg(nullptr, &bare);
    EXPECT_EQ(dlg.list_act->GetCount(), 0u);
    ModalResponder user;
    choose(user, "Add Action", "Lock Screen");
    dlg.OnAddItem(dlg.list_act, "action");
    EXPECT_EQ(rows(dlg.list_act), Texts{"Lock Screen"});
}

TEST_F(RoutineEditorTest, ItemCommandsChangeOnlyTheEditorsCopy) {
    const RoutineRecord original = three_actions();
    ScriptedEditor dlg(nullptr, &original);
    auto delays = [&] {
        Texts out;
        for (const auto& a : dlg.GetRoutine()["actions"]) out.push_back(a["params"]["seconds"].dump());
        return out;
    };

    // Without a selected row nothing happens, in either list.
    for (wxListBox* list : {dlg.list_cond, dlg.list_act}) {
        const std::string kind = list == dlg.list_cond ? "condition" : "action";
        dlg.OnEditItem(list, kind);
        dlg.OnDeleteItem(list, kind);
        dlg.OnDuplicateItem(list, kind);
    }
    dlg.OnMoveItem(dlg.list_act, "action", 1);
    EXPECT_TRUE(dlg.opened.empty());
    EXPECT_EQ(dlg.GetRoutine(), original);

    // Move: the selection follows the action; at either end nothing moves.
    dlg.list_act->SetSelection(0);
    dlg.OnMoveItem(dlg.list_act, "action", -1);
    EXPECT_EQ(delays(), (Texts{"1", "2", "3"}));
    EXPECT_EQ(dlg.list_act->GetSelection(), 0);
    dlg.OnMoveItem(dlg.list_act, "action", 1);
    EXPECT_EQ(delays(), (Texts{"2", "1", "3"}));
    EXPECT_EQ(dlg.list_act->GetSelection(), 1);
    EXPECT_EQ(rows(dlg.list_act)[1], "Add Delay: 1 seconds");
    dlg.list_act->SetSelection(2);
    dlg.OnMoveItem(dlg.list_act, "action", 1);
    EXPECT_EQ(delays(), (Texts{"2", "1", "3"}));
    EXPECT_EQ(dlg.list_act->GetSelection(), 2);
    dlg.OnMoveItem(dlg.list_act, "action", -1);
    EXPECT_EQ(delays(), (Texts{"2", "3", "1"}));

    // Duplicate the last: the copy is last and selected, and shares nothing with the item.
    dlg.list_act->SetSelection(2);
    dlg.OnDuplicateItem(dlg.list_act, "action");
    EXPECT_EQ(delays(), (Texts{"2", "3", "1", "1"}));
    EXPECT_EQ(dlg.list_act->GetSelection(), 3);
    dlg.item_editor = [](const std::string&, const RoutineItem*) { return delay(9); };
    dlg.OnEditItem(dlg.list_act, "action");
    EXPECT_EQ(delays(), (Texts{"2", "3", "1", "9"}));
    EXPECT_EQ(dlg.list_act->GetSelection(), wxNOT_FOUND);

    // Duplicate a condition: right after it, selected there.
    dlg.list_cond->SetSelection(0);
    dlg.OnDuplicateItem(dlg.list_cond, "condition");
    EXPECT_EQ(rows(dlg.list_cond), (Texts{"Charging Status: Yes", "Charging Status: Yes"}));
    EXPECT_EQ(dlg.list_cond->GetSelection(), 1);

    // Edit hands the item to its type's editor; a cancelled editor changes nothing.
    dlg.item_editor = [](const std::string&, const RoutineItem* item) -> std::optional<RoutineItem> {
        EXPECT_TRUE(item && (*item)["params"]["value"] == true);
        return std::nullopt;
    };
    dlg.list_cond->SetSelection(1);
    dlg.OnEditItem(dlg.list_cond, "condition");
    EXPECT_EQ(dlg.opened.back(), "is_charging");
    EXPECT_EQ(dlg.list_cond->GetSelection(), 1) << "not refilled";

    // Delete: at once, no question, no selection left.
    ModalResponder user;
    dlg.OnDeleteItem(dlg.list_cond, "condition");
    EXPECT_EQ(dlg.GetRoutine()["conditions"].size(), 1u);
    EXPECT_EQ(dlg.list_cond->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(user.titles.empty());

    // The caller's record is as it was, whatever the editor did.
    EXPECT_EQ(original, three_actions());
}

TEST_F(RoutineEditorTest, AddingChoosesATypeThenAsksItsEditor) {
    ScriptedEditor dlg(nullptr);
    ModalResponder user;

    // The chooser's words and the cancelled chooser.
    choose(user, "Add Action", "");
    dlg.OnAddItem(dlg.list_act, "action");
    choose(user, "Add Condition", "");
    dlg.OnAddItem(dlg.list_cond, "condition");
    EXPECT_EQ(user.titles, (Texts{"Add Action", "Add Condition"}));
    EXPECT_EQ(user.messages, (Texts{"Select a action type:", "Select a condition type:"}));
    EXPECT_TRUE(dlg.opened.empty());

    // Lock Screen needs no editor.
    choose(user, "Add Action", "Lock Screen");
    dlg.OnAddItem(dlg.list_act, "action");
    EXPECT_TRUE(dlg.opened.empty());
    EXPECT_EQ(dlg.GetRoutine()["actions"].back().dump(), R"({"type":"lock_screen","params":{}})");

    // An editor that returns an item: appended last; one that returns nothing: no change.
    dlg.item_editor = [](const std::string&, const RoutineItem* item) -> std::optional<RoutineItem> {
        EXPECT_EQ(item, nullptr) << "a new item starts from the editor's defaults";
        return delay(5);
    };
    choose(user, "Add Action", "Add Delay");
    dlg.OnAddItem(dlg.list_act, "action");
    EXPECT_EQ(rows(dlg.list_act), (Texts{"Lock Screen", "Add Delay: 5 seconds"}));
    dlg.item_editor = nullptr;
    choose(user, "Add Condition", "User is Idle");
    dlg.OnAddItem(dlg.list_cond, "condition");
    EXPECT_EQ(dlg.opened, (Texts{"delay", "user_idle"}));
    EXPECT_EQ(dlg.list_cond->GetCount(), 0u);
}

TEST_F(RoutineEditorTest, ATypeWithoutItsEditorSaysSoAndAddsNothing) {
    // Only a hand-written file holds such items: a type this program does not know, or none.
    struct Case {
        const char* list;
        RoutineItem item;
        const char* caption;
    } cases[] = {
        {"conditions", {{"type", "moon_phase"}, {"params", {{"phase", "full"}}}}, "Moon Phase"},
        {"actions", {{"type", "teleport"}, {"params", {{"to", "Mars"}}}}, "Teleport"},
        {"actions", {{"params", {{"seconds", 4}}}}, "Item without a type"},
    };
    for (const Case& c : cases) {
        const bool condition = std::string(c.list) == "conditions";
        RoutineRecord record = routine("Hand Written");
        record[c.list] = RoutineRecord::array({c.item, delay(2)});
        EditRoutineDialog dlg(nullptr, &record);
        wxListBox* list = condition ? dlg.list_cond : dlg.list_act;
        list->SetSelection(0);
        ModalResponder user;
        SpeechTranscript speech;
        dlg.OnEditItem(list, condition ? "condition" : "action");
        EXPECT_EQ(speech.lines(), Texts{"This feature is not available yet."}) << c.caption;
        ASSERT_EQ(user.messages.size(), 1u) << c.caption;
        EXPECT_EQ(user.messages[0], "This feature is not available yet.");
        EXPECT_EQ(user.titles, Texts{c.caption});
        // The item stays as it was written, and nothing else is added or changed.
        save(dlg);
        EXPECT_EQ(dlg.GetRoutine()[c.list], RoutineRecord::array({c.item, delay(2)})) << c.caption;
        EXPECT_EQ(list->GetCount(), 2u);
    }
}

TEST_F(RoutineEditorTest, SavingChecksTheNameAndStoresTheFields) {
    struct Case {
        std::string typed;
        bool accepted;
        std::string name;
    } cases[] = {{"", false, ""}, {"   ", false, ""}, {"\t \n", false, ""}, {"  Morning  ", true, "Morning"}};
    for (const Case& c : cases) {
        EditRoutineDialog dlg(nullptr);
        ModalResponder user;
        dlg.txt_name->SetValue(wxString::FromUTF8(c.typed));
        save(dlg);
        if (c.accepted) {
            EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
            EXPECT_TRUE(user.titles.empty());
            // Both lists empty is accepted; the new routine gets its logic.
            EXPECT_EQ(dlg.GetRoutine().dump(),
                      R"({"name":"Morning","enabled":true,"conditions":[],"actions":[],"condition_logic":"and"})");
        } else {
            EXPECT_NE(dlg.GetReturnCode(), wxID_OK) << "'" << c.typed << "'";
            EXPECT_EQ(user.titles, Texts{"Input Error"});
            EXPECT_EQ(user.messages, Texts{"Routine name cannot be empty."});
            EXPECT_EQ(dlg.GetRoutine()["name"], "");
        }
    }
    RoutineRecord record = three_actions();
    record["original_filename"] = "morning.json";
    record["note"] = "kept";
    put("morning.json", record);
    EditRoutineDialog dlg(nullptr, &record);
    dlg.chk_enabled->SetValue(false);
    dlg.radio_logic->SetSelection(1);
    save(dlg);
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    RoutineRecord expected = record;
    expected["enabled"] = false;
    expected["condition_logic"] = "or";
    EXPECT_EQ(dlg.GetRoutine(), expected);
    EXPECT_EQ(stored("morning.json"), expected) << "a stored routine is saved by its editor";
}

// A name whose file holds another routine, or too long for a file name, is refused in the
// editor: it stays open with everything built in it, and no file is touched.
TEST_F(RoutineEditorTest, ANameThatCannotBeStoredKeepsTheEditorOpen) {
    put("alpha.json", routine("alpha"));
    put("unnamed_routine.json", routine("!!!"));
    RoutineRecord nameless = routine("beta");
    nameless.erase("name");
    put("beta.json", nameless);
    const auto taken = [](const std::string& name, const std::string& other) {
        return "The name '" + name + "' is taken: the routine '" + other +
               "' already uses its file. Please choose another name.";
    };
    struct Case {
        std::string typed;
        std::string message;
    } cases[] = {{"Alpha", taken("Alpha", "alpha")},
                 {" Alpha! ", taken("Alpha!", "alpha")},
                 {"???", taken("???", "!!!")},
                 {"Beta", taken("Beta", "Unnamed Routine")},
                 {std::string(305, 'x'), "This routine name is too long to be stored. Please choose a shorter name."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        const RoutineRecord built = three_actions();  // as if built in the editor, not yet stored
        EditRoutineDialog dlg(nullptr, &built);
        ModalResponder user;
        dlg.txt_name->SetValue(wxString::FromUTF8(c.typed));
        save(dlg);
        EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
        EXPECT_EQ(user.titles, Texts{"Input Error"});
        EXPECT_EQ(user.messages, Texts{c.message});
        EXPECT_EQ(dlg.GetRoutine()["actions"], built["actions"]);
        EXPECT_EQ(dlg.list_act->GetCount(), 3u);
        EXPECT_EQ(dlg.txt_name->GetValue().utf8_string(), c.typed);
    }
    EXPECT_EQ(files(), (Texts{"alpha.json", "beta.json", "unnamed_routine.json"}));

    // Its own file is no clash: a rename that keeps the file.
    RoutineRecord own = routine("alpha");
    own["original_filename"] = "alpha.json";
    EditRoutineDialog dlg(nullptr, &own);
    ModalResponder user;
    dlg.txt_name->SetValue("ALPHA");
    save(dlg);
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_TRUE(user.titles.empty());
}

}  // namespace

// Many conditions must not push the actions, their buttons or Save off the dialog: every
// control the keyboard reaches is showing, inside the dialog, and each list keeps a few lines;
// no two buttons share a mnemonic.
TEST_F(RoutineEditorTest, ManyConditionsLeaveEveryControlOnTheDialog) {
    for (int count : {8, 17}) {
        RoutineRecord record = three_actions();
        RoutineRecord conditions = RoutineRecord::array();
        for (int i = 0; i < count; ++i) conditions.push_back(record["conditions"][0]);
        record["conditions"] = conditions;
        EditRoutineDialog dlg(nullptr, &record);
        dlg.Show();
        pump_events();
        const wxRect inside(wxPoint(0, 0), dlg.GetClientSize());
        std::function<void(wxWindow*)> check = [&](wxWindow* w) {
            for (wxWindow* child : w->GetChildren()) {
                check(child);
                if (!child->AcceptsFocusFromKeyboard()) continue;
                const wxString what = wxString::Format("%d conditions, %s '%s'", count,
                                                       child->GetClassInfo()->GetClassName(), child->GetLabel());
                EXPECT_TRUE(child->IsShownOnScreen()) << what;
                const wxRect at(dlg.ScreenToClient(child->GetScreenPosition()), child->GetSize());
                EXPECT_GT(at.height, 0) << what;
                EXPECT_TRUE(inside.Contains(at)) << what << " at " << at.y << "+" << at.height << " of "
                                                 << inside.height;
            }
        };
        check(&dlg);
        for (wxListBox* list : {dlg.list_cond, dlg.list_act})
            EXPECT_GE(list->GetSize().GetHeight(), 3 * list->GetCharHeight()) << count << " conditions";
        EXPECT_EQ(dlg.list_cond->GetCount(), static_cast<unsigned>(count));
        EXPECT_EQ(mnemonic_clashes(&dlg), Texts{}) << "each button answers its own letter";
    }
}
