// The diary's acts in the table: each on the note as the user saw it.
#include "acts_table.h"
#include "data/notes.h"

namespace orvane::testing::acts {
namespace {

using notes::NoteManager;
using notes::SeenNote;
using notes::Tree;
using store::Outcome;

// The key under which add_note files a note of may_first(): nine o'clock, with six digits for the
// fraction of the second.
const std::string kTime = "09:00:00.000000";

// Built from local days, so that the date and hour match the path 2025/05/01 and kTime in whatever
// time zone the tests run.
notes::Moment may_first(int hour = 9) {
    using namespace std::chrono;
    return local_days(year(2025) / month(5) / day(1)) + hours(hour);
}

// The diary key is the home's own: the one cached for an earlier home is forgotten.
struct Diary {
    // A row makes its Diary before its first NoteManager and keeps it to the end, so the next row
    // does not start with this home's key.
    Diary() { notes::forget_key_for_tests(); }
    ~Diary() { notes::forget_key_for_tests(); }
    std::filesystem::path file() const { return config::REMINDERS_DATA_PATH.get() / "notes.dat"; }
};

// The program's diary with one note, and that note as its view lists it.
struct Read {
    std::unique_ptr<NoteManager> mine;
    SeenNote seen;
};
Read program_reads(const std::string& text = "as read", const std::string& mood = "happy") {
    Read r{std::make_unique<NoteManager>(), {}};
    EXPECT_TRUE(r.mine->add_note(may_first(), text, mood));
    // Keeps the note as it is at this moment. Later edits by another copy do not reach it, which
    // makes it the base the acts are checked against.
    r.seen = {"2025", "05", "01", kTime, *r.mine->get_note_by_path("2025", "05", "01", kTime)};
    return r;
}

// The note as a fresh copy of the program reads it now (null: none), as data.
nlohmann::json in_file(const std::string& time = kTime) {
    // Without this the new manager could use the key already cached, and the row would not show
    // that the file can be read from a fresh start.
    notes::forget_key_for_tests();
    const auto note = NoteManager().get_note_by_path("2025", "05", "01", time);
    return note ? nlohmann::json(*note) : nlohmann::json();
}

// Compared as a whole with in_file(), so a field too many or too few fails as well.
nlohmann::json note(const std::string& text, const std::string& mood) { return {{"text", text}, {"mood", mood}}; }

// Another copy of the program edits the note.
void edited_outside(const std::string& text, const std::string& mood) {
    NoteManager other;
    const Tree note = *other.get_note_by_path("2025", "05", "01", kTime);
    // The first argument is the note as the user last saw it, the second the note the edit started
    // from. Here both are the note just read, so nothing conflicts.
    ASSERT_TRUE(other.update_note({"2025", "05", "01", kTime, note}, note, text, mood).done());
}

static ActRows added{{
    {"diary", "edit", "text changed",
     [](ActsTest&) {
         Diary diary;
         Read r = program_reads();
         edited_outside("theirs", "happy");
         const store::ActResult result = r.mine->update_note(r.seen, r.seen.note, "mine", "happy");
         EXPECT_EQ(result.outcome, Outcome::changed);
         EXPECT_EQ(result.now, "theirs") << "the refusal names the note as it is now";
         EXPECT_EQ(result.conflicts, std::vector<std::string>{"text"});
         EXPECT_EQ(in_file(), note("theirs", "happy"));
         // Told what it is now, the user saves again: on what they heard, and only then.
         SeenNote heard = r.seen;
         heard.note = *r.mine->get_note_by_path("2025", "05", "01", kTime);
         // The edit still starts from "as read", but the note last seen is now "theirs", the same
         // as in the file. The user's text may therefore replace it.
         EXPECT_TRUE(r.mine->update_note(heard, r.seen.note, "mine", "happy").done());
         EXPECT_EQ(in_file(), note("mine", "happy"));
     }},
    {"diary", "edit", "other field changed",
     [](ActsTest&) {
         Diary diary;
         Read r = program_reads();
         edited_outside("as read", "sad");
         // The mood passed equals the one the edit started from, so it is no change by the user
         // and "sad" stays. The text is the user's own change and is written.
         EXPECT_TRUE(r.mine->update_note(r.seen, r.seen.note, "mine", "happy").done());
         EXPECT_EQ(in_file(), note("mine", "sad")) << "both changes kept";
     }},
    {"diary", "edit", "deleted",
     [](ActsTest&) {
         Diary diary;
         Read r = program_reads();
         {
             NoteManager other;
             ASSERT_TRUE(other.delete_note(r.seen).done());
         }
         EXPECT_EQ(r.mine->update_note(r.seen, r.seen.note, "mine", "happy").outcome, Outcome::gone);
         EXPECT_TRUE(in_file().is_null()) << "not written again unasked";
         // Heard that it is gone, the user saves it again.
         EXPECT_TRUE(r.mine->update_note({"2025", "05", "01", kTime, Tree()}, r.seen.note, "mine", "happy").done());
         EXPECT_EQ(in_file(), note("mine", "happy"));
     }},
    {"diary", "edit", "half-written",
     [](ActsTest&) {
         Diary diary;
         Read r = program_reads();
         // No complete diary, so reading it has to fail. The text is compared again afterwards to
         // show that the refused act did not write a new diary over it.
         testing::write_text(diary.file(), "gAAAAABn-half");
         EXPECT_EQ(r.mine->update_note(r.seen, r.seen.note, "mine", "happy").outcome, Outcome::unreadable);
         EXPECT_EQ(testing::read_text(diary.file()), "gAAAAABn-half");
     }},
    {"diary", "delete", "text changed",
     [](ActsTest&) {
         Diary diary;
         Read r = program_reads();
         edited_outside("rewritten elsewhere", "happy");
         // An edit can be merged field by field, a delete cannot: one changed field is enough to
         // refuse it.
         const store::ActResult result = r.mine->delete_note(r.seen);
         EXPECT_EQ(result.outcome, Outcome::changed);
         EXPECT_EQ(result.now, "rewritten elsewhere");
         EXPECT_EQ(in_file(), note("rewritten elsewhere", "happy"));
     }},
    {"diary", "delete", "deleted, another added",
     [](ActsTest&) {
         Diary diary;
         Read r = program_reads();
         {
             NoteManager other;
             ASSERT_TRUE(other.delete_note(r.seen).done());
             ASSERT_TRUE(other.add_note(may_first(10), "added elsewhere", "sad"));
         }
         // The note seen at nine is gone, and the one added at ten must not be taken in its place.
         EXPECT_EQ(r.mine->delete_note(r.seen).outcome, Outcome::gone);
         EXPECT_EQ(in_file("10:00:00.000000"), note("added elsewhere", "sad"));
     }},
    {"diary", "add", "added at the same moment",
     [](ActsTest&) {
         Diary diary;
         NoteManager mine;
         {
             NoteManager other;
             ASSERT_TRUE(other.add_note(may_first(), "theirs", "sad"));
         }
         // This manager was made before the other copy wrote, so it has to find the taken time in
         // the file. 09:00:00.000000 is held, so the new note moves on by one microsecond to
         // 09:00:00.000001 and both are kept.
         ASSERT_TRUE(mine.add_note(may_first(), "mine", "happy"));
         EXPECT_EQ(in_file(), note("theirs", "sad"));
         EXPECT_EQ(in_file("09:00:00.000001"), note("mine", "happy"));
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
