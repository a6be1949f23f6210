// The personal-event dialogs, built under the test display; their modal steps replaced.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/init.h>
#include <wx/radiobox.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "holidays_fixture.h"
#include "ui/core/accessibility.h"
#include "ui/core/row_tree.h"
#include "ui/personal_events/personal_event_dialogs.h"

using namespace orvane;
using namespace orvane::holidays::test;
using namespace orvane::ui;
using orvane::testing::read_text;
using orvane::testing::write_text;
using nlohmann::ordered_json;

namespace {

// The initializer of the static runs on the first call and its result is kept, so wx is started
// once for the whole test program and later tests get the same answer. argc, name and argv are
// static because wxEntryStart takes argc by reference and wx may go on using the arguments after
// the lambda has returned.
bool gui_ready() {
    static bool ok = [] {
        // The application object has to be set before wxEntryStart, which then uses it instead of
        // creating one of its own. CallOnInit works on the same object through wxTheApp.
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char name[] = "test_holidays";
        static char* argv[] = {name, nullptr};
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    return ok;
}

// Calls the save handler directly, so it has finished when this returns and no event loop is
// needed. The tests then read the outcome from the return code, the recorded messages and the
// file.
void click_save(AddEditPersonalEventDialog& dlg) {
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    dlg.OnSave(click);
}

// The date most editors here open on. It is stored as "2024-05-10" for a one-time event and as
// "05-10" for a recurring one.
dates::Date may_10_2024() { return std::chrono::year{2024} / std::chrono::May / std::chrono::day{10}; }

// The real dialog with its three modal steps overridden: messages and questions are recorded as
// UTF-8 and answered at once from the fields below. A box shown for real would wait for a user and
// hang the test.
class Editor : public AddEditPersonalEventDialog {
public:
    using AddEditPersonalEventDialog::AddEditPersonalEventDialog;
    std::vector<std::pair<std::string, std::string>> errors;  // (text, title)
    void save() { click_save(*this); }
    // SetStringSelection changes the choice without sending an event, so the change handler is
    // called by hand. Without that call the custom type field would not be shown or hidden.
    void choose_type(const std::string& shown) {
        choice_type->SetStringSelection(wxString::FromUTF8(shown));
        wxCommandEvent change(wxEVT_CHOICE);
        OnTypeChange(change);
    }

    // Holds the text of both kinds of question in the order they were put, so a check on its size
    // also shows that no further question was asked.
    std::vector<std::string> asked;
    bool answer_yes = true;
    // Three answers: true keeps the values in the file, false keeps the user's, and an empty
    // optional cancels the save.
    std::optional<bool> keep_saved = true;

protected:
    void ShowError(const wxString& text, const wxString& title) override {
        errors.emplace_back(text.utf8_string(), title.utf8_string());
    }
    bool AskYesNo(const wxString& text, const wxString&) override {
        asked.push_back(text.utf8_string());
        return answer_yes;
    }
    std::optional<bool> AskKeepSaved(const wxString& text) override {
        asked.push_back(text.utf8_string());
        return keep_saved;
    }
};

class DialogTest : public HolidaysTest {
protected:
    // The display is checked first, since wx cannot start without one; GTEST_SKIP returns from
    // here and the test body is not run. The base set-up comes last, after the GUI is known to
    // work.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_TRUE(gui_ready());
        HolidaysTest::SetUp();
    }
    // Reads and parses the file anew on each call, so checks see what was written and not what a
    // dialog remembers. Parsing throws on damaged text; tests with a broken file compare the raw
    // text instead.
    ordered_json stored() { return ordered_json::parse(read_text(events_file())); }
};

TEST_F(DialogTest, AddsAnEventUnderTheDateItWasOpenedOn) {
    for (bool recurring : {false, true}) {
        SCOPED_TRACE(recurring);
        // The second pass has to start without a file. Otherwise the event of the first pass would
        // still be there and the size check below would find two buckets.
        std::filesystem::remove(events_file());
        Editor dlg(nullptr, std::nullopt, may_10_2024());
        EXPECT_EQ(dlg.GetTitle(), "Add Personal Event");
        EXPECT_EQ(dlg.choice_type->GetStringSelection(), "Personal");
        EXPECT_FALSE(dlg.txt_custom_type->IsShown());
        EXPECT_EQ(dlg.rb_repetition->GetSelection(), 0);
        // The name is stored trimmed, while the history keeps its outer spaces and its line break.
        // Both fields carry spaces here to show the difference.
        dlg.txt_name->SetValue("  Trip  ");
        dlg.txt_history->SetValue(" line one\nline two ");
        dlg.chk_is_red_day->SetValue(true);
        dlg.rb_repetition->SetSelection(recurring ? 1 : 0);
        dlg.save();
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
        EXPECT_TRUE(dlg.errors.empty());
        const char* bucket = recurring ? "recurring" : "specific";
        const char* key = recurring ? "05-10" : "2024-05-10";
        auto doc = stored();
        // A new file gets just the bucket that was used; the other one is not written as an empty
        // object.
        EXPECT_EQ(doc.size(), 1u);
        EXPECT_EQ(doc[bucket][key]["name"], "Trip");
        EXPECT_EQ(doc[bucket][key]["history"], " line one\nline two ");
        EXPECT_EQ(doc[bucket][key]["is_red_day"], true);
        EXPECT_EQ(doc[bucket][key]["type"], "Personal");
    }
}

TEST_F(DialogTest, RefusesABlankNameAndReportsAFailedSave) {
    Editor dlg(nullptr, std::nullopt, may_10_2024());
    // Spaces alone count as blank, because the name is judged after trimming.
    dlg.txt_name->SetValue("   ");
    dlg.save();
    ASSERT_EQ(dlg.errors.size(), 1u);
    EXPECT_EQ(dlg.errors[0], (std::pair<std::string, std::string>{"Event name cannot be empty.", "Input Error"}));
    EXPECT_FALSE(std::filesystem::exists(events_file()));
    EXPECT_NE(dlg.GetReturnCode(), wxID_OK);

    // A store that cannot be written is reported.
    std::filesystem::remove_all(events_file().parent_path());
    // A valid name gets this attempt past the blank check, so the error that follows comes from
    // the write, whose folder is now gone.
    dlg.txt_name->SetValue("New");
    dlg.save();
    // Errors add up over the life of the dialog: the blank name is entry 0 and the failed write is
    // entry 1.
    ASSERT_EQ(dlg.errors.size(), 2u);
    EXPECT_EQ(dlg.errors[1],
              (std::pair<std::string, std::string>{"Failed to save event. Check logs for details.", "Save Error"}));
    EXPECT_FALSE(std::filesystem::exists(events_file()));
    EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
}

TEST_F(DialogTest, ACustomTypeIsTakenFromItsOwnField) {
    Editor dlg(nullptr, std::nullopt, may_10_2024());
    dlg.txt_name->SetValue("N");
    dlg.choose_type("Custom...");
    EXPECT_TRUE(dlg.txt_custom_type->IsShown());
    // A blank custom type does not stop the save. The event falls back to the type "Custom".
    dlg.txt_custom_type->SetValue("   ");
    dlg.save();
    EXPECT_EQ(stored()["specific"]["2024-05-10"]["type"], "Custom");

    // The same dialog is saved again, which replaces the record under the same date. The custom
    // text is trimmed on its way to the file, though the field keeps its spaces.
    dlg.txt_custom_type->SetValue("  Graduation ");
    dlg.save();
    EXPECT_EQ(stored()["specific"]["2024-05-10"]["type"], "Graduation");

    dlg.choose_type("Anniversary");
    EXPECT_FALSE(dlg.txt_custom_type->IsShown());
    // Hiding the field does not clear it, so a user who goes back to the custom choice finds the
    // text again. The save must therefore go by the choice and not by whether the field holds
    // text.
    EXPECT_EQ(dlg.txt_custom_type->GetValue(), "  Graduation ");
    dlg.save();
    EXPECT_EQ(stored()["specific"]["2024-05-10"]["type"], "Anniversary");
}

TEST_F(DialogTest, EditingOpensWithTheEventAndMovesItBetweenBuckets) {
    ASSERT_TRUE(holidays::add_personal_event("2024-05-10", false, {"Ann", "Birthday", "born", true}));
    // A listed event is the record as the list read it, its key, and whether it recurs. The flag
    // tells which bucket the key belongs to.
    ListedPersonalEvent listed{stored()["specific"]["2024-05-10"], "2024-05-10", false};
    Editor dlg(nullptr, listed, may_10_2024());
    EXPECT_EQ(dlg.GetTitle(), "Edit Personal Event");
    EXPECT_EQ(dlg.txt_name->GetValue(), "Ann");
    EXPECT_EQ(dlg.choice_type->GetStringSelection(), "Birthday");
    EXPECT_TRUE(dlg.chk_is_red_day->GetValue());

    dlg.save();  // unchanged: the same values under the same key
    // The whole record is compared, so a save without edits may neither drop nor alter a field.
    EXPECT_EQ(stored()["specific"]["2024-05-10"], listed.record);

    // Changing the repetition moves the event: "2024-05-10" under specific becomes "05-10" under
    // recurring. The old entry has to go, or the event would be listed twice. The emptied bucket
    // stays in the file as an empty object.
    dlg.rb_repetition->SetSelection(1);
    dlg.save();
    auto doc = stored();
    EXPECT_EQ(doc["specific"], ordered_json::object());
    EXPECT_EQ(doc["recurring"]["05-10"]["name"], "Ann");

    // "Graduation" is not among the offered types, so the editor shows the custom choice with the
    // text in its field. The record also lacks history and the red day flag, and the editor has to
    // open without them.
    ListedPersonalEvent own_type{{{"name", "X"}, {"type", "Graduation"}}, "05-11", true};
    Editor custom(nullptr, own_type, may_10_2024());
    EXPECT_EQ(custom.choice_type->GetStringSelection(), "Custom...");
    EXPECT_TRUE(custom.txt_custom_type->IsShown());
    EXPECT_EQ(custom.txt_custom_type->GetValue(), "Graduation");
    EXPECT_EQ(custom.rb_repetition->GetSelection(), 1);
}

// A key a hand or an older program wrote that names no date: the editor opens on today, but
// the event stays where it was, also when renamed; only a change of its repetition, which would
// need a date, is refused.
TEST_F(DialogTest, AnEventUnderAKeyThatIsNoDateStaysUnderIt) {
    // How the keys fail: there is no month 13; "2-30" lacks a leading zero and February has no
    // 30th; "2024-5-10" has a month of one digit; 2025 is not a leap year; "someday" is no date at
    // all.
    const struct {
        const char* key;
        bool recurring;
    } keys[] = {{"13-01", true}, {"2-30", true}, {"2024-5-10", false}, {"2025-02-29", false}, {"someday", false}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        ordered_json doc = ordered_json::object();
        doc[k.recurring ? "recurring" : "specific"][k.key] = {{"name", "Odd"}, {"type", "Personal"}};
        // The file is written directly, which puts the odd key in place without going through the
        // dialogs or the store's own functions.
        write_text(events_file(), doc.dump());
        const std::string bucket = k.recurring ? "recurring" : "specific";
        ListedPersonalEvent listed{doc[bucket][k.key], k.key, k.recurring};
        Editor dlg(nullptr, listed, dates::today());
        dlg.txt_name->SetValue("Renamed");
        dlg.save();
        ASSERT_TRUE(dlg.errors.empty());
        ordered_json now = stored();
        // One entry in the bucket shows that the rename replaced the record in place and did not
        // add a second one under today's date.
        EXPECT_EQ(now[bucket].size(), 1u) << now.dump();
        EXPECT_EQ(now[bucket][k.key]["name"], "Renamed");

        // Flips the repetition to the other kind, which would need a new key, and no date can be
        // taken from the old one.
        dlg.rb_repetition->SetSelection(k.recurring ? 0 : 1);
        dlg.save();
        ASSERT_EQ(dlg.errors.size(), 1u);
        EXPECT_EQ(dlg.errors[0].second, "Input Error");
        EXPECT_EQ(stored(), now) << "refused: nothing written";
    }
}

// The save merges onto the event as the file holds it: only the fields the user changed; one
// changed on both sides is asked about, naming what the file holds.
TEST_F(DialogTest, EditingMergesOntoTheEventAsTheFileHoldsIt) {
    ASSERT_TRUE(holidays::add_personal_event("2024-05-10", false, {"Ann", "Birthday", "", false}));
    // This snapshot is what the editor compares with on saving: a field that differs from it in
    // the dialog was changed by the user, one that differs in the file was changed elsewhere.
    ListedPersonalEvent listed{stored()["specific"]["2024-05-10"], "2024-05-10", false};
    // Changes one field straight in the file, as another program would, while an editor may be
    // open on the older snapshot.
    auto outside = [&](const char* field, ordered_json value) {
        ordered_json doc = stored();
        doc["specific"]["2024-05-10"][field] = value;
        write_text(events_file(), doc.dump());
    };
    {
        Editor dlg(nullptr, listed, may_10_2024());
        // The editor is already open here, so its history field still holds the old empty text.
        // Writing that back would lose the outside change.
        outside("history", "added elsewhere");
        dlg.txt_name->SetValue("Ann B.");
        dlg.save();
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
        // The two sides changed different fields, name and history, so both changes can be kept
        // without asking.
        EXPECT_TRUE(dlg.asked.empty());
        EXPECT_EQ(stored()["specific"]["2024-05-10"]["name"], "Ann B.");
        EXPECT_EQ(stored()["specific"]["2024-05-10"]["history"], "added elsewhere");
    }
    // The file has moved on, so the snapshot is taken again. With the old one, the name and
    // history saved above would look like outside changes in the loop.
    listed.record = stored()["specific"]["2024-05-10"];
    for (std::optional<bool> keep_saved : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        SCOPED_TRACE(keep_saved ? (*keep_saved ? "keep saved" : "keep mine") : "cancel");
        // Puts both fields back to the values in the snapshot, since the pass before may have left
        // "mine" or "theirs" in the file. This has to come before the editor opens, and the real
        // outside changes after it.
        outside("history", "added elsewhere");
        outside("is_red_day", false);
        Editor dlg(nullptr, listed, may_10_2024());
        outside("history", "theirs");
        outside("is_red_day", true);
        dlg.txt_history->SetValue("mine");
        dlg.keep_saved = keep_saved;
        dlg.save();
        ASSERT_EQ(dlg.asked.size(), 1u);
        // History was changed on both sides and is named. The red day flag was changed in the file
        // alone, so it is merged without being mentioned.
        EXPECT_EQ(dlg.asked[0], "This event was changed elsewhere while you edited it; the file now holds History: "
                                "'theirs'. Keep the saved version of these, or your changes?");
        const ordered_json now = stored()["specific"]["2024-05-10"];
        // "mine" is stored just for the answer false. Keeping the saved version and cancelling
        // both leave "theirs", the latter because nothing is written.
        EXPECT_EQ(now["history"], keep_saved && !*keep_saved ? "mine" : "theirs");
        EXPECT_EQ(now["is_red_day"], true) << "changed elsewhere only: kept";
        EXPECT_EQ(dlg.GetReturnCode() == wxID_OK, keep_saved.has_value());
    }
}

TEST_F(DialogTest, FieldsCarryTheirLabelsForTheScreenReader) {
    Editor dlg(nullptr, std::nullopt, may_10_2024());
    EXPECT_EQ(get_accessible_name(dlg.txt_name), "Event Name:");
    EXPECT_EQ(get_accessible_name(dlg.choice_type), "Type");
    EXPECT_EQ(get_accessible_name(dlg.txt_custom_type), "Custom...");
    EXPECT_EQ(get_accessible_name(dlg.txt_history), "History/Description (Optional):");
    // The group's label is said once, as the focus enters the group its controls belong to.
    for (wxWindow* member : {static_cast<wxWindow*>(dlg.choice_type), static_cast<wxWindow*>(dlg.txt_custom_type),
                             static_cast<wxWindow*>(dlg.rb_repetition)}) {
        // The controls must be children of the box itself and not merely lie inside it. If one had
        // the dialog as its parent, the cast would give null and the test would stop here.
        auto* group = dynamic_cast<wxStaticBox*>(member->GetParent());
        ASSERT_NE(group, nullptr);
        // GetLabelText removes mnemonic marks, so the ampersand is compared as the user reads it.
        EXPECT_EQ(group->GetLabelText(), "Type & Repetition");
    }
}

// ---- manage --------------------------------------------------------------------------------------------

class Manager : public ManagePersonalEventsDialog {
public:
    using ManagePersonalEventsDialog::ManagePersonalEventsDialog;
    // The answer given to the deletion question; false stands for a user who declines.
    bool answer_yes = true;
    // Counts the questions, so a test can show that none was put when no row was selected.
    int confirmations = 0;
    std::function<void(AddEditPersonalEventDialog&)> edit;  // what the user does in the editor
    // The date the editor was opened on. It stays empty until RunEditor is called, so it also
    // shows whether an editor was opened.
    std::optional<dates::Date> editor_date;

    // Selects the row in the control alone. The edit and delete handlers then act on that
    // selection, as they would after a user's move.
    void select(int row) { list_ctrl->SelectRow(static_cast<unsigned>(row)); }
    void click_edit() {
        wxCommandEvent e(wxEVT_BUTTON);
        OnEditEvent(e);
    }
    void click_delete() {
        wxCommandEvent e(wxEVT_BUTTON);
        OnDeleteEvent(e);
    }
    // The five columns are name, date, type, repetition and red day, as the list displays them.
    std::vector<std::string> row(unsigned r) {
        std::vector<std::string> cells;
        for (unsigned c = 0; c < 5; ++c) cells.push_back(list_ctrl->GetTextValue(r, c).utf8_string());
        return cells;
    }

protected:
    bool ConfirmDeletion(const wxString&, const wxString&) override {
        ++confirmations;
        return answer_yes;
    }
    // Stands in for showing the editor modally: the date is noted, the test's script acts on the
    // dialog, and its return code is handed back. With no script the code is left as it was, which
    // the manager takes as a cancelled edit.
    int RunEditor(AddEditPersonalEventDialog& editor) override {
        editor_date = editor.event_date;
        if (edit) edit(editor);
        return editor.GetReturnCode();
    }
};

// The recurring keys are out of order to show that the list sorts them, some fields are left out,
// and "13-01" names no date. The rows come out as Mid, Leap, Xmas, N/A, Once, and many tests
// select by these positions, so a changed entry here shifts them.
const char* kStore = R"({
  "recurring": {"12-25": {"name": "Xmas", "type": "Personal", "history": "", "is_red_day": true},
                "01-15": {"name": "Mid", "type": "Own", "history": ""},
                "02-29": {"name": "Leap", "type": "Birthday", "history": "", "is_red_day": false},
                "13-01": {"type": "Odd"}},
  "specific": {"2024-01-01": {"name": "Once", "history": "", "is_red_day": false}}
})";

// The edited event deleted elsewhere is asked about; another event written to its date is
// named and left alone.
TEST_F(DialogTest, EditingAnEventRemovedOrReplacedElsewhere) {
    const ListedPersonalEvent listed{holidays::PersonalEvent{"Ann", "Birthday", "", false}.to_json(), "2024-05-10", false};
    for (bool again : {false, true}) {
        ASSERT_TRUE(holidays::add_personal_event("2024-05-10", false, {"Ann", "Birthday", "", false}));
        Editor dlg(nullptr, listed, may_10_2024());
        // The deletion comes after the editor was opened, so the dialog still holds the event that
        // the file has lost.
        ASSERT_TRUE(holidays::delete_personal_event("2024-05-10", false));
        dlg.answer_yes = again;
        dlg.txt_history->SetValue("noted");
        dlg.save();
        EXPECT_EQ(dlg.asked, std::vector<std::string>{"The event 'Ann' was removed elsewhere while you edited it. "
                                                      "Save it again?"});
        // A yes writes the event back under its date. A no leaves it deleted and the dialog
        // without its OK code.
        EXPECT_EQ(stored()["specific"].contains("2024-05-10"), again);
        EXPECT_EQ(dlg.GetReturnCode() == wxID_OK, again);
    }
    Editor dlg(nullptr, listed, may_10_2024());
    // Replaces the whole file, so the date now holds an event with another name. No question is
    // asked in this case, as saving would overwrite somebody else's event.
    write_text(events_file(), R"({"specific": {"2024-05-10": {"name": "Mum's birthday"}}})");
    dlg.txt_history->SetValue("noted");
    dlg.save();
    ASSERT_EQ(dlg.errors.size(), 1u);
    EXPECT_EQ(dlg.errors[0], (std::pair<std::string, std::string>{
                                 "This date now holds the event 'Mum's birthday', written elsewhere while you edited. "
                                 "Your changes were not saved.",
                                 "Changed Elsewhere"}));
    // The raw text is compared, which shows that the file was not even rewritten with the same
    // content.
    EXPECT_EQ(read_text(events_file()), R"({"specific": {"2024-05-10": {"name": "Mum's birthday"}}})");
}

// A file a sync client is writing is kept, and the save refused and said; the next one stores.
TEST_F(DialogTest, ASaveIntoAHalfWrittenFileIsRefusedAndTriedAgain) {
    write_text(events_file(), kStore);
    // The first 60 characters end inside the word "Personal" of the first record, so strings and
    // braces are left open and the text cannot be parsed.
    const std::string half = std::string(kStore).substr(0, 60);
    write_text(events_file(), half);
    Editor dlg(nullptr, std::nullopt, may_10_2024());
    dlg.txt_name->SetValue("Trip");
    dlg.save();
    ASSERT_EQ(dlg.errors.size(), 1u);
    EXPECT_EQ(dlg.errors[0].second, "Save Error");
    EXPECT_NE(dlg.errors[0].first.find("cannot be read just now"), std::string::npos);
    EXPECT_EQ(read_text(events_file()), half);
    EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
    write_text(events_file(), kStore);
    // The dialog kept its input after the refusal, so the same save can simply be repeated once
    // the file is whole.
    dlg.save();
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    // Two one-time events are "Once" from the store and the new "Trip". The four recurring ones
    // came through the save unharmed.
    EXPECT_EQ(stored()["specific"].size(), 2u);
    EXPECT_EQ(stored()["recurring"].size(), 4u);
}

TEST_F(DialogTest, ListsEveryEventByKey) {
    write_text(events_file(), kStore);
    Manager dlg(nullptr);
    ASSERT_EQ(dlg.list_ctrl->GetItemCount(), 5);
    // Recurring events come first, sorted by month and day, and the one-time events follow.
    EXPECT_EQ(dlg.row(0), (std::vector<std::string>{"Mid", "15 January", "Own", "Every Year", "No"}));
    EXPECT_EQ(dlg.row(1), (std::vector<std::string>{"Leap", "29 February", "Birthday", "Every Year", "No"}));
    EXPECT_EQ(dlg.row(2), (std::vector<std::string>{"Xmas", "25 December", "Personal", "Every Year", "Yes"}));
    // A missing name or type is shown as N/A, a key that names no date is shown as it stands, and
    // a missing red day flag counts as No.
    EXPECT_EQ(dlg.row(3), (std::vector<std::string>{"N/A", "13-01", "Odd", "Every Year", "No"}));
    EXPECT_EQ(dlg.row(4), (std::vector<std::string>{"Once", "2024-01-01", "N/A", "Once", "No"}));
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 0) << "opened on its first row, chosen";
    EXPECT_EQ(get_accessible_name(dlg.list_ctrl), "Manage Personal Events");
}

TEST_F(DialogTest, DeletesTheSelectedEventAfterConfirmation) {
    {
        // No events file has been written yet, so the list is empty and nothing can be selected.
        // Both buttons must then speak up and ask nothing.
        Manager empty(nullptr);
        start_listening();
        empty.click_delete();
        empty.click_edit();
        EXPECT_EQ(spoken(),
                  "Simulated Speak (NVDA not loaded): Please select an event to delete.\n"
                  "Simulated Speak (NVDA not loaded): Please select an event to edit.\n");
        EXPECT_EQ(empty.confirmations, 0);
    }
    write_text(events_file(), kStore);
    // The manager sets this through the pointer when it has changed an event, which tells the
    // parent to redraw. It must stay false after a declined or failed deletion.
    bool needs_refresh = false;
    Manager dlg(nullptr, &needs_refresh);

    dlg.select(4);
    dlg.answer_yes = false;
    dlg.click_delete();
    EXPECT_EQ(dlg.list_ctrl->GetItemCount(), 5);
    EXPECT_FALSE(needs_refresh);

    dlg.answer_yes = true;
    start_listening();
    dlg.click_delete();
    EXPECT_EQ(spoken(), "Simulated Speak (NVDA not loaded): Event deleted. You may need to refresh the calendar view to see changes.\n"
                        "Simulated Speak (NVDA not loaded): Now on N/A, 13-01.\n");
    EXPECT_EQ(dlg.list_ctrl->GetItemCount(), 4);
    EXPECT_EQ(dlg.row(3), (std::vector<std::string>{"N/A", "13-01", "Odd", "Every Year", "No"}));
    // Row 4 was the last of five. With four rows left the highest index is 3, so the selection
    // moves up by one.
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 3) << "the last row, in place of the last one deleted";
    EXPECT_TRUE(needs_refresh);
    EXPECT_EQ(stored()["specific"], ordered_json::object());

    // Gone from the file meanwhile: said, the list read again, the parent not told.
    needs_refresh = false;
    dlg.select(0);
    // Deletes the event behind the open dialog, whose row 0 still shows it. The click below is
    // confirmed but finds nothing to delete.
    ASSERT_TRUE(holidays::delete_personal_event("01-15", true));
    start_listening();
    dlg.click_delete();
    EXPECT_EQ(spoken(), "Simulated Speak (NVDA not loaded): The event 'Mid' was already removed elsewhere.\n"
                        "Simulated Speak (NVDA not loaded): Now on Leap, 29 February.\n");
    EXPECT_FALSE(needs_refresh);
    EXPECT_EQ(dlg.list_ctrl->GetItemCount(), 3);
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 0) << "on the row that took its place";

    // Each act leaves a row chosen, so the next one acts at once: the rest go one by one.
    for (const char* next : std::initializer_list<const char*>{"Xmas", "N/A", nullptr}) {
        start_listening();
        dlg.click_delete();
        const std::string heard = spoken();
        EXPECT_NE(heard.find("Event deleted."), std::string::npos);
        // Leap, Xmas and N/A are left. Deleting Leap puts the user on Xmas, deleting Xmas puts
        // them on N/A, and after N/A the list is empty, which the null entry stands for.
        if (next) {
            EXPECT_NE(heard.find(std::string("Now on ") + next), std::string::npos) << heard;
            EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 0);
        } else {
            EXPECT_NE(heard.find("No personal events are left in the list."), std::string::npos) << heard;
        }
    }
    EXPECT_EQ(stored()["recurring"], ordered_json::object());
}

// The row and the question named one event; another, written to that date from outside, is
// not deleted. The user is put back on that date's row, as the file holds it now.
TEST_F(DialogTest, DeleteAfterAnOutsideRenameIsRefusedNamingTheEventNow) {
    write_text(events_file(), kStore);
    bool needs_refresh = false;
    Manager dlg(nullptr, &needs_refresh);
    dlg.select(4);  // "Once", 2024-01-01
    ordered_json doc = stored();
    // Same key, other event. The key alone would still match, so the deletion has to compare the
    // record with the one that was listed.
    doc["specific"]["2024-01-01"] = {{"name", "Mum's birthday"}, {"history", "born 1950"}};
    write_text(events_file(), doc.dump());
    start_listening();
    dlg.click_delete();
    EXPECT_EQ(spoken(), "Simulated Speak (NVDA not loaded): The event on this date was changed elsewhere and is now "
                        "'Mum's birthday'. Nothing was deleted.\n");
    EXPECT_EQ(stored()["specific"]["2024-01-01"]["name"], "Mum's birthday");
    EXPECT_FALSE(needs_refresh);
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 4);
    EXPECT_EQ(dlg.row(4)[0], "Mum's birthday");

    // The user heard it: now it goes.
    start_listening();
    // The refusal also reloaded the row, so the listed record now agrees with the file and the
    // same click goes through.
    dlg.click_delete();
    EXPECT_NE(spoken().find("Event deleted."), std::string::npos);
    EXPECT_EQ(stored()["specific"], ordered_json::object());
}

// Changes made outside show at the manager's next look, the user kept on their event.
TEST_F(DialogTest, TheOpenListShowsOutsideChangesKeepingTheUserOnTheirEvent) {
    write_text(events_file(), kStore);
    Manager dlg(nullptr);
    dlg.select(2);  // Xmas
    ordered_json doc = stored();
    doc["recurring"]["01-01"] = {{"name", "New year"}};
    doc["recurring"]["12-25"]["type"] = "National";
    // One row is added above Xmas and one is taken away, so Xmas is at index 2 again and the total
    // is still five.
    doc["recurring"].erase("01-15");
    write_text(events_file(), doc.dump());
    start_listening();
    dlg.LookAgain();
    EXPECT_EQ(spoken(), "Simulated Speak (NVDA not loaded): Xmas was changed elsewhere.\n");
    ASSERT_EQ(dlg.list_ctrl->GetItemCount(), 5);
    EXPECT_EQ(dlg.row(0)[0], "New year");
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 2);
    EXPECT_EQ(dlg.row(2), (std::vector<std::string>{"Xmas", "25 December", "National", "Every Year", "Yes"}));
    // The loaded events run parallel to the rows, index for index. Edit and delete would act on
    // the wrong event if the two fell out of step.
    EXPECT_EQ(dlg.all_events_loaded.at(2).record["type"], "National");

    // Said once: the next look finds nothing new.
    start_listening();
    dlg.LookAgain();
    EXPECT_EQ(spoken(), "");

    // The event under the cursor renamed, then removed: said, and a row stays chosen.
    doc["recurring"]["12-25"]["name"] = "Christmas";
    write_text(events_file(), doc.dump());
    start_listening();
    dlg.LookAgain();
    EXPECT_EQ(spoken(), "Simulated Speak (NVDA not loaded): Xmas was changed elsewhere and is now Christmas.\n");
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 2);
    // With Xmas at row 2 gone, "13-01" moves up from row 3 to row 2. The selection stays at that
    // index and the new event there is announced.
    doc["recurring"].erase("12-25");
    write_text(events_file(), doc.dump());
    start_listening();
    dlg.LookAgain();
    EXPECT_EQ(spoken(), "Simulated Speak (NVDA not loaded): Christmas was removed elsewhere.\n"
                        "Simulated Speak (NVDA not loaded): Now on N/A, 13-01.\n");
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 2);
    EXPECT_EQ(dlg.row(2)[1], "13-01");
}

// A file that stays damaged is told once, where the events are looked for, and the file kept;
// once it reads again the rows come back, one of them chosen.
TEST_F(DialogTest, ADamagedFileIsToldOnceUntilItReadsAgain) {
    // The store itself is complete here, but the extra line after its closing brace makes the file
    // as a whole invalid JSON.
    const std::string damaged = std::string(kStore) + "\nstray line\n";
    write_text(events_file(), damaged);
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));  // an old fault, no write under way
    start_listening();
    // Listening starts before the manager is built, so speech from the constructor and from the
    // look after it is counted together.
    Manager dlg(nullptr);
    dlg.LookAgain();
    const std::string heard = spoken();
    EXPECT_NE(heard.find("The personal events file " + events_file().string() + " cannot be read: it is damaged"),
              std::string::npos)
        << heard;
    // Searches again from one character past the first match; finding nothing shows that the fault
    // was told a single time.
    EXPECT_EQ(heard.find("cannot be read", heard.find("cannot be read") + 1), std::string::npos) << "once: " << heard;
    EXPECT_EQ(dlg.list_ctrl->GetItemCount(), 0);

    // A save refused names the lasting fault, never "in a moment".
    Editor editor(nullptr, std::nullopt, may_10_2024());
    editor.txt_name->SetValue("Trip");
    editor.save();
    ASSERT_EQ(editor.errors.size(), 1u);
    EXPECT_NE(editor.errors[0].first.find("Repair the file"), std::string::npos) << editor.errors[0].first;
    EXPECT_EQ(editor.errors[0].first.find("in a moment"), std::string::npos);
    EXPECT_EQ(read_text(events_file()), damaged);

    write_text(events_file(), kStore);
    dlg.LookAgain();
    ASSERT_EQ(dlg.list_ctrl->GetItemCount(), 5);
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 0);
}

// A file a sync client is writing holds the user's events still: the rows stay as heard, the
// user on their event, until the file reads again.
TEST_F(DialogTest, TheOpenListKeepsItsRowsWhileTheFileIsHalfWritten) {
    write_text(events_file(), kStore);
    Manager dlg(nullptr);
    dlg.select(2);  // Xmas
    write_text(events_file(), std::string(kStore).substr(0, 60));
    start_listening();
    dlg.LookAgain();
    ASSERT_EQ(dlg.list_ctrl->GetItemCount(), 5);
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 2);
    EXPECT_EQ(spoken(), "") << "a write under way passes";
    // The write never ends: the fault is told, and the rows still listed are not called hidden.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    start_listening();
    // Two looks in a row against one expected message: the second look must not repeat the fault.
    dlg.LookAgain();
    dlg.LookAgain();
    EXPECT_EQ(spoken(), "Simulated Speak (NVDA not loaded): The personal events file " + events_file().string() +
                            " cannot be read: it is damaged or incomplete. It was kept as it is, and the events "
                            "listed are as it last held them. Repair the file, or move it away to start a new one.\n");
    ASSERT_EQ(dlg.list_ctrl->GetItemCount(), 5);
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 2);
    // Parsed from the constant, because the file on disk is still cut short and stored() would
    // throw.
    ordered_json doc = ordered_json::parse(kStore);
    doc["recurring"]["01-01"] = {{"name", "New year"}};
    write_text(events_file(), doc.dump());
    dlg.LookAgain();
    // The new event sorts to the top, so the five rows become six and Xmas moves from row 2 to row
    // 3. The selection has to follow the event and not the index.
    ASSERT_EQ(dlg.list_ctrl->GetItemCount(), 6);
    EXPECT_EQ(dlg.list_ctrl->GetSelectedRow(), 3);
    EXPECT_EQ(dlg.row(3)[0], "Xmas");
}

// The file deleted outside before the manager's first look: that look shows it.
TEST_F(DialogTest, TheOpenListShowsTheFileDeletedBeforeItsFirstLook) {
    write_text(events_file(), kStore);
    Manager dlg(nullptr);
    std::filesystem::remove(events_file());
    dlg.LookAgain();
    EXPECT_EQ(dlg.list_ctrl->GetItemCount(), 0);
    EXPECT_TRUE(dlg.all_events_loaded.empty());
}

TEST_F(DialogTest, EditingKeepsAnEventOnItsOwnDate) {
    write_text(events_file(), kStore);
    bool needs_refresh = false;
    Manager dlg(nullptr, &needs_refresh);
    dlg.edit = [](AddEditPersonalEventDialog& e) {
        e.txt_name->SetValue("Leap day");
        click_save(e);
    };
    dlg.select(1);  // the recurring 02-29
    start_listening();
    dlg.click_edit();
    EXPECT_EQ(spoken(), "Simulated Speak (NVDA not loaded): Event updated.\n");
    // A recurring key has no year, so the editor must be opened in a year that has a 29 February.
    // In any other year the event would slip to another date on saving.
    ASSERT_TRUE(dlg.editor_date);
    EXPECT_EQ(static_cast<unsigned>(dlg.editor_date->month()), 2u);
    EXPECT_EQ(static_cast<unsigned>(dlg.editor_date->day()), 29u);
    auto doc = stored();
    EXPECT_EQ(doc["recurring"]["02-29"]["name"], "Leap day");
    // Still four recurring events: the rename replaced the record under "02-29" and did not add
    // one.
    EXPECT_EQ(doc["recurring"].size(), 4u);
    EXPECT_TRUE(needs_refresh);
    // The rows are the file's again, the others as they were.
    ASSERT_EQ(dlg.list_ctrl->GetItemCount(), 5);
    EXPECT_EQ(dlg.row(1), (std::vector<std::string>{"Leap day", "29 February", "Birthday", "Every Year", "No"}));
    EXPECT_EQ(dlg.row(2), (std::vector<std::string>{"Xmas", "25 December", "Personal", "Every Year", "Yes"}));
    EXPECT_EQ(dlg.all_events_loaded.at(2).record, doc["recurring"]["12-25"]);

    dlg.edit = [](AddEditPersonalEventDialog& e) {
        e.txt_name->SetValue("First");
        click_save(e);
    };
    dlg.select(4);  // the specific 2024-01-01
    dlg.click_edit();
    doc = stored();
    EXPECT_EQ(doc["specific"].size(), 1u);
    EXPECT_EQ(doc["specific"]["2024-01-01"]["name"], "First");

    // Cancelled: nothing said, nothing changed.
    needs_refresh = false;
    // Without a script RunEditor leaves the editor untouched, and its return code is not the OK
    // one.
    dlg.edit = nullptr;
    dlg.select(0);
    start_listening();
    dlg.click_edit();
    EXPECT_EQ(spoken(), "");
    EXPECT_FALSE(needs_refresh);
}

// A plain test without the fixture: own_date is called without a dialog, so neither a display nor
// an events file is needed. The current day is passed in, which keeps the results fixed.
TEST(ManageDialogDates, OwnDateOfAListedEvent) {
    dates::Date today = std::chrono::year{2025} / std::chrono::June / std::chrono::day{1};
    auto own = [&](const char* key, bool recurring) {
        return ManagePersonalEventsDialog::own_date({ordered_json::object(), key, recurring}, today);
    };
    using namespace std::chrono;
    EXPECT_EQ(own("2024-05-10", false), year{2024} / May / day{10});
    // A recurring event has no year of its own and takes one from today, here 2025.
    EXPECT_EQ(own("12-25", true), year{2025} / December / day{25});
    // 2025, 2026 and 2027 have no 29 February, so the search goes on to 2028.
    EXPECT_EQ(own("02-29", true), year{2028} / February / day{29});
    EXPECT_EQ(own("13-01", true), today);
    // 2024 is a leap year but its February ends on the 29th, so the key names no date and today is
    // used.
    EXPECT_EQ(own("2024-02-30", false), today);
}

}  // namespace
