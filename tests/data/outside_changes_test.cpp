// The stores written back whole, each read by the program, then changed outside (another copy
// of the program, an editor, a sync client), then changed by the program: both changes are kept,
// or the program's is refused and the file left as the outside made it.
#include <functional>

#include "common/json_format.h"
#include "config/config.h"
#include "data/notes.h"
#include "data/period_tracker.h"
#include "holidays_fixture.h"

namespace fs = std::filesystem;
using namespace orvane;
using nlohmann::ordered_json;
using orvane::testing::read_text;
using orvane::testing::write_text;

namespace {

// Builds a wall-clock moment with no time zone conversion, so the hour given is the hour the note
// is filed under: at(2025, 5, 1, 9) is looked up later as "2025", "05", "01", "09:00:00.000000".
notes::Moment at(int y, unsigned mo, unsigned d, int h) {
    using namespace std::chrono;
    return local_days(year(y) / month(mo) / day(d)) + hours(h);
}

dates::Date ymd(int y, unsigned m, unsigned d) { return dates::make_date(y, m, d); }

std::string config_file() { return config::CONFIG_FILE.get().string(); }

// config.ini with one line changed the way an editor would leave it.
void edit_config_line(const std::string& key, const std::string& line) {
    std::string text = read_text(config_file());
    // The leading line break ties the match to the start of a line, so "volume" can't hit the tail
    // of a longer key. A key on the very first line of the file would not be found.
    const size_t at = text.find("\r\n" + key + " = ");
    // A fatal assertion leaves just this helper: the calling test goes on, with the file unedited
    // and the failure recorded.
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = text.find("\r\n", at + 2);
    // Both offsets skip the two characters of the line break found before the key, so that break
    // and the one ending the line stay, and the line alone is swapped. On a last line without a
    // break, the oversized count is cut at the end of the text.
    text.replace(at + 2, end - at - 2, line);
    write_text(config_file(), text);
}

std::string period_file() { return period_tracker::DATA_FILE().string(); }

// Gives the text of a log of closed periods, in the order given; an empty list still yields a
// "cycles" array.
std::string log_text(const std::vector<std::pair<std::string, std::string>>& closed) {
    ordered_json log{{"cycles", ordered_json::array()}};
    for (const auto& [start, end] : closed) log["cycles"].push_back({{"start_date", start}, {"end_date", end}});
    return json::dump(log, json::Layout::indented(4));
}

std::vector<std::string> starts_in_file() {
    std::vector<std::string> starts;
    // The file must hold valid JSON with a "cycles" array: the result is dereferenced unchecked,
    // and a const lookup can't add a missing key. Starts come back in file order, so comparisons
    // also check the order written.
    const ordered_json log = *json::parse(read_text(period_file()));
    for (const auto& c : log["cycles"]) starts.push_back(c["start_date"]);
    return starts;
}

class OutsideChanges : public holidays::test::HolidaysTest {
protected:
    // The remembered key is dropped before and after each test, so no test goes on with one left
    // by another.
    void SetUp() override {
        HolidaysTest::SetUp();
        config::load_config();
        notes::forget_key_for_tests();
    }
    void TearDown() override {
        notes::forget_key_for_tests();
        HolidaysTest::TearDown();
    }
};

// One store: what the program reads and holds, what changes outside, the program's change
// (whether it succeeded), and what the file must hold then.
struct Store {
    const char* name;
    // Runs first and returns the change without making it, so the outside edit can fall between
    // the read and the change.
    std::function<std::function<bool()>()> program_reads;  // gives the program's change
    std::function<void()> outside_changes;
    std::function<void()> both_kept;
};

TEST_F(OutsideChanges, BothChangesAreKeptInEveryStore) {
    // Held in the test body because the returned changes use them by reference after program_reads
    // has ended; a local of that step would be gone by then.
    std::shared_ptr<notes::NoteManager> diary;
    std::shared_ptr<period_tracker::PeriodTracker> tracker;
    const dates::Date today = ymd(2025, 6, 20);
    // The tracker's clock is pinned, so the start logged for today is 20 June 2025 whenever the
    // test runs.
    const auto today_fn = [today] { return today; };
    const Store stores[] = {
        {"diary",
         [&] {
             notes::NoteManager first;
             EXPECT_TRUE(first.add_note(at(2025, 5, 1, 9), "kept", "happy"));
             EXPECT_TRUE(first.add_note(at(2025, 5, 2, 9), "deleted outside", "sad"));
             // Built after the two notes were saved, so it holds both, including the one about to
             // be deleted behind its back.
             diary = std::make_shared<notes::NoteManager>();
             return std::function<bool()>([&] { return diary->add_note(at(2025, 5, 4, 9), "the user's", "happy"); });
         },
         [&] {
             notes::NoteManager other;  // a second copy of the program
             EXPECT_TRUE(other.add_note(at(2025, 5, 3, 9), "added outside", "ordinary"));
             // The note is named by its path and its content together.
             EXPECT_TRUE(other.delete_note({"2025", "05", "02", "09:00:00.000000", {{"text", "deleted outside"}, {"mood", "sad"}}})
                             .done());
         },
         [&] {
             notes::NoteManager again;
             // Tells a missing note, "(none)", from one that has no text, "".
             auto texts = [&](const char* day) {
                 auto note = again.get_note_by_path("2025", "05", day, "09:00:00.000000");
                 return note ? note->value("text", "") : std::string("(none)");
             };
             EXPECT_EQ(texts("01"), "kept");
             EXPECT_EQ(texts("02"), "(none)") << "a note deleted outside comes back";
             EXPECT_EQ(texts("03"), "added outside");
             EXPECT_EQ(texts("04"), "the user's");
             // The diary in memory must have taken in the outside changes too, not just the file.
             // Plain json sorts its keys, so insertion order can't make the two differ.
             EXPECT_EQ(nlohmann::json(*diary->get_all_notes_structured()),
                       nlohmann::json(*again.get_all_notes_structured()));
         }},
        {"period log",
         [&] {
             write_text(period_file(), log_text({{"2025-04-01", "2025-04-05"}}));
             tracker = std::make_shared<period_tracker::PeriodTracker>(period_tracker::DATA_FILE(), today_fn);
             return std::function<bool()>([&] { return tracker->start_period(today).first; });
         },
         [&] {
             // The outside copy differs in three ways: a further cycle, a key beside "cycles", and
             // an indent of 2 instead of 4.
             ordered_json log = *json::parse(log_text({{"2025-04-01", "2025-04-05"}, {"2025-05-01", "2025-05-05"}}));
             log["note"] = "kept too";
             write_text(period_file(), json::dump(log, json::Layout::indented(2)));
         },
         [&] {
             EXPECT_EQ(starts_in_file(), (std::vector<std::string>{"2025-04-01", "2025-05-01", "2025-06-20"}));
             EXPECT_EQ((*json::parse(read_text(period_file())))["note"], "kept too");
             // It had read one cycle; the outside one and its own start make three.
             EXPECT_EQ(tracker->analyzed_cycles().size(), 3u);
         }},
        {"config.ini",
         [&] {
             config::set_sound_volume(0.5);
             return std::function<bool()>([&] {
                 // Assigned directly, so the new value is in memory alone until save_config writes
                 // it.
                 config::default_sound_volume = 0.7;  // the program's change, over the outside one
                 return config::save_config();
             });
         },
         [&] {
             edit_config_line("username", "username = Ann");
             edit_config_line("country", "country = JP");
             // The one setting changed on both sides: from 0.5 to 0.9 here and to 0.7 by the
             // program, whose value must win. The program left the other two alone, so there the
             // file's values win.
             edit_config_line("volume", "volume = 0.9");
         },
         [&] {
             const std::string text = read_text(config_file());
             EXPECT_NE(text.find("\r\nusername = Ann\r\n"), std::string::npos) << text;
             EXPECT_NE(text.find("\r\ncountry = JP\r\n"), std::string::npos) << text;
             // The breaks on both sides make this a whole-line match; a value such as 0.75 would
             // fail it.
             EXPECT_NE(text.find("\r\nvolume = 0.7\r\n"), std::string::npos) << text;
             EXPECT_EQ(config::get_user_name(), "Ann") << "the program goes on with the file's values";
         }},
        {"personal events",
         [&] {
             EXPECT_TRUE(holidays::add_personal_event("05-10", true, {"Mine", "Personal", "", false}));
             // Loading here makes sure the program has read the file before it is edited.
             EXPECT_EQ(holidays::load_user_events()["recurring"].size(), 1u);
             return std::function<bool()>(
                 [] { return holidays::add_personal_event("2025-07-01", false, {"The user's", "Personal", "", false}); });
         },
         [&] {
             ordered_json doc = *json::parse(read_text(events_file()));
             // A bare event with a name and none of the other fields, put in "recurring" while the
             // program's own change goes to "specific".
             doc["recurring"]["06-01"] = {{"name", "Outside"}};
             write_text(events_file(), doc.dump());
         },
         [&] {
             const ordered_json doc = *json::parse(read_text(events_file()));
             EXPECT_EQ(doc["recurring"]["05-10"]["name"], "Mine");
             EXPECT_EQ(doc["recurring"]["06-01"]["name"], "Outside");
             EXPECT_EQ(doc["specific"]["2025-07-01"]["name"], "The user's");
         }},
    };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        // The order matters: were the change made before the outside edit, there would be nothing
        // to merge.
        auto change = store.program_reads();
        store.outside_changes();
        EXPECT_TRUE(change());
        store.both_kept();
    }
}

TEST_F(OutsideChanges, AStoreThatCannotBeReadNowIsKeptAndTheChangeRefused) {
    struct Case {
        const char* name;
        std::string file;
        std::function<std::function<bool()>()> program_reads;
        std::string unreadable;  // what the outside leaves in the file
        std::function<void()> refused_said;
    };
    std::shared_ptr<notes::NoteManager> diary;
    std::shared_ptr<period_tracker::PeriodTracker> tracker;
    // The change reports just a bool, so the tracker's full answer is kept here for the message
    // check.
    std::pair<bool, std::string> logged;
    const fs::path notes_path = config::REMINDERS_DATA_PATH.get() / "notes.dat";
    const Case cases[] = {
        {"diary", notes_path.string(),
         [&] {
             diary = std::make_shared<notes::NoteManager>();
             EXPECT_TRUE(diary->add_note(at(2025, 5, 1, 9), "held", "happy"));
             return std::function<bool()>([&] { return diary->add_note(at(2025, 5, 2, 9), "refused", "sad"); });
         },
         "gAAAAA-not-a-token",
         [&] {
             // The refused note must not linger in memory, or a later save could write it; the
             // note held before must still be there.
             EXPECT_TRUE(diary->file_unreadable());
             EXPECT_TRUE(diary->get_note_by_path("2025", "05", "01", "09:00:00.000000")) << "what it holds stays";
             EXPECT_FALSE(diary->get_note_by_path("2025", "05", "02", "09:00:00.000000"));
             EXPECT_TRUE(logs_.contains("the file changed since it was read and cannot be read now"));
         }},
        {"period log", period_file(),
         [&] {
             write_text(period_file(), log_text({{"2025-04-01", "2025-04-05"}}));
             tracker = std::make_shared<period_tracker::PeriodTracker>(period_tracker::DATA_FILE(),
                                                                       [] { return ymd(2025, 6, 20); });
             return std::function<bool()>([&] {
                 logged = tracker->start_period(ymd(2025, 6, 20));
                 return logged.first;
             });
         },
         "[1, 2]",
         [&] {
             EXPECT_EQ(logged.second, "The period data file was changed elsewhere and cannot be read now. It was kept "
                                      "as it is, and nothing was logged.");
             // The refused start is undone in memory as well: no period is open, and the one cycle
             // read earlier remains.
             EXPECT_FALSE(tracker->get_active_period());
             EXPECT_EQ(tracker->analyzed_cycles().size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto change = c.program_reads();
        write_text(c.file, c.unreadable);
        // Cleared after the setup, so a message found later comes from the refused change.
        logs_.clear();
        EXPECT_FALSE(change());
        EXPECT_EQ(read_text(c.file), c.unreadable);
        c.refused_said();
        // Checked again because the queries in refused_said must not write the file either.
        EXPECT_EQ(read_text(c.file), c.unreadable);
    }
}

TEST_F(OutsideChanges, AStoreGoneIsWrittenWithWhatTheProgramHolds) {
    notes::NoteManager diary;
    ASSERT_TRUE(diary.add_note(at(2025, 5, 1, 9), "first", "happy"));
    fs::remove(config::REMINDERS_DATA_PATH.get() / "notes.dat");
    // The save must bring back the first note from memory along with the second, as the file that
    // held it is gone.
    ASSERT_TRUE(diary.add_note(at(2025, 5, 2, 9), "second", "happy"));
    notes::NoteManager again;
    EXPECT_TRUE(again.get_note_by_path("2025", "05", "01", "09:00:00.000000"));
    EXPECT_TRUE(again.get_note_by_path("2025", "05", "02", "09:00:00.000000"));

    // The period log alone is not written back: deleted, it may be a private history cleared.
    period_tracker::PeriodTracker tracker(period_tracker::DATA_FILE(), [] { return ymd(2025, 6, 20); });
    ASSERT_TRUE(tracker.start_period(ymd(2025, 6, 1)).first);
    fs::remove(period_file());
    // The tracker held an open period from 1 June, but with its file deleted it must let go of it,
    // so there is nothing to end.
    EXPECT_EQ(tracker.end_period(ymd(2025, 6, 5)).second, "No active period found to end.");
    EXPECT_FALSE(fs::exists(period_file()));
    ASSERT_TRUE(tracker.start_period(ymd(2025, 6, 10)).first);
    // The new start creates the file afresh; the 1 June start must not return with it.
    EXPECT_EQ(starts_in_file(), (std::vector<std::string>{"2025-06-10"}));

    // The per-user folder gone: the save fails and the volume stays as it was, until one succeeds.
    ASSERT_TRUE(config::set_sound_volume(0.5));
    fs::remove_all(config::APP_DATA_PATH.get());
    EXPECT_FALSE(config::set_sound_volume(0.6));
    // The failed save must put the old value back: 0.6 was never stored, so 0.5 is still what the
    // program reports.
    EXPECT_EQ(config::get_sound_volume(), 0.5);
    fs::create_directories(config::APP_DATA_PATH.get());
    EXPECT_TRUE(config::set_sound_volume(0.8));
    EXPECT_EQ(config::get_sound_volume(), 0.8);
    EXPECT_NE(read_text(config_file()).find("volume = 0.8\r\n"), std::string::npos);
}

TEST_F(OutsideChanges, AnOpenPeriodLoggedOutsideIsJudgedBeforeTheStart) {
    write_text(period_file(), log_text({{"2025-04-01", "2025-04-05"}}));
    period_tracker::PeriodTracker mine(period_tracker::DATA_FILE(), [] { return ymd(2025, 6, 20); });
    // Both trackers read the log before either changes it, so mine knows nothing of the start that
    // other logs on 18 June.
    period_tracker::PeriodTracker other(period_tracker::DATA_FILE(), [] { return ymd(2025, 6, 20); });
    ASSERT_TRUE(other.start_period(ymd(2025, 6, 18)).first);
    EXPECT_EQ(mine.start_period(ymd(2025, 6, 20)),
              (std::pair<bool, std::string>{false, "An active period is already logged. Please end it first."}));
    // The refused start still brought in the open period from the file, so mine can end what other
    // began.
    ASSERT_TRUE(mine.end_period(ymd(2025, 6, 20)).first);
    const ordered_json log = *json::parse(read_text(period_file()));
    // Two cycles, not three: the refused start on 20 June left no entry, and the end date went to
    // the cycle logged by other.
    ASSERT_EQ(log["cycles"].size(), 2u);
    EXPECT_EQ(log["cycles"][1]["end_date"], "2025-06-20");
}

}  // namespace
