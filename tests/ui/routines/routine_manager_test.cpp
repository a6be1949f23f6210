// The routine manager over the routine files: the list, and add, edit, duplicate, delete and
// run now with what each says and stores.
#include <mutex>

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "key_press.h"
#include "routine_dialogs_support.h"
#include "routines/activity_log.h"
#include "routines/run_now.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/row_tree.h"
#include "ui/routines/routine_editor_dialog.h"
#include "ui/routines/routine_manager_dialog.h"

using namespace orvane;
using namespace orvane::testing;
using ui::EditRoutineDialog;
using ui::ManageRoutinesDialog;
using ui::RoutineRecord;

namespace {

using RoutineManagerTest = RoutineDialogTest;

std::vector<Texts> rows(const ManageRoutinesDialog& dlg) {
    std::vector<Texts> out;
    for (int r = 0; r < dlg.list_ctrl->GetItemCount(); ++r) {
        Texts cells;
        for (unsigned c = 0; c < 4; ++c) cells.push_back(dlg.list_ctrl->GetTextValue(r, c).utf8_string());
        out.push_back(cells);
    }
    return out;
}

int row_of(const ManageRoutinesDialog& dlg, const std::string& name) {
    for (int r = 0; r < dlg.list_ctrl->GetItemCount(); ++r)
        if (dlg.list_ctrl->GetTextValue(r, 0).utf8_string() == name) return r;
    return wxNOT_FOUND;
}

void press(ManageRoutinesDialog& dlg, void (ManageRoutinesDialog::*command)(wxCommandEvent&)) {
    wxCommandEvent click(wxEVT_BUTTON);
    (dlg.*command)(click);
}

// The routine editor answered by a user who types `name` (nothing: cancels) and saves.
void edit_as(ModalResponder& user, std::optional<std::string> name) {
    user.answer = [name](wxDialog* d) {
        auto* editor = dynamic_cast<EditRoutineDialog*>(d);
        if (!editor || !name) return int(wxID_CANCEL);
        editor->txt_name->SetValue(wxString::FromUTF8(*name));
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        editor->OnSave(click);
        return editor->GetReturnCode();
    };
}

// The activity records written while it lives.
struct ActivitySeen {
    std::mutex mutex;
    Texts messages;
    int id = routines::add_activity_listener([this](const routines::ActivityLogEntry& e) {
        std::lock_guard lock(mutex);
        messages.push_back(e.message);
    });
    ~ActivitySeen() { routines::remove_activity_listener(id); }
    Texts get() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

TEST_F(RoutineManagerTest, ListsTheStoredRoutinesSortedByName) {
    RoutineRecord unnamed = routine("x", R"([{"type": "time"}])");
    unnamed.erase("name");
    RoutineRecord no_state = routine("zebra");
    no_state.erase("enabled");
    no_state.erase("actions");
    RoutineRecord off = routine("apple", "[]", R"([{"type": "lock_screen"}, {"type": "delay"}])");
    off["enabled"] = false;
    put("zebra.json", no_state);
    put("b1.json", routine("Beta"));
    put("b2.json", routine("beta"));
    put("apple.json", off);
    put("unnamed_routine.json", unnamed);
    std::filesystem::create_directories(routines_dir());
    write_text(routines_dir() / "broken.json", "{not json");

    ModalResponder user;
    ManageRoutinesDialog dlg(nullptr);
    EXPECT_EQ(dlg.GetTitle(), "Manage Routines");
    auto listed = rows(dlg);
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0], (Texts{"Unnamed Routine", "Enabled", "1", "0"}));
    EXPECT_EQ(listed[1], (Texts{"apple", "Disabled", "0", "2"}));
    // Equal once lower-cased: the storage's order between the two stays.
    EXPECT_EQ(std::set<std::string>({listed[2][0], listed[3][0]}), std::set<std::string>({"Beta", "beta"}));
    EXPECT_EQ(listed[4], (Texts{"zebra", "Disabled", "0", "0"}));
    EXPECT_EQ(listed[5], (Texts{"broken.json", "Damaged", "", ""}));
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 0) << "opened with its first row chosen";
    // Each row finds its own record, not one of the same name.
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(dlg.name_cell(dlg.all_routines.at(r)), listed[r][0]);

    // Without a chosen row each command says so and does nothing.
    bool changed = false;
    ManageRoutinesDialog quiet(nullptr, &changed);
    quiet.list_ctrl->UnselectAll();
    SpeechTranscript speech;
    for (auto command : {&ManageRoutinesDialog::OnEdit, &ManageRoutinesDialog::OnDuplicate,
                         &ManageRoutinesDialog::OnDelete, &ManageRoutinesDialog::OnRunNow})
        press(quiet, command);
    EXPECT_EQ(speech.lines(), Texts(4, "Choose a routine in the list first."));
    EXPECT_TRUE(user.titles.empty());
    EXPECT_FALSE(changed);
    EXPECT_EQ(files().size(), 6u);
}

TEST_F(RoutineManagerTest, AddEditDuplicateDeleteStoreAndSayIt) {
    bool changed = false;
    ManageRoutinesDialog dlg(nullptr, &changed);
    ModalResponder user;
    SpeechTranscript speech;

    // Cancelled: nothing.
    edit_as(user, std::nullopt);
    press(dlg, &ManageRoutinesDialog::OnAdd);
    EXPECT_EQ(user.titles, Texts{"Add New Routine"});
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(changed);

    edit_as(user, "  Morning Routine ");
    press(dlg, &ManageRoutinesDialog::OnAdd);
    EXPECT_EQ(files(), Texts{"morning_routine.json"});
    EXPECT_EQ(stored("morning_routine.json")["name"], "Morning Routine");
    EXPECT_EQ(rows(dlg), (std::vector<Texts>{{"Morning Routine", "Enabled", "0", "0"}}));
    EXPECT_TRUE(changed);

    // Edit under a new name: one file, the new one.
    changed = false;
    dlg.list_ctrl->SelectRow(0);
    edit_as(user, "Evening");
    press(dlg, &ManageRoutinesDialog::OnEdit);
    EXPECT_EQ(user.titles.back(), "Edit Routine");
    EXPECT_EQ(files(), Texts{"evening.json"});
    EXPECT_TRUE(changed);
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), row_of(dlg, "Evening")) << "the user's routine stays chosen";

    // Duplicate twice: each copy gets a free name and starts disabled.
    dlg.list_ctrl->SelectRow(0);
    press(dlg, &ManageRoutinesDialog::OnDuplicate);
    dlg.list_ctrl->SelectRow(row_of(dlg, "Evening"));
    press(dlg, &ManageRoutinesDialog::OnDuplicate);
    EXPECT_EQ(files(), (Texts{"evening.json", "evening_copy.json", "evening_copy_2.json"}));
    EXPECT_EQ(stored("evening_copy.json")["enabled"], false);
    EXPECT_FALSE(stored("evening_copy_2.json").contains("original_filename"));
    EXPECT_EQ(stored("evening.json")["enabled"], true);

    // Delete: No keeps it, Yes removes it.
    int confirmations = 0;
    user.answer = [&](wxDialog*) { return ++confirmations == 1 ? int(wxID_NO) : int(wxID_YES); };
    dlg.list_ctrl->SelectRow(row_of(dlg, "Evening (Copy)"));
    press(dlg, &ManageRoutinesDialog::OnDelete);
    EXPECT_EQ(files().size(), 3u);
    dlg.list_ctrl->SelectRow(row_of(dlg, "Evening (Copy)"));
    press(dlg, &ManageRoutinesDialog::OnDelete);
    EXPECT_EQ(files(), (Texts{"evening.json", "evening_copy_2.json"}));
    EXPECT_EQ(user.messages.back(), "Are you sure you want to delete the routine 'Evening (Copy)'?");
    EXPECT_EQ(user.titles.back(), "Confirm Deletion");

    EXPECT_EQ(speech.lines(), (Texts{"Routine 'Morning Routine' saved.", "Routine 'Evening' updated.",
                                     "Routine duplicated and saved as 'Evening (Copy)'.",
                                     "Routine duplicated and saved as 'Evening (Copy 2)'.",
                                     "Routine deleted. Now on 'Evening (Copy 2)'."}));
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), row_of(dlg, "Evening (Copy 2)")) << "the next row after it";
}

// A damaged file is a row of its own: it cannot be edited, copied or run, only deleted.
TEST_F(RoutineManagerTest, ADamagedFileIsShownAndCanOnlyBeDeleted) {
    put("zebra.json", routine("Zebra"));
    write_text(routines_dir() / "medication.json", "{\"name\": \"Medication\", \"actions\": [");
    write_text(routines_dir() / "alpha.json", "[]");
    bool changed = false;
    ManageRoutinesDialog dlg(nullptr, &changed);
    ModalResponder user;
    SpeechTranscript speech;
    EXPECT_EQ(rows(dlg), (std::vector<Texts>{{"Zebra", "Enabled", "0", "0"},
                                             {"alpha.json", "Damaged", "", ""},
                                             {"medication.json", "Damaged", "", ""}}));

    dlg.list_ctrl->SelectRow(row_of(dlg, "medication.json"));
    for (auto command : {&ManageRoutinesDialog::OnEdit, &ManageRoutinesDialog::OnDuplicate,
                         &ManageRoutinesDialog::OnRunNow})
        press(dlg, command);
    const std::string refused = "The routine file medication.json is damaged and cannot be read. It can only be deleted.";
    EXPECT_EQ(speech.lines(), (Texts{refused, refused, refused}));
    EXPECT_TRUE(user.titles.empty()) << "no editor opened";
    EXPECT_EQ(read_text(routines_dir() / "medication.json"), "{\"name\": \"Medication\", \"actions\": [");
    EXPECT_EQ(files().size(), 3u);

    user.answer = [](wxDialog*) { return int(wxID_YES); };
    press(dlg, &ManageRoutinesDialog::OnDelete);
    EXPECT_EQ(user.messages.back(), "Are you sure you want to delete the damaged routine file 'medication.json'?");
    EXPECT_EQ(speech.lines().back(), "Routine deleted. Now on 'alpha.json'.");
    EXPECT_EQ(files(), (Texts{"alpha.json", "zebra.json"}));
    EXPECT_EQ(rows(dlg).size(), 2u);
    EXPECT_TRUE(changed);
}

TEST_F(RoutineManagerTest, FailuresAreSpokenAndChangeNothing) {
    put("morning.json", routine("Morning"));
    put("evening.json", routine("Evening"));
    bool changed = false;
    ManageRoutinesDialog dlg(nullptr, &changed);
    ModalResponder user;
    SpeechTranscript speech;

    // A new routine whose file belongs to another one is not written over it: the editor says
    // so and stays open, so nothing reaches the store.
    edit_as(user, "morning");
    press(dlg, &ManageRoutinesDialog::OnAdd);
    // Renaming onto another routine's file likewise.
    dlg.list_ctrl->SelectRow(row_of(dlg, "Evening"));
    press(dlg, &ManageRoutinesDialog::OnEdit);

    EXPECT_EQ(user.messages,
              (Texts{"The name 'morning' is taken: the routine 'Morning' already uses its file. Please choose another name.",
                     "The name 'morning' is taken: the routine 'Morning' already uses its file. Please choose another name."}));
    EXPECT_EQ(speech.lines(), Texts{});
    EXPECT_EQ(storage_speech->spoken(), Texts{});
    EXPECT_EQ(stored("morning.json"), routine("Morning"));
    EXPECT_FALSE(changed);
}

// Each command acts on the routine as the list showed it: when its file now holds another
// routine, or other actions, or is gone, the command is refused aloud, naming what the file
// holds now, and the list shows it with the cursor back on that routine.
TEST_F(RoutineManagerTest, ACommandOnARoutineChangedElsewhereIsRefusedAndSaid) {
    put("alpha.json", routine("alpha", "[]", R"([{"type": "lock_screen"}])"));
    put("beta.json", routine("beta"));
    put("gamma.json", routine("gamma"));
    bool changed = false;
    ManageRoutinesDialog dlg(nullptr, &changed);
    ModalResponder user;
    ActivitySeen activity;
    SpeechTranscript speech;
    const RoutineRecord medication = routine("Medication reminder", "[]", R"([{"type": "tts"}])");

    // Rewritten outside while the question is open: Yes deletes nothing.
    dlg.list_ctrl->SelectRow(row_of(dlg, "alpha"));
    user.answer = [&](wxDialog*) {
        put("alpha.json", medication);
        return int(wxID_YES);
    };
    press(dlg, &ManageRoutinesDialog::OnDelete);
    EXPECT_EQ(user.messages.back(), "Are you sure you want to delete the routine 'alpha'?");
    EXPECT_EQ(stored("alpha.json"), medication);
    EXPECT_EQ(rows(dlg)[0], (Texts{"beta", "Enabled", "0", "0"}));
    EXPECT_EQ(ui::cursor_row(dlg.list_ctrl), row_of(dlg, "Medication reminder"));
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), row_of(dlg, "Medication reminder"));

    // Its actions changed: Run Now runs nothing; copied elsewhere meanwhile: Duplicate copies
    // nothing; gone: Delete deletes nothing.
    user.answer = [](wxDialog*) { return int(wxID_YES); };
    dlg.list_ctrl->SelectRow(row_of(dlg, "beta"));
    put("beta.json", routine("beta", "[]", R"([{"type": "delay"}])"));
    press(dlg, &ManageRoutinesDialog::OnRunNow);
    ASSERT_TRUE(routines::wait_for_run_now_workers(std::chrono::seconds(5)));
    dlg.list_ctrl->SelectRow(row_of(dlg, "gamma"));
    put("gamma.json", routine("gamma", R"([{"type": "time"}])"));
    press(dlg, &ManageRoutinesDialog::OnDuplicate);
    dlg.list_ctrl->SelectRow(row_of(dlg, "gamma"));
    std::filesystem::remove(routines_dir() / "gamma.json");
    press(dlg, &ManageRoutinesDialog::OnDelete);

    EXPECT_EQ(speech.lines(),
              (Texts{"The routine 'alpha' was changed elsewhere: its file now holds the routine 'Medication reminder'. "
                     "Nothing was deleted. Now on 'Medication reminder'.",
                     "The routine 'beta' was changed elsewhere. Nothing was run.",
                     "The routine 'gamma' was changed elsewhere. Nothing was copied.",
                     "The routine 'gamma' is no longer stored. Nothing was deleted. Now on 'Medication reminder'."}));
    EXPECT_TRUE(activity.get().empty());
    EXPECT_EQ(files(), (Texts{"alpha.json", "beta.json"}));
    EXPECT_EQ(rows(dlg), (std::vector<Texts>{{"beta", "Enabled", "0", "1"}, {"Medication reminder", "Enabled", "0", "1"}}));
    EXPECT_FALSE(changed);

    // As listed now, each acts.
    dlg.list_ctrl->SelectRow(row_of(dlg, "beta"));
    press(dlg, &ManageRoutinesDialog::OnRunNow);
    ASSERT_TRUE(routines::wait_for_run_now_workers(std::chrono::seconds(5)));
    dlg.list_ctrl->SelectRow(row_of(dlg, "Medication reminder"));
    press(dlg, &ManageRoutinesDialog::OnDelete);
    EXPECT_EQ(user.messages.back(), "Are you sure you want to delete the routine 'Medication reminder'?");
    EXPECT_EQ(files(), (Texts{"beta.json"}));
    EXPECT_EQ(activity.get(), Texts{"Routine 'beta' triggered."});
    EXPECT_TRUE(changed);
}

// The open list looks at the folder: routines added, removed and changed elsewhere are shown,
// and the routine the user chose stays chosen wherever it now sorts.
TEST_F(RoutineManagerTest, TheListShowsChangesMadeElsewhereAndKeepsTheUsersRoutine) {
    put("beta.json", routine("beta"));
    put("gamma.json", routine("gamma"));
    ManageRoutinesDialog dlg(nullptr);
    dlg.Show();
    dlg.list_ctrl->SelectRow(row_of(dlg, "gamma"));
    put("alpha.json", routine("alpha"));
    std::filesystem::remove(routines_dir() / "beta.json");
    RoutineRecord off = routine("gamma", "[]", R"([{"type": "delay"}])");
    off["enabled"] = false;
    put("gamma.json", off);
    write_text(routines_dir() / "broken.json", "{");
    dlg.LookAtFolder();
    EXPECT_EQ(rows(dlg), (std::vector<Texts>{{"alpha", "Enabled", "0", "0"},
                                             {"gamma", "Disabled", "0", "1"},
                                             {"broken.json", "Damaged", "", ""}}));
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 1);
    // Nothing changed: the list is left as it is.
    dlg.list_ctrl->SelectRow(0);
    dlg.LookAtFolder();
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 0);
    dlg.Hide();
}

// A look that finds the user's routine replaced, renamed or removed elsewhere says so once and
// chooses the row the user is put on, so that Run Now runs the routine they heard of last.
TEST_F(RoutineManagerTest, ALookSaysWhatChangedUnderTheUserAndKeepsARowChosen) {
    put("alpha.json", routine("alpha"));
    put("beta.json", routine("beta"));
    put("gamma.json", routine("gamma"));
    ManageRoutinesDialog dlg(nullptr);
    dlg.Show();
    ActivitySeen activity;
    SpeechTranscript speech;
    dlg.list_ctrl->SelectRow(row_of(dlg, "alpha"));
    put("alpha.json", routine("Medication reminder", "[]", R"([{"type": "tts"}])"));
    dlg.LookAtFolder();
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), row_of(dlg, "Medication reminder"));
    press(dlg, &ManageRoutinesDialog::OnRunNow);
    ASSERT_TRUE(routines::wait_for_run_now_workers(std::chrono::seconds(5)));
    EXPECT_EQ(activity.get(), Texts{"Routine 'Medication reminder' triggered."});

    // Renamed by a sync: still theirs; by a second copy: theirs under its new name.
    dlg.list_ctrl->SelectRow(row_of(dlg, "beta"));
    std::filesystem::rename(routines_dir() / "beta.json", routines_dir() / "beta_synced.json");
    dlg.LookAtFolder();
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), row_of(dlg, "beta"));
    RoutineRecord walk = routine("Beta walk");
    walk["original_filename"] = "beta_synced.json";
    put("beta_walk.json", walk);
    std::filesystem::remove(routines_dir() / "beta_synced.json");
    dlg.LookAtFolder();
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), row_of(dlg, "Beta walk"));

    // Switched off elsewhere: the same routine, said; removed: the row at its place, said.
    RoutineRecord off = walk;
    off["enabled"] = false;
    put("beta_walk.json", off);
    dlg.LookAtFolder();
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), row_of(dlg, "Beta walk"));
    std::filesystem::remove(routines_dir() / "beta_walk.json");
    dlg.LookAtFolder();
    ASSERT_NE(dlg.list_ctrl->GetSelectedRow(), wxNOT_FOUND);
    press(dlg, &ManageRoutinesDialog::OnRunNow);
    ASSERT_TRUE(routines::wait_for_run_now_workers(std::chrono::seconds(5)));

    EXPECT_EQ(speech.lines(), (Texts{"The routine 'alpha' was replaced elsewhere by 'Medication reminder'.",
                                     "Running routine 'Medication reminder'...",
                                     "The routine 'beta' was renamed elsewhere to 'Beta walk'.",
                                     "The routine 'Beta walk' was changed elsewhere.",
                                     "The routine 'Beta walk' was removed elsewhere. Now on 'gamma'.",
                                     "Running routine 'gamma'..."}));
    EXPECT_EQ(files(), (Texts{"alpha.json", "gamma.json"}));
    dlg.Hide();
}

TEST_F(RoutineManagerTest, RunNowRunsTheStoredActionsWhateverTheRoutinesState) {
    RoutineRecord off = routine("Night", R"([{"type": "time", "params": {"comparison": "before", "value": "00:00"}}])");
    off["enabled"] = false;
    put("night.json", off);
    bool changed = false;
    ManageRoutinesDialog dlg(nullptr, &changed);
    ModalResponder user;
    ActivitySeen activity;
    SpeechTranscript speech;

    dlg.list_ctrl->SelectRow(0);
    edit_as(user, std::nullopt);
    press(dlg, &ManageRoutinesDialog::OnEdit);
    press(dlg, &ManageRoutinesDialog::OnRunNow);
    ASSERT_TRUE(routines::wait_for_run_now_workers(std::chrono::seconds(5)));
    EXPECT_EQ(activity.get(), Texts{"Routine 'Night' triggered."});
    EXPECT_EQ(speech.lines(), Texts{"Running routine 'Night'..."});
    EXPECT_FALSE(changed);
}

TEST_F(RoutineManagerTest, OpensWithItsFirstRowChosenAndTheFirstDownMovesOn) {
    put("alpha.json", routine("alpha"));
    put("beta.json", routine("beta"));
    ActivitySeen activity;
    SpeechTranscript speech;
    auto* dlg = new ManageRoutinesDialog(nullptr);
    dlg->Show();
    pump_events();
    // The list takes the focus as a user reaches it, by the keyboard.
    tab_into(dlg->list_ctrl);
    ASSERT_TRUE(gtk_widget_is_focus(dlg->list_ctrl->GtkGetTreeView()));
    EXPECT_EQ(dlg->list_ctrl->GetSelectedRow(), 0);
    press(*dlg, &ManageRoutinesDialog::OnRunNow);
    ASSERT_TRUE(routines::wait_for_run_now_workers(std::chrono::seconds(5)));
    EXPECT_EQ(activity.get(), Texts{"Routine 'alpha' triggered."});

    press_key_on_focus(dlg->list_ctrl, GDK_KEY_Down);
    EXPECT_EQ(dlg->list_ctrl->GetSelectedRow(), 1);
    press(*dlg, &ManageRoutinesDialog::OnRunNow);
    ASSERT_TRUE(routines::wait_for_run_now_workers(std::chrono::seconds(5)));
    EXPECT_EQ(speech.lines(), (Texts{"Running routine 'alpha'...", "Running routine 'beta'..."}));

    // A row the toolkit dropped is chosen again at the next look.
    dlg->list_ctrl->UnselectAll();
    dlg->LookAtFolder();
    EXPECT_EQ(dlg->list_ctrl->GetSelectedRow(), 1);
    dlg->Destroy();
    pump_events();
}

// A stored change fills the list again: the other routines' rows stay as they were, the
// user's routine stays chosen, and the next one is chosen when theirs went; Down moves on.
TEST_F(RoutineManagerTest, AChangeKeepsTheOtherRowsAndTheUsersPlace) {
    for (const char* name : {"alpha", "beta", "gamma", "delta", "omega"}) put(std::string(name) + ".json", routine(name));
    write_text(routines_dir() / "broken.json", "{not json");
    bool changed = false;
    auto* dlg = new ManageRoutinesDialog(nullptr, &changed);
    dlg->Show();
    pump_events();
    ModalResponder user;
    SpeechTranscript speech;
    tab_into(dlg->list_ctrl);
    for (int i = 0; i < 2; ++i) press_key_on_focus(dlg->list_ctrl, GDK_KEY_Down);  // from alpha to beta, delta
    ASSERT_EQ(dlg->list_ctrl->GetSelectedRow(), 2);
    const std::vector<Texts> before = rows(*dlg);

    // Edited in place: every row as it was, the cursor still on it.
    edit_as(user, "delta");
    press(*dlg, &ManageRoutinesDialog::OnEdit);
    EXPECT_EQ(rows(*dlg), before);
    EXPECT_EQ(dlg->list_ctrl->GetSelectedRow(), 2);
    EXPECT_EQ(ui::cursor_row(dlg->list_ctrl), 2);

    // Deleted: the others stay, the routine after it chosen; the next Down moves on from there.
    user.answer = [](wxDialog*) { return int(wxID_YES); };
    press(*dlg, &ManageRoutinesDialog::OnDelete);
    std::vector<Texts> expected = before;
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(rows(*dlg), expected);
    EXPECT_EQ(dlg->list_ctrl->GetSelectedRow(), 2);
    EXPECT_EQ(ui::cursor_row(dlg->list_ctrl), 2);
    EXPECT_EQ(speech.lines().back(), "Routine deleted. Now on 'gamma'.");
    EXPECT_EQ(rows(*dlg).back(), (Texts{"broken.json", "Damaged", "", ""}));
    press_key_on_focus(dlg->list_ctrl, GDK_KEY_Down);
    EXPECT_EQ(dlg->list_ctrl->GetTextValue(static_cast<unsigned>(dlg->list_ctrl->GetSelectedRow()), 0), "omega");
    EXPECT_TRUE(changed);
    dlg->Destroy();
    pump_events();
}

}  // namespace

namespace {

// The editor answered by a user who does `edit` in it and saves; the boxes it asks are
// answered with `box_answer`.
void edit_with(ModalResponder& user, std::function<void(EditRoutineDialog&)> edit, int box_answer = wxID_YES) {
    user.answer = [&user, edit, box_answer](wxDialog* d) {
        auto* editor = dynamic_cast<EditRoutineDialog*>(d);
        if (!editor) return box_answer;
        edit(*editor);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        editor->OnSave(click);
        return editor->GetReturnCode() == wxID_OK ? int(wxID_OK) : int(wxID_CANCEL);
    };
}

TEST_F(RoutineManagerTest, TheEditorsSaveWritesOnlyTheUsersChangesOntoTheFileAsItIsNow) {
    RoutineRecord seen = routine("alpha", "[]", R"([{"type": "lock_screen", "params": {}}])");
    seen["enabled"] = false;
    put("alpha.json", seen);
    bool changed = false;
    ManageRoutinesDialog dlg(nullptr, &changed);
    ModalResponder user;
    SpeechTranscript speech;
    RoutineRecord outside = seen;
    outside["enabled"] = true;
    outside["actions"].push_back({{"type", "tts"}, {"params", {{"text", "Pills"}}}});

    // Enabled and an action added elsewhere, the logic changed here: all three kept.
    dlg.list_ctrl->SelectRow(0);
    edit_with(user, [&](EditRoutineDialog& editor) {
        put("alpha.json", outside);
        editor.radio_logic->SetSelection(1);
    });
    press(dlg, &ManageRoutinesDialog::OnEdit);
    RoutineRecord expected = outside;
    expected["condition_logic"] = "or";
    expected["original_filename"] = "alpha.json";
    EXPECT_EQ(stored("alpha.json"), expected);
    EXPECT_EQ(user.titles, Texts{"Edit Routine"}) << "nothing to ask";

    // The actions changed on both sides: asked, naming the routine; the saved version kept,
    // the user's other change written.
    dlg.list_ctrl->SelectRow(0);
    RoutineRecord again = stored("alpha.json");
    again["actions"] = RoutineRecord::array();
    edit_with(user, [&](EditRoutineDialog& editor) {
        put("alpha.json", again);
        editor.list_act->SetSelection(0);
        editor.OnDeleteItem(editor.list_act, "action");
        editor.chk_enabled->SetValue(false);
    });
    press(dlg, &ManageRoutinesDialog::OnEdit);
    EXPECT_EQ(user.titles.back(), "Changed Elsewhere");
    EXPECT_EQ(user.messages.back(),
              "The routine 'alpha' was changed elsewhere while you edited it: Actions. Keep the saved version of these, "
              "or your changes?");
    EXPECT_EQ(stored("alpha.json")["actions"], RoutineRecord::array());
    EXPECT_EQ(stored("alpha.json")["enabled"], false);

    // The file now holds another routine: asked, naming it, about the user's change as well;
    // Cancel goes back to the editor, which the user then leaves, and nothing is written.
    const RoutineRecord medication = routine("Medication reminder");
    dlg.list_ctrl->SelectRow(0);
    edit_with(user, [&](EditRoutineDialog& editor) {
        put("alpha.json", medication);
        editor.radio_logic->SetSelection(0);
    }, wxID_CANCEL);
    press(dlg, &ManageRoutinesDialog::OnEdit);
    EXPECT_EQ(user.messages.back(),
              "The file of the routine 'alpha' now holds another routine, 'Medication reminder'. Keep the saved "
              "version, that routine, as it is, or keep your changes as a routine of its own beside it?");
    EXPECT_EQ(stored("alpha.json"), medication);
    EXPECT_EQ(files(), Texts{"alpha.json"});

    // Keep My Changes: the user's routine whole in a file of its own, the other as it was.
    put("alpha.json", seen);
    dlg.LoadAndDisplayRoutines();
    dlg.list_ctrl->SelectRow(0);
    edit_with(user, [&](EditRoutineDialog& editor) {
        put("alpha.json", medication);
        editor.chk_enabled->SetValue(true);
    }, wxID_NO);
    press(dlg, &ManageRoutinesDialog::OnEdit);
    EXPECT_EQ(stored("alpha.json"), medication);
    const RoutineRecord mine = stored("alpha_2.json");
    EXPECT_EQ(mine["name"], "alpha");
    EXPECT_EQ(mine["enabled"], true);
    EXPECT_EQ(mine["actions"], seen["actions"]) << "nothing of the other routine";
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 0) << "on the user's routine";
    std::filesystem::remove(routines_dir() / "alpha_2.json");

    // Removed elsewhere: asked, and stored again on Yes.
    dlg.LoadAndDisplayRoutines();
    dlg.list_ctrl->SelectRow(row_of(dlg, "Medication reminder"));
    edit_with(user, [&](EditRoutineDialog& editor) {
        std::filesystem::remove(routines_dir() / "alpha.json");
        editor.txt_name->SetValue("Pills");
    });
    press(dlg, &ManageRoutinesDialog::OnEdit);
    EXPECT_EQ(user.titles.back(), "Removed Elsewhere");
    EXPECT_EQ(files(), Texts{"pills.json"});
    EXPECT_EQ(speech.lines(),
              (Texts{"Routine 'alpha' updated.", "Routine 'alpha' updated.",
                     "Routine 'alpha' saved as a routine of its own. The routine 'Medication reminder' is kept as it is.",
                     "Routine 'Pills' saved."}));
    EXPECT_TRUE(changed);
}

}  // namespace
