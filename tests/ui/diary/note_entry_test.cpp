// Writing and editing a note: Enter saves, Shift+Enter breaks the line, Escape leaves, and
// what is said and played on each road.
#include "ui/diary/note_entry_dialog.h"

#include <regex>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "diary_ui_support.h"
#include "ui/core/accessibility.h"
#include "ui/diary/diary_feedback.h"

using namespace orvane;
using orvane::testing::at;
using orvane::testing::key;
using Texts = std::vector<std::string>;

namespace {

// Tests the note dialog by calling its key handlers directly with made-up events, then checking
// the store, the spoken texts, the sounds and the return code. open() leaves the dialog in dlg,
// where press() and choose() find it, and ties its clock to the now member, so the time key of a
// stored note is known beforehand. A new note leaves the dialog open and emptied for the next one,
// while a saved edit ends it with wxID_OK. The later tests change the data folder or the stored
// note behind the dialog's back to see that a refused save keeps the typed text.
class NoteEntry : public orvane::testing::DiaryUiTest {
protected:
    ui::NoteEntryDialog* open(std::optional<ui::ExistingNote> existing = std::nullopt) {
        // The title test and the std::move stand in one argument list, whose order of evaluation
        // is not fixed. A moved-from optional still reports that it holds a value, so the title
        // comes out right either way.
        dlg = new ui::NoteEntryDialog(nullptr, existing ? "Edit Note" : "Write New Note", *store, std::move(existing));
        // The lambda reads now at each call, so moving now forward in a test also moves the clock
        // of a dialog already open.
        dlg->clock = [this] { return now; };
        return dlg;
    }
    void TearDown() override {
        // The dialog goes before the base class takes down the store it was built on. A test that
        // destroys its dialog must open another or set dlg to null, or the old pointer would be
        // used again here.
        if (dlg) dlg->Destroy();
        DiaryUiTest::TearDown();
    }
    void press(int code, bool shift = false, bool ctrl = false, bool* passed_on = nullptr) {
        // The handler is called directly, so the text control does not act on the key itself.
        // GetSkipped() tells whether the handler let it through to the control.
        wxKeyEvent e = key(code, shift, ctrl);
        dlg->OnTextCtrlKeyEvent(e);
        if (passed_on) *passed_on = e.GetSkipped();
    }
    void choose(const std::string& mood) {
        // The position in mood_keys is also the row in mood_choice. The mood must be one of the
        // keys: an unknown one would give a row one past the last.
        auto it = std::find(dlg->mood_keys.begin(), dlg->mood_keys.end(), mood);
        dlg->mood_choice->SetSelection(static_cast<int>(it - dlg->mood_keys.begin()));
    }
    notes::Moment now = at(2025, 3, 14, 21, 7, 33, 250114);
    ui::NoteEntryDialog* dlg = nullptr;
};

}  // namespace

TEST_F(NoteEntry, ANewNoteIsStoredTrimmedUnderItsMomentAndTheDialogStaysForTheNext) {
    open();
    EXPECT_EQ(dlg->GetTitle(), "Write New Note");
    EXPECT_EQ(ui::get_accessible_name(dlg->note_text_ctrl), "Write your note here. Press Enter to save, Escape to close.");
    EXPECT_EQ(ui::get_accessible_name(dlg->mood_choice), "Current Mood:");
    EXPECT_EQ(dlg->mood_keys.front(), "ordinary");
    // Keys and display names are parallel lists, so they must be of equal length for a row to
    // stand for the same mood in both.
    EXPECT_EQ(dlg->mood_keys.size(), dlg->mood_display_names.size());
    EXPECT_EQ(dlg->mood_choice->GetSelection(), 0);

    // Trimming takes the outer blanks and the last line break but leaves the break between the two
    // lines.
    dlg->note_text_ctrl->SetValue("  two words\non two lines  \n");
    choose("happy");
    bool passed_on = true;
    press(WXK_RETURN, false, false, &passed_on);
    EXPECT_FALSE(passed_on);  // no line break goes in
    // The path comes from now, zero-padded: month 3 becomes "03", and 21:07:33 with 250114
    // microseconds becomes "21:07:33.250114".
    EXPECT_EQ(store->get_note_by_path("2025", "03", "14", "21:07:33.250114"),
              (notes::Tree{{"text", "two words\non two lines"}, {"mood", "happy"}}));
    EXPECT_EQ(dlg->GetNoteText(), "");
    EXPECT_TRUE(said().empty());
    ASSERT_EQ(played().size(), 1u);
    // Any of the five writing sounds will do, so the name is matched by pattern.
    EXPECT_TRUE(std::regex_match(played()[0], std::regex("Writing[1-5]\\.wav"))) << played()[0];
    EXPECT_EQ(config::current_mood.get(), "happy");

    // Ctrl+Enter saves too; a second and third note get their own moments.
    now += std::chrono::seconds(1);
    dlg->note_text_ctrl->SetValue("second");
    press(WXK_RETURN, false, true);
    now += std::chrono::seconds(1);
    dlg->note_text_ctrl->SetValue("third");
    press(WXK_RETURN);
    // The three keys under day 14 are 21:07:33.250114, 21:07:34.250114 and 21:07:35.250114.
    // Without the added seconds the notes would share one moment.
    EXPECT_EQ(store->get_all_notes_structured()->at("2025").at("03").at("14").size(), 3u);
    EXPECT_EQ(dlg->mood_choice->GetSelection(), 1);  // the mood stays chosen

    // The next new-note dialog of this run starts on the last saved mood.
    dlg->Destroy();
    open();
    EXPECT_EQ(dlg->mood_keys[static_cast<size_t>(dlg->mood_choice->GetSelection())], "happy");
}

TEST_F(NoteEntry, BlankTextLineBreaksAndOtherEntersDoNotSave) {
    open();
    // Nothing but blanks, a line break and a tab, so trimming leaves an empty text.
    dlg->note_text_ctrl->SetValue(" \n\t ");
    choose("sad");
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{"Note cannot be empty."});
    EXPECT_EQ(played(), Texts{"penClick.wav"});
    // Choosing a mood in the list does not store it; the refused save leaves it at "ordinary".
    EXPECT_EQ(config::current_mood.get(), "ordinary");
    EXPECT_TRUE(store->get_all_notes_structured()->empty());
    EXPECT_EQ(dlg->GetNoteText(), " \n\t ");

    for (auto [code, shift] : {std::pair<int, bool>{WXK_RETURN, true}, {WXK_NUMPAD_ENTER, false}, {'a', false}}) {
        // Starts as false, so a true below can come only from the handler skipping the event.
        bool passed_on = false;
        press(code, shift, false, &passed_on);
        EXPECT_TRUE(passed_on) << code;
    }
    EXPECT_TRUE(store->get_all_notes_structured()->empty());
    EXPECT_TRUE(said().empty());
}

TEST_F(NoteEntry, EscapeLeavesOnceWithItsSoundAndKeepsWhatWasSaved) {
    open();
    dlg->note_text_ctrl->SetValue("kept");
    press(WXK_RETURN);
    // Drops what the save said and played, so that the check of played() below sees the sound of
    // Escape alone.
    said();
    wxKeyEvent hook = key(WXK_ESCAPE, false, false, wxEVT_CHAR_HOOK);
    dlg->OnDialogCharHook(hook);
    EXPECT_FALSE(hook.GetSkipped());
    EXPECT_EQ(dlg->GetReturnCode(), wxID_CANCEL);
    said();
    EXPECT_EQ(played(), Texts{"openDiary.wav"});
    // The top level of the tree is the year, so 1 means that 2025 is there with the saved note
    // under it.
    EXPECT_EQ(store->get_all_notes_structured()->size(), 1u);
    // Other keys must be passed on by the hook, or Tab could no longer move between the controls.
    wxKeyEvent tab = key(WXK_TAB, false, false, wxEVT_CHAR_HOOK);
    dlg->OnDialogCharHook(tab);
    EXPECT_TRUE(tab.GetSkipped());
}

TEST_F(NoteEntry, EditingRewritesTextAndMoodUnderTheSameKeys) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 14, 5, 9, 123456), "old text", "sad"));
    auto note = store->get_note_by_path("2024", "03", "05", "14:05:09.123456").value();
    open(ui::ExistingNote{"2024", "03", "05", "14:05:09.123456", note});
    EXPECT_EQ(dlg->GetNoteText(), "old text");
    EXPECT_EQ(dlg->mood_keys[static_cast<size_t>(dlg->mood_choice->GetSelection())], "sad");
    EXPECT_EQ(ui::get_accessible_name(dlg->note_text_ctrl),
              "Edit your note. Press Enter to save changes, Escape to cancel.");

    dlg->note_text_ctrl->SetValue(" new text ");
    choose("calm");
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{"Note updated successfully."});
    EXPECT_EQ(played(), Texts{"button.wav"});
    // Unlike a new note, a saved edit ends the dialog.
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    // The key is still the one from 2024, although the dialog's clock stands in 2025: an edit does
    // not file the note anew.
    EXPECT_EQ(store->get_note_by_path("2024", "03", "05", "14:05:09.123456"),
              (notes::Tree{{"text", "new text"}, {"mood", "calm"}}));
    EXPECT_EQ(config::current_mood.get(), "calm");
}

TEST_F(NoteEntry, MissingOrUnknownMoodsPreselectOrdinary) {
    for (const notes::Tree& record : {notes::Tree{{"text", "t"}}, notes::Tree{{"text", "t"}, {"mood", "gloomy-ish"}}}) {
        // The store holds no such note, which does not matter here: the selection comes from the
        // record handed in, and nothing is saved.
        open(ui::ExistingNote{"2024", "03", "05", "14:05:09.123456", record});
        EXPECT_EQ(dlg->mood_choice->GetSelection(), 0) << record.dump();
        dlg->Destroy();
        dlg = nullptr;
    }
    // A new note starts on the stored mood, so that too may be a key the list does not have.
    config::current_mood = "no-such-mood";
    open();
    EXPECT_EQ(dlg->mood_choice->GetSelection(), 0);
}

TEST_F(NoteEntry, AStoreThatCannotSaveKeepsTheDialogAndTheText) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 14, 5, 9), "old", "sad"));
    // The data folder gone and a file in its place: saving fails from now on.
    std::filesystem::remove_all(env->data_dir());
    // With a file at that path the folder cannot simply be created again, so the save has to fail.
    orvane::testing::write_text(env->data_dir(), "not a folder");
    open();
    dlg->note_text_ctrl->SetValue("new");
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{"Failed to save note."});
    EXPECT_EQ(played(), Texts{"error.wav"});
    EXPECT_EQ(dlg->GetNoteText(), "new");
    dlg->Destroy();

    // at() was called without microseconds above, so the time key ends in ".000000".
    open(ui::ExistingNote{"2024", "03", "05", "14:05:09.000000", notes::Tree{{"text", "old"}, {"mood", "sad"}}});
    // Gives the return code a known value, so the check below speaks of this Enter.
    dlg->SetReturnCode(0);
    dlg->note_text_ctrl->SetValue("changed");
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{"Failed to update note."});
    EXPECT_EQ(played(), Texts{"error.wav"});
    EXPECT_NE(dlg->GetReturnCode(), wxID_OK);
    // The folder is gone, so this answer comes from what the store holds in memory: the failed
    // edit must not stay behind there.
    EXPECT_EQ(store->get_note_by_path("2024", "03", "05", "14:05:09.000000"),
              (notes::Tree{{"text", "old"}, {"mood", "sad"}}));
    dlg->Destroy();

    // A diary file that another program left unreadable is named as the reason.
    std::filesystem::remove(env->data_dir());
    std::filesystem::create_directories(env->data_dir());
    orvane::testing::write_text(env->notes_file(), "gAAAAA-not-a-token");
    open();
    dlg->note_text_ctrl->SetValue("new");
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{ui::diary::unreadable_text(config::get_translation_func())});
    EXPECT_EQ(dlg->GetNoteText(), "new");
    // The refused save must leave the file exactly as it was, since writing over it would lose
    // whatever it held.
    EXPECT_EQ(orvane::testing::read_text(env->notes_file()), "gAAAAA-not-a-token");
}

TEST_F(NoteEntry, AnEditOfANoteChangedOrDeletedElsewhereIsRefusedAndSaidThenSavedOnWhatWasHeard) {
    ASSERT_TRUE(store->add_note(at(2024, 3, 5, 14, 5, 9), "as opened", "sad"));
    // The record as the user saw it. A save is checked against it, and a stored note that differs
    // counts as changed elsewhere.
    const notes::SeenNote opened{"2024", "03", "05", "14:05:09.000000", {{"text", "as opened"}, {"mood", "sad"}}};
    open(ui::ExistingNote{opened.year, opened.month, opened.day, opened.time_key, opened.note});
    {
        notes::NoteManager other;  // a second copy of the program
        ASSERT_TRUE(other.update_note(opened, opened.note, "their text", "happy").done());
    }
    dlg->note_text_ctrl->SetValue("my text");
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{"This note was changed elsewhere, so your changes were not saved. It now reads: their "
                            "text (Happy). Press Enter to save yours in its place, or Escape to keep it as it is."});
    EXPECT_EQ(played(), Texts{"error.wav"});
    EXPECT_NE(dlg->GetReturnCode(), wxID_OK);
    EXPECT_EQ(dlg->GetNoteText(), "my text");
    // Plain nlohmann::json sorts the keys of an object, so the order in which text and mood were
    // written does not matter.
    EXPECT_EQ(nlohmann::json(store->get_note_by_path("2024", "03", "05", "14:05:09.000000").value()),
              (nlohmann::json{{"text", "their text"}, {"mood", "happy"}}));
    // Told, the user saves theirs: the mood they left alone stays as the other copy set it.
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{"Note updated successfully."});
    EXPECT_EQ(nlohmann::json(store->get_note_by_path("2024", "03", "05", "14:05:09.000000").value()),
              (nlohmann::json{{"text", "my text"}, {"mood", "happy"}}));
    dlg->Destroy();

    // Deleted elsewhere: said, and only the next Enter files it again.
    const notes::SeenNote now{"2024", "03", "05", "14:05:09.000000", {{"text", "my text"}, {"mood", "happy"}}};
    open(ui::ExistingNote{now.year, now.month, now.day, now.time_key, now.note});
    {
        notes::NoteManager other;
        ASSERT_TRUE(other.delete_note(now).done());
    }
    dlg->note_text_ctrl->SetValue("kept after all");
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{"This note was deleted elsewhere, so your changes were not saved. Press Enter to save it "
                            "again, or Escape to leave it deleted."});
    // The first Enter only told of the deletion and must not have brought the note back.
    EXPECT_FALSE(store->get_note_by_path("2024", "03", "05", "14:05:09.000000"));
    press(WXK_RETURN);
    EXPECT_EQ(said(), Texts{"Note updated successfully."});
    // The note returns under its old key of 2024, with the mood the dialog was opened with.
    EXPECT_EQ(nlohmann::json(store->get_note_by_path("2024", "03", "05", "14:05:09.000000").value()),
              (nlohmann::json{{"text", "kept after all"}, {"mood", "happy"}}));
}
