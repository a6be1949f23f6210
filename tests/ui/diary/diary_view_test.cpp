// The diary view: its tree, and editing and deleting from it.
#include "ui/diary/diary_view_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "diary_ui_support.h"
#include "modal_responder.h"
#include "ui/core/accessibility.h"
#include "ui/diary/note_entry_dialog.h"

using namespace orvane;
using orvane::testing::at;
using orvane::testing::key;
using orvane::testing::ModalResponder;
using Texts = std::vector<std::string>;

namespace {

// Opens the dialog on the fixture's store and works it through its tree, buttons and handlers.
// Rows are found by position, so a path has to be looked up again after the tree is refilled.
class DiaryView : public orvane::testing::DiaryUiTest {
protected:
    // The dialog was given the store, so it is destroyed before the base class releases the store
    // and the feedback.
    void TearDown() override {
        if (dlg) dlg->Destroy();
        DiaryUiTest::TearDown();
    }
    ui::DiaryViewDialog* open() {
        if (dlg) dlg->Destroy();
        dlg = new ui::DiaryViewDialog(nullptr, "Meow's Diary", *store);
        // Drops whatever opening the dialog said or played, so that a test's first check covers
        // only its own actions.
        said();
        return dlg;
    }
    // An invalid item stands for the invisible root, so children({}) lists the top rows.
    std::vector<wxDataViewItem> children(const wxDataViewItem& parent) const {
        std::vector<wxDataViewItem> out;
        for (int i = 0; i < dlg->tree->GetChildCount(parent); ++i) out.push_back(dlg->tree->GetNthChild(parent, i));
        return out;
    }
    std::string text(const wxDataViewItem& item) const { return dlg->tree->GetItemText(item).utf8_string(); }
    Texts texts(const std::vector<wxDataViewItem>& items) const {
        Texts out;
        for (const auto& i : items) out.push_back(text(i));
        return out;
    }
    // The item under the path of child positions from the top.
    wxDataViewItem item(std::initializer_list<int> path) const {
        // Starts as the invalid item, the root, and goes one level down for each number. For
        // example, {1, 1, 0} is the second year, its second month and that month's first day.
        wxDataViewItem at;
        for (int i : path) at = dlg->tree->GetNthChild(at, static_cast<unsigned>(i));
        return at;
    }
    // Asks for the selection only. Tests that depend on the cursor also call SetCurrentItem.
    void select(const wxDataViewItem& i) {
        dlg->tree->Select(i);
    }
    // Runs the button's handler before returning, so a modal dialog it opens has been answered by
    // the time the next statement runs.
    void click(wxButton* b) {
        wxCommandEvent e(wxEVT_BUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    }
    // The sounds played, without the page turns of branches the tree opened to show an item.
    Texts sounds() const {
        // Reads what the last said() kept, so call said() first or the sounds of an earlier step
        // come back.
        Texts out;
        for (const auto& p : played())
            if (p != "turn.wav") out.push_back(p);
        return out;
    }
    ui::DiaryViewDialog* dlg = nullptr;
};

}  // namespace

TEST_F(DiaryView, AnEmptyDiaryShowsItsHintAndNothingElse) {
    open();
    EXPECT_EQ(ui::get_accessible_name(dlg->tree), "Diary Notes");
    auto top = children({});
    // Stops here if the row is missing, since the next lines use top[0].
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(text(top[0]), "No notes yet. Press 'n' in the main window to add one!");
    // The hint row has no data behind it, which is why deleting it gets the "not a note" answer
    // and not a confirmation.
    EXPECT_EQ(dlg->ItemData(top[0]), nullptr);
    select(top[0]);
    click(dlg->delete_button);
    EXPECT_EQ(said(), Texts{"Selected item is not a note. Please select a specific note entry to delete."});
    EXPECT_EQ(sounds(), (Texts{"button.wav", "info.wav"}));
}

TEST_F(DiaryView, YearsNewestFirstThenMonthsDaysMoodsAndNotesInOrder) {
    // Notes are added out of order, so the order found in the tree has to come from the tree and
    // not from the order of adding.
    ASSERT_TRUE(store->add_note(at(2023, 7, 1, 8, 0), "old", "happy"));
    ASSERT_TRUE(store->add_note(at(2025, 1, 2, 8, 0), "new", "happy"));
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 11, 0), "eleven", "happy"));
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 9, 0), "nine", "happy"));
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 10, 0), "ten", "sad"));
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 21, 5, 9, 123456), std::string(256, 'x'), "no-such-mood"));
    ASSERT_TRUE(store->add_note(at(2024, 2, 29, 12, 0), "first line\r\nsecond\nthird", "ordinary"));
    open();
    EXPECT_EQ(texts(children({})), (Texts{"2025", "2024", "2023"}));
    // Only the newest year starts open. The other years and the months inside the newest one stay
    // closed.
    EXPECT_TRUE(dlg->tree->IsExpanded(item({0})));
    EXPECT_FALSE(dlg->tree->IsExpanded(item({1})));
    EXPECT_FALSE(dlg->tree->IsExpanded(item({0, 0})));
    // The newest year is the row the tree opens on, so a screen reader reads it.
    EXPECT_EQ(dlg->tree->GetSelection(), item({0}));
    EXPECT_EQ(dlg->tree->GetCurrentItem(), item({0}));

    // Years run newest first, but inside a year the months, days and times run forwards. Position
    // 1 is 2024, the year with enough notes to show every level.
    EXPECT_EQ(texts(children(item({1}))), (Texts{"02 - February", "03 - March"}));
    EXPECT_EQ(texts(children(item({1, 1}))), (Texts{"05 (Tuesday)"}));
    EXPECT_EQ(texts(children(item({1, 1, 0}))), (Texts{"Happy", "Sad", "Unknown Mood"}));
    EXPECT_EQ(texts(children(item({1, 1, 0, 0}))), (Texts{"09:00 AM: nine", "11:00 AM: eleven"}));
    // The unknown mood keeps its note in view under "Unknown Mood". The text has 256 characters,
    // one over the limit, so it is cut to 255 with dots.
    EXPECT_EQ(texts(children(item({1, 1, 0, 2}))), (Texts{"09:05 PM: " + std::string(255, 'x') + "..."}));
    EXPECT_EQ(texts(children(item({1, 0, 0, 0}))), (Texts{"12:00 PM: first line second\nthird"}));

    // The path leads through 2024, March, day 05 and Sad to its only note, the one saved at 10:00.
    const ui::DiaryTreeItemData* note = dlg->ItemData(item({1, 1, 0, 1, 0}));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->kind, "note");
    // The data holds the store's own keys and not the labels shown, because those keys are what
    // finds the note again. The time key has six digits for the microseconds even when they are
    // zero.
    EXPECT_EQ(std::vector<std::string>({note->year_str, note->month_str, note->day_str, note->time_key}),
              (std::vector<std::string>{"2024", "03", "05", "10:00:00.000000"}));
    EXPECT_EQ(note->note, (notes::Tree{{"text", "ten"}, {"mood", "sad"}}));
    EXPECT_EQ(dlg->ItemData(item({1, 1, 0, 1}))->kind, "mood_group");
    EXPECT_EQ(dlg->ItemData(item({1, 1, 0, 1}))->mood_key, "sad");
    EXPECT_EQ(dlg->ItemData(item({1, 1, 0}))->kind, "day");
    EXPECT_EQ(dlg->ItemData(item({1, 1}))->kind, "month");
    EXPECT_EQ(dlg->ItemData(item({1}))->kind, "year");
}

TEST_F(DiaryView, EditAndDeleteNeedANoteSelected) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 9, 0), "n", "happy"));
    open();
    // Records each modal dialog that opens. Its empty list at the end shows that none of these
    // clicks got as far as an editor or a confirmation.
    ModalResponder user;
    // Opening selects the newest year, so the selection is cleared to reach the "nothing selected"
    // message.
    dlg->tree->UnselectAll();
    click(dlg->edit_button);
    EXPECT_EQ(said(), Texts{"Please select a note to edit."});
    EXPECT_EQ(sounds(), (Texts{"button.wav", "error.wav"}));
    click(dlg->delete_button);
    EXPECT_EQ(said(), Texts{"Please select a note to delete."});
    // The four paths are a year, a month, a day and a mood group, the levels above a note. Each
    // gives the same refusal, with the info sound and not the error sound.
    for (auto path : {std::initializer_list<int>{0}, {0, 0}, {0, 0, 0}, {0, 0, 0, 0}}) {
        select(item(path));
        click(dlg->edit_button);
        EXPECT_EQ(said(), Texts{"Selected item is not a note. Please select a specific note entry to edit."});
        EXPECT_EQ(sounds(), (Texts{"button.wav", "info.wav"}));
    }
    EXPECT_TRUE(user.titles.empty());
}

TEST_F(DiaryView, EditingANoteRefillsTheTreeUnderItsNewMood) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 14, 5, 9, 123456), "before", "happy"));
    open();
    ModalResponder user;
    // Plays the user inside the modal loop: fills in the editor, saves, and returns the code that
    // the save set. A dialog of another kind is cancelled.
    user.answer = [](wxDialog* d) {
        auto* editor = dynamic_cast<ui::NoteEntryDialog*>(d);
        if (!editor) return static_cast<int>(wxID_CANCEL);
        editor->note_text_ctrl->SetValue("after");
        editor->mood_choice->SetSelection(2);  // "sad"
        editor->SaveAndPotentiallyClose();
        return editor->GetReturnCode();
    };
    select(item({0, 0, 0, 0, 0}));
    click(dlg->edit_button);
    EXPECT_EQ(user.titles, Texts{"Edit Note - 05/03/2024 02:05 PM"});
    EXPECT_EQ(said(), Texts{"Note updated successfully."});
    EXPECT_EQ(sounds(), (Texts{"button.wav", "button.wav", "button.wav"}));
    // The note was the only one under Happy, so that group is gone. The note keeps its time,
    // because editing changes the text and the mood but not the key.
    EXPECT_EQ(texts(children(item({0, 0, 0}))), Texts{"Sad"});
    EXPECT_EQ(texts(children(item({0, 0, 0, 0}))), Texts{"02:05 PM: after"});

    // Enter on a note opens the editor with one click; cancelled, nothing changes.
    user.titles.clear();
    user.answer = nullptr;
    wxDataViewEvent activated(wxEVT_DATAVIEW_ITEM_ACTIVATED, dlg->tree, item({0, 0, 0, 0, 0}));
    dlg->OnTreeItemActivated(activated);
    EXPECT_EQ(user.titles, Texts{"Edit Note - 05/03/2024 02:05 PM"});
    said();
    EXPECT_EQ(sounds(), Texts{"button.wav"});
    // Activating a row that is not a note opens no editor, so the count stays at the one title
    // already recorded.
    wxDataViewEvent on_year(wxEVT_DATAVIEW_ITEM_ACTIVATED, dlg->tree, item({0}));
    dlg->OnTreeItemActivated(on_year);
    EXPECT_EQ(user.titles.size(), 1u);
    // The key still has its microseconds, and the cancelled editor has left the saved text and
    // mood alone.
    EXPECT_EQ(store->get_note_by_path("2024", "03", "05", "14:05:09.123456"),
              (notes::Tree{{"text", "after"}, {"mood", "sad"}}));
}

TEST_F(DiaryView, DeletingAsksFirstAndTakesEmptyLevelsAlong) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 14, 5, 9), std::string(80, 'a'), "happy"));
    ASSERT_TRUE(store->add_note(at(2023, 1, 1, 9, 0), "ok", "happy"));
    open();
    ModalResponder user;
    int answer = wxID_NO;
    // Captures answer by reference, so changing the variable later turns the same responder from
    // No to Yes.
    user.answer = [&](wxDialog*) { return answer; };
    select(item({0, 0, 0, 0, 0}));
    click(dlg->delete_button);
    ASSERT_EQ(user.titles, Texts{"Confirm Deletion"});
    EXPECT_EQ(user.messages[0], "Are you sure you want to delete the note from 05/03/2024 at 02:05 PM?\nPreview: " +
                                    std::string(50, 'a') + "...");
    said();
    EXPECT_EQ(sounds(), Texts{"button.wav"});
    EXPECT_TRUE(dlg->tree->GetSelection().IsOk());  // answered No: nothing changed
    EXPECT_EQ(texts(children({})), (Texts{"2024", "2023"}));

    answer = wxID_YES;
    click(dlg->delete_button);
    // The note was the only one in 2024, so its mood, day, month and year go with it. The
    // selection moves to the nearest row left, and its label is spoken after the result.
    EXPECT_EQ(said(), (Texts{"Note deleted.", "Now on 2023."})) << "a row stays chosen, and said";
    EXPECT_EQ(sounds(), (Texts{"button.wav", "delete.wav"}));
    EXPECT_EQ(texts(children({})), Texts{"2023"});
    EXPECT_EQ(dlg->tree->GetSelection(), item({0}));

    // A delete the store refuses says so and leaves the tree.
    std::filesystem::remove_all(env->data_dir());
    // A plain file now stands where the data folder was, so the store cannot write and the delete
    // has to fail.
    orvane::testing::write_text(env->data_dir(), "not a folder");
    // The same path now leads to the 2023 note, since 2023 has moved up to position 0.
    select(item({0, 0, 0, 0, 0}));
    click(dlg->delete_button);
    EXPECT_EQ(said(), Texts{"Failed to delete note."});
    EXPECT_EQ(sounds(), (Texts{"button.wav", "error.wav"}));
    EXPECT_EQ(texts(children({})), Texts{"2023"});
    EXPECT_TRUE(store->get_note_by_path("2023", "01", "01", "09:00:00.000000"));  // still there, as on disk
}

// After a delete the next note is chosen, with the cursor, so the next Delete acts on it.
TEST_F(DiaryView, ADeleteLeavesTheNextNoteChosen) {
    // Three notes in one group allow both cases: deleting the middle one moves on to the note
    // after it, and deleting the last one moves back to the note before it.
    for (int hour : {9, 10, 11}) ASSERT_TRUE(store->add_note(at(2024, 3, 5, hour, 0), "n", "happy"));
    open();
    for (auto path : {std::initializer_list<int>{0, 0}, {0, 0, 0}, {0, 0, 0, 0}}) dlg->tree->Expand(item(path));
    ModalResponder user;
    user.answer = [](wxDialog*) { return static_cast<int>(wxID_YES); };
    select(item({0, 0, 0, 0, 1}));  // 10:00
    // The cursor is set along with the selection, so the test starts as it would for a keyboard
    // user, with both on the same row.
    dlg->tree->SetCurrentItem(item({0, 0, 0, 0, 1}));
    said();
    click(dlg->delete_button);
    EXPECT_EQ(said(), (Texts{"Note deleted.", "Now on 11:00 AM: n."}));
    EXPECT_EQ(text(dlg->tree->GetSelection()), "11:00 AM: n");
    // If the two were on different rows, the keyboard would go on from one note while Delete acted
    // on another.
    EXPECT_EQ(dlg->tree->GetSelection(), dlg->tree->GetCurrentItem());
    click(dlg->delete_button);  // the last of its group: the one before it
    EXPECT_EQ(said(), (Texts{"Note deleted.", "Now on 09:00 AM: n."}));
    EXPECT_FALSE(store->get_note_by_path("2024", "03", "05", "11:00:00.000000"));
    EXPECT_TRUE(store->get_note_by_path("2024", "03", "05", "09:00:00.000000"));
}

TEST_F(DiaryView, EscapeAndCloseLeaveSilentlyAndTogglesTurnThePage) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 9, 0), "n", "happy"));
    open();
    // Sent as a char hook event straight to the handler. Not skipped means that the dialog has
    // used the key itself.
    wxKeyEvent esc = key(WXK_ESCAPE, false, false, wxEVT_CHAR_HOOK);
    dlg->OnCharHook(esc);
    EXPECT_FALSE(esc.GetSkipped());
    EXPECT_EQ(dlg->GetReturnCode(), wxID_CANCEL);
    // Clears the code left by Escape, so the next check shows that the close button sets it too.
    dlg->SetReturnCode(0);
    click(dlg->close_button);
    EXPECT_EQ(dlg->GetReturnCode(), wxID_CANCEL);
    // said() comes first because it also refreshes the sounds. Both lists are empty, so this
    // button makes no click sound, unlike Edit and Delete.
    EXPECT_TRUE(said().empty());
    EXPECT_TRUE(played().empty());
    // The event is made by hand and given to the handler, so the sound is tested without opening a
    // row.
    wxDataViewEvent toggled(wxEVT_DATAVIEW_ITEM_EXPANDED, dlg->tree, item({0, 0}));
    dlg->OnItemToggled(toggled);
    said();
    EXPECT_EQ(played(), Texts{"turn.wav"});
}

// The dialog's store read its notes before the changes below, so it has to pick up another
// manager's writes when it looks again.
TEST_F(DiaryView, NotesChangedElsewhereShowAtTheNextLookWithTheCursorOnItsNote) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 9, 0), "nine", "happy"));
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 10, 0), "ten", "happy"));
    ASSERT_TRUE(store->add_note(at(2023, 1, 1, 9, 0), "old", "happy"));
    open();
    for (auto path : {std::initializer_list<int>{0, 0}, {0, 0, 0}, {0, 0, 0, 0}}) dlg->tree->Expand(item(path));
    dlg->tree->Collapse(item({0}));
    dlg->tree->Expand(item({0}));
    const wxDataViewItem ten = item({0, 0, 0, 0, 1});
    dlg->tree->Select(ten);
    dlg->tree->SetCurrentItem(ten);
    said();
    {
        // Works on the same home through its own manager. The block ends before the dialog looks,
        // so the changes can reach it only through what was saved.
        notes::NoteManager other;  // a second copy of the program
        ASSERT_TRUE(other.add_note(at(2024, 3, 5, 8, 0), "eight", "happy"));
        // Carries the text and mood as last seen, along with the key. The store compares them with
        // what it holds now, so a change based on stale text can be refused.
        const notes::SeenNote was{"2024", "03", "05", "10:00:00.000000", {{"text", "ten"}, {"mood", "happy"}}};
        ASSERT_TRUE(other.update_note(was, was.note, "ten, changed", "happy").done());
        ASSERT_TRUE(other.delete_note({"2023", "01", "01", "09:00:00.000000", {{"text", "old"}, {"mood", "happy"}}})
                        .done());
    }
    // Called directly, so the test does not have to wait for whatever would make the dialog look
    // by itself.
    dlg->LookAtStore();
    EXPECT_EQ(texts(children({})), Texts{"2024"});
    // The 08:00 note comes in ahead of the others and moves the chosen note from position 1 to
    // position 2. The cursor can follow it only by its key, because both its place and its text
    // have changed.
    EXPECT_EQ(texts(children(item({0, 0, 0, 0}))), (Texts{"08:00 AM: eight", "09:00 AM: nine", "10:00 AM: ten, changed"}));
    const wxDataViewItem current = dlg->tree->GetCurrentItem();
    EXPECT_EQ(text(current), "10:00 AM: ten, changed") << "the same note, at its new place";
    EXPECT_EQ(dlg->tree->GetSelection(), current);
    said();
    EXPECT_EQ(sounds(), Texts{}) << "the program's own opening of rows turns no page";

    // Its note gone, the cursor stays on what held it.
    {
        notes::NoteManager other;
        ASSERT_TRUE(other.delete_note({"2024", "03", "05", "10:00:00.000000", {{"text", "ten, changed"}, {"mood", "happy"}}})
                        .done());
    }
    dlg->LookAtStore();
    // With the note gone, the cursor goes up to the mood group that held it, although that group
    // still has other notes.
    EXPECT_EQ(text(dlg->tree->GetCurrentItem()), "Happy");
    EXPECT_EQ(texts(children(item({0, 0, 0, 0}))), (Texts{"08:00 AM: eight", "09:00 AM: nine"}));
}

// A delete applies to the note as the user saw it. If the store now holds something else under the
// same key, nothing is removed and the new text is read out.
TEST_F(DiaryView, ADeleteOfANoteChangedOrGoneElsewhereIsRefusedAndSaid) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 14, 5, 9), "as listed", "happy"));
    open();
    ModalResponder user;
    user.answer = [](wxDialog*) { return static_cast<int>(wxID_YES); };
    // The note as the tree lists it. The time key ends in six zeros because at() was called
    // without microseconds.
    const notes::SeenNote listed{"2024", "03", "05", "14:05:09.000000", {{"text", "as listed"}, {"mood", "happy"}}};
    {
        notes::NoteManager other;
        ASSERT_TRUE(other.update_note(listed, listed.note, "rewritten elsewhere", "sad").done());
    }
    select(item({0, 0, 0, 0, 0}));
    dlg->tree->SetCurrentItem(item({0, 0, 0, 0, 0}));
    click(dlg->delete_button);
    // The question still shows the old text, because the tree has not been refilled. The conflict
    // is found only after the user has answered Yes.
    EXPECT_EQ(user.messages.back(),
              "Are you sure you want to delete the note from 05/03/2024 at 02:05 PM?\nPreview: as listed...");
    EXPECT_EQ(said(), Texts{"This note was changed elsewhere, so it was not deleted. It now reads: rewritten elsewhere "
                            "(Sad)."});
    EXPECT_EQ(sounds(), (Texts{"button.wav", "error.wav"}));
    // Both sides are plain json objects, so the order of the keys does not matter.
    EXPECT_EQ(nlohmann::json(store->get_note_by_path("2024", "03", "05", "14:05:09.000000").value()),
              (nlohmann::json{{"text", "rewritten elsewhere"}, {"mood", "sad"}}));
    // Back on the note the user heard, as it is now: deleting it again deletes what they heard.
    EXPECT_EQ(text(dlg->tree->GetCurrentItem()), "02:05 PM: rewritten elsewhere");
    // The refused delete has refilled the tree and put the cursor on the note, so the second click
    // asks about the new text and matches what the store holds.
    click(dlg->delete_button);
    EXPECT_EQ(user.messages.back(),
              "Are you sure you want to delete the note from 05/03/2024 at 02:05 PM?\nPreview: rewritten elsewhere...");
    EXPECT_EQ(said(), Texts{"Note deleted."});

    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 14, 5, 9), "again", "happy"));
    // The note went into the store behind the dialog's back, so the tree is refilled to list it
    // before the other manager deletes it.
    dlg->PopulateTree();
    {
        notes::NoteManager other;
        ASSERT_TRUE(other.delete_note({"2024", "03", "05", "14:05:09.000000", {{"text", "again"}, {"mood", "happy"}}})
                        .done());
        // Keeps March alive. Day 05 disappears with its only note, so the nearest level left above
        // the lost note is the month, and that is the row chosen and spoken.
        ASSERT_TRUE(other.add_note(at(2024, 3, 6, 9, 0), "added elsewhere", "happy"));
    }
    select(item({0, 0, 0, 0, 0}));
    click(dlg->delete_button);
    EXPECT_EQ(said(), (Texts{"This note was already deleted elsewhere.", "Now on 03 - March."}));
    EXPECT_EQ(text(dlg->tree->GetSelection()), "03 - March");
    EXPECT_EQ(sounds(), (Texts{"button.wav", "error.wav"}));
    // The note added by the other manager is still stored after the refused delete.
    EXPECT_EQ(nlohmann::json(store->get_note_by_path("2024", "03", "06", "09:00:00.000000").value()),
              (nlohmann::json{{"text", "added elsewhere"}, {"mood", "happy"}}));
}
