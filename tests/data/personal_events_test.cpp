// user_events.json: the store's operations, its layout and its unreadable-file guard.
#include <atomic>
#include <fstream>
#include <thread>

#include "common/json_format.h"
#include "data/personal_event_key.h"
#include "holidays_fixture.h"

using namespace orvane;
using namespace orvane::holidays;
using namespace orvane::holidays::test;
using orvane::testing::read_text;
using orvane::testing::write_text;
using nlohmann::ordered_json;

namespace {

// Adds nothing to the shared fixture but a suite name. The store is used through free functions,
// so the tests have no store object to build.
class PersonalEvents : public HolidaysTest {};

TEST_F(PersonalEvents, SavesInTheExactLayout) {
    // The four values of an event are name, type, history and red day, in that order, as the file
    // text below shows.
    ASSERT_TRUE(add_personal_event("2024-05-10", false, {"Caf\xc3\xa9 \xf0\x9f\x8e\x82", "Birthday", "line1\nline2", true}));
    ASSERT_TRUE(add_personal_event("12-25", true, {"Xmas", "Personal", "", false}));
    ASSERT_TRUE(add_personal_event("01-15", true, {"Mid", "Own type", "", false}));
    // The events were added in the order 2024-05-10, 12-25, 01-15, yet buckets, keys and members
    // all come out sorted. The cake emoji is U+1F382, beyond 16 bits, so it is written as the
    // surrogate pair d83c and df82.
    const std::string expected =
        "{\n"
        "    \"recurring\": {\n"
        "        \"01-15\": {\n"
        "            \"history\": \"\",\n"
        "            \"is_red_day\": false,\n"
        "            \"name\": \"Mid\",\n"
        "            \"type\": \"Own type\"\n"
        "        },\n"
        "        \"12-25\": {\n"
        "            \"history\": \"\",\n"
        "            \"is_red_day\": false,\n"
        "            \"name\": \"Xmas\",\n"
        "            \"type\": \"Personal\"\n"
        "        }\n"
        "    },\n"
        "    \"specific\": {\n"
        "        \"2024-05-10\": {\n"
        "            \"history\": \"line1\\nline2\",\n"
        "            \"is_red_day\": true,\n"
        "            \"name\": \"Caf\\u00e9 \\ud83c\\udf82\",\n"
        "            \"type\": \"Birthday\"\n"
        "        }\n"
        "    }\n"
        "}";
    EXPECT_EQ(read_text(events_file()), expected);
    // Reading turns the escapes back into the same UTF-8 bytes that were passed in.
    EXPECT_EQ(load_user_events()["specific"]["2024-05-10"]["name"], "Caf\xc3\xa9 \xf0\x9f\x8e\x82");
}

TEST_F(PersonalEvents, AMissingFileIsAnEmptyStore) {
    EXPECT_EQ(load_user_events(), ordered_json::object());
    EXPECT_FALSE(delete_personal_event("05-10", true));
    // A delete that finds nothing must not save, or it would leave a file behind where there was
    // none.
    EXPECT_FALSE(std::filesystem::exists(events_file()));
    // A missing file is an ordinary state and logs nothing, unlike a damaged one, which logs an
    // error.
    EXPECT_TRUE(logs_.lines().empty());
}

TEST_F(PersonalEvents, UpdatesMoveOrRewriteOneEvent) {
    write_text(events_file(), "{}");
    // The old key and bucket come before the event, the new key and bucket after it. Here nothing
    // is stored under the old key, and the update still succeeds by adding the event.
    ASSERT_TRUE(update_personal_event("05-10", true, {"A", "Personal", "", false}, "05-10", true));
    EXPECT_TRUE(logs_.contains("WARNING - holidays - Could not find old event with key 05-10 to delete during update. "
                               "Proceeding to save new data."));
    // Only the bucket that receives the event is created; the other one is not added as an empty
    // map.
    EXPECT_EQ(read_text(events_file()).find("specific"), std::string::npos);

    // In place.
    ASSERT_TRUE(update_personal_event("05-10", true, {"B", "National", "h", true}, "05-10", true));
    auto doc = load_user_events();
    EXPECT_EQ(doc["recurring"].size(), 1u);
    // The store and to_json may order the members differently, so both sides are parsed into a
    // type with sorted keys before they are compared.
    EXPECT_EQ(nlohmann::json::parse(doc["recurring"]["05-10"].dump()),
              nlohmann::json::parse(PersonalEvent{"B", "National", "h", true}.to_json().dump()));

    // From one bucket to the other; the same day in the other bucket is untouched.
    ASSERT_TRUE(add_personal_event("2024-05-10", false, {"S", "Personal", "", false}));
    // The recurring key 05-10 already holds event B, so the move also replaces what stands at its
    // destination.
    ASSERT_TRUE(update_personal_event("2024-05-10", false, {"S2", "Personal", "", false}, "05-10", true));
    doc = load_user_events();
    EXPECT_EQ(doc["specific"], ordered_json::object());  // the emptied bucket stays
    EXPECT_EQ(doc["recurring"]["05-10"]["name"], "S2");
}

TEST_F(PersonalEvents, DeletesOnlyFromTheNamedBucket) {
    ASSERT_TRUE(add_personal_event("2024-05-10", false, {"S", "Personal", "", false}));
    // The flag chooses the bucket and the shape of the key does not: a full date looked up among
    // the recurring events is not found.
    EXPECT_FALSE(delete_personal_event("2024-05-10", true));
    EXPECT_TRUE(delete_personal_event("2024-05-10", false));
    // The emptied bucket is written as an empty map, and the bucket that was never used does not
    // appear.
    EXPECT_EQ(read_text(events_file()), "{\n    \"specific\": {}\n}");
    EXPECT_FALSE(delete_personal_event("2024-05-10", false));
}

// Only a file the program never saw holding events: one it did is a write caught half done.
TEST_F(PersonalEvents, AnEmptyFileIsAnEmptyStoreThatSavesAgain) {
    for (const char* empty : {"", " \n"}) {
        // The previous round saved an event. Removing the file and loading once lets the store see
        // it gone, so the blank file that follows is not taken for a half-done write over known
        // events.
        std::filesystem::remove(events_file());
        EXPECT_EQ(load_user_events(), ordered_json::object());
        write_text(events_file(), empty);
        EXPECT_EQ(load_user_events(), ordered_json::object());
        // The save must succeed here, which is what separates a blank file from the damaged ones
        // that refuse it.
        EXPECT_TRUE(add_personal_event("05-10", true, {"New", "Personal", "", false}));
        EXPECT_EQ(load_user_events()["recurring"]["05-10"]["name"], "New");
    }
}

// A damaged file may be a sync client's write half done: it is never set aside or replaced.
// Every save is refused until the file reads again, and then goes onto what it holds.
TEST_F(PersonalEvents, ADamagedOrWrongShapedFileIsKeptAndRefusesSaves) {
    // The first two rows and the last cannot be read as a document, while the list and the text
    // are valid JSON of the wrong shape. The last row opens 200000 lists, so the reader has to
    // give up on the depth instead of exhausting the stack.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut off", "{\"specific\": {\"2024-05-10\": {\"name\": \"Keep me\""},
        {"not UTF-8", "{\"a\": \"\xff\"}"},
        {"a list", "[1, 2]"},
        {"a text", "\"events\""},
        {"nested too deep", "{\"specific\": " + std::string(200000, '[') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(events_file(), c.text);
        logs_.clear();
        // A load reports damage only through the log. Its return value is the same empty object
        // that a missing file gives, so callers cannot tell the two apart from it.
        EXPECT_EQ(load_user_events(), ordered_json::object());
        EXPECT_TRUE(logs_.contains("ERROR - holidays - Error loading user events file: "));
        // Delete, add, update and whole-document save are each tried, because any one of them
        // writing from the empty result of the load would wipe out the user's events.
        EXPECT_FALSE(delete_personal_event("2024-05-10", false));
        EXPECT_FALSE(add_personal_event("05-10", true, {"New", "Personal", "", false}));
        EXPECT_FALSE(update_personal_event("05-10", true, {"New", "Personal", "", false}, "05-10", true));
        EXPECT_FALSE(save_user_events(ordered_json{{"recurring", ordered_json::object()}}));
        EXPECT_TRUE(logs_.contains("ERROR - holidays - Error saving user events file: "));
        EXPECT_EQ(read_text(events_file()), c.text);
        for (const auto& e : std::filesystem::directory_iterator(data_dir()))
            EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << "nothing set aside";
    }
    // The same file made readable again: the next add has to succeed and keep the event that was
    // already there.
    write_text(events_file(), "{\"specific\": {\"2024-05-10\": {\"name\": \"Keep me\"}}}");
    EXPECT_TRUE(add_personal_event("05-10", true, {"New", "Personal", "", false}));
    EXPECT_EQ(load_user_events()["specific"]["2024-05-10"]["name"], "Keep me");
    EXPECT_EQ(load_user_events()["recurring"]["05-10"]["name"], "New");
}

TEST_F(PersonalEvents, AWriteFailureIsReported) {
    // A missing file counts as an empty store, so the refusal below comes from the write, which
    // has no folder to go to.
    std::filesystem::remove_all(data_dir());
    EXPECT_FALSE(add_personal_event("05-10", true, {"New", "Personal", "", false}));
    EXPECT_TRUE(logs_.contains("ERROR - holidays - Error saving user events file: "));
}

// Equality of ordered_json depends on the order of the keys. Going through text into
// nlohmann::json sorts them, so that documents are compared by content alone.
nlohmann::json unordered(const ordered_json& doc) { return nlohmann::json::parse(doc.dump()); }

// Events are kept one by one as the file writes them; what reaches the file is still what
// writing the whole document would give, whatever the document holds.
TEST_F(PersonalEvents, AChangeWritesWhatTheWholeDocumentWouldBe) {
    // The reference layout, four spaces with sorted keys. Dumping the test's own document with it
    // gives the text the store must produce.
    json::Layout layout = json::Layout::indented(4);
    layout.sort_keys = true;
    const PersonalEvent added{"Added", "Birthday", "", true};
    const struct {
        const char* what;
        const char* doc;
        // False where "recurring" holds a value that is neither a map nor null. An event cannot be
        // put there without destroying that value, so the add has to be refused.
        bool takes_recurring;
    } cases[] = {
        {"empty", "{}", true},
        {"empty buckets", R"({"specific": {}, "recurring": {}})", true},
        {"unsorted, nested and non-ASCII",
         R"({"specific": {"2024-12-31": {"name": "Caf\u00e9 \ud83c\udf82", "extra": [1, {"b": null, "a": [[], {}]}], "n": -1.5},
                          "2024-01-01": {"type": "Personal"}},
             "recurring": {"12-25": {"name": "X\nY", "is_red_day": 1}, "01-01": "not an event"}})",
         true},
        {"other members", R"({"zz": [1, 2, {"k": {}}], "notes": "a \"quoted\" text", "specific": {"2020-02-02": {}}})", true},
        {"a null bucket", R"({"recurring": null, "specific": {"2025-01-01": {"name": "A"}}})", true},
        {"a bucket that is no map", R"({"recurring": [1, 2], "specific": {"2025-01-01": {"name": "A"}}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // From here on doc is changed by hand in step with each call to the store, and the file
        // must equal its dump after each step.
        ordered_json doc = ordered_json::parse(c.doc);
        ASSERT_TRUE(save_user_events(doc));
        EXPECT_EQ(read_text(events_file()), json::dump(doc, layout));
        EXPECT_EQ(unordered(load_user_events()), unordered(doc));

        EXPECT_EQ(add_personal_event("05-10", true, added), c.takes_recurring);
        if (c.takes_recurring) {
            // Index access on a missing member inserts a null, so this one test covers both an
            // absent bucket and one stored as null. Either is turned into an empty map.
            if (!doc["recurring"].is_object()) doc["recurring"] = ordered_json::object();
            doc["recurring"]["05-10"] = added.to_json();
        }
        // After a refused add doc has not been touched, so this also checks that the refusal left
        // the file alone.
        EXPECT_EQ(read_text(events_file()), json::dump(doc, layout));
        // Only the last two documents hold 2025-01-01. For the others the old event is not found,
        // and the update must still store the new one.
        ASSERT_TRUE(update_personal_event("2025-01-01", false, {"Moved", "Personal", "", false}, "2019-07-07", false));
        // The guard is needed because erasing a key from the null that index access would create
        // throws.
        if (doc.contains("specific")) doc["specific"].erase("2025-01-01");
        doc["specific"]["2019-07-07"] = PersonalEvent{"Moved", "Personal", "", false}.to_json();
        EXPECT_EQ(read_text(events_file()), json::dump(doc, layout));
        EXPECT_EQ(unordered(load_user_events()), unordered(doc));
    }
}

TEST_F(PersonalEvents, AFileChangedOnDiskIsReadAgain) {
    ASSERT_TRUE(add_personal_event("05-10", true, {"A", "Personal", "", false}));
    // This read gives the store content it could go on serving, which the rewrite below must make
    // it give up.
    EXPECT_EQ(load_user_events()["recurring"]["05-10"]["name"], "A");
    // Rewritten in place at once, to the same size: its times may not have moved.
    std::string text = read_text(events_file());
    // The replacement has the same three characters in length, quotes included, so the file size
    // cannot reveal the change.
    text.replace(text.find("\"A\""), 3, "\"B\"");
    write_text(events_file(), text);
    EXPECT_EQ(load_user_events()["recurring"]["05-10"]["name"], "B");
    ASSERT_TRUE(add_personal_event("05-11", true, {"C", "Personal", "", false}));
    EXPECT_EQ(load_user_events()["recurring"]["05-10"]["name"], "B") << "a change starts from the file's content";

    // A large file, written by another program.
    auto write_many = [&](int count) {
        std::string big = "{\"specific\": {";
        // Counting from 100000 keeps the keys unique and equally long, so their sorted order is
        // the order of writing. They are no valid event dates, but the store loads and deletes
        // them by their text alone.
        for (int i = 0; i < count; ++i)
            big += (i ? ",\"" : "\"") + std::to_string(100000 + i) + "-01-01\": {\"name\": \"E\"}";
        write_text(events_file(), big + "}}");
    };
    write_many(9000);
    EXPECT_EQ(load_user_events()["specific"].size(), 9000u);
    write_many(9001);
    EXPECT_EQ(load_user_events()["specific"].size(), 9001u);
    ASSERT_TRUE(delete_personal_event("100000-01-01", false));
    // 9001 events less the deleted one. The count is checked through the store and again in the
    // file, so that the two cannot drift apart.
    EXPECT_EQ(load_user_events()["specific"].size(), 9000u);
    EXPECT_EQ((*json::parse(read_text(events_file())))["specific"].size(), 9000u);
    // Rewritten in place by another program right after the store's own save, to the same
    // size: within one tick of the file times its stamp is the save's own.
    std::string saved = read_text(events_file());
    // This changes the first event in the file, which is 100001-01-01 now that 100000-01-01 is
    // deleted, and again keeps the size.
    saved.replace(saved.find("\"E\""), 3, "\"F\"");
    {
        // Opening for both reading and writing keeps the existing file and does not truncate it,
        // so the bytes are replaced in place. Binary mode prevents newline translation from
        // changing the size, and the enclosing block closes the stream before the next load.
        std::ofstream out(events_file(), std::ios::binary | std::ios::in | std::ios::out);
        out << saved;
    }
    EXPECT_EQ(load_user_events()["specific"]["100001-01-01"]["name"], "F");

    // Content held from earlier reads must go with the file; otherwise deleted events would come
    // back.
    std::filesystem::remove(events_file());
    EXPECT_EQ(load_user_events(), ordered_json::object());
}

// The calendar and the dialogs read hand-edited files by the same rule.
TEST(PersonalEventRecord, RedDayIsTrueOrANonZeroNumber) {
    // Any non-zero number counts, a fraction such as 0.5 included. Texts, null and a missing flag
    // do not, and a record that is a list gives false even when it contains the flag's name.
    const std::pair<const char*, bool> cases[] = {
        {R"({"is_red_day": true})", true},   {R"({"is_red_day": 1})", true},     {R"({"is_red_day": 0.5})", true},
        {R"({"is_red_day": false})", false}, {R"({"is_red_day": 0})", false},    {R"({"is_red_day": "yes"})", false},
        {R"({"is_red_day": null})", false},  {R"({"name": "No flag"})", false}, {R"(["is_red_day"])", false},
    };
    for (const auto& [text, red] : cases) EXPECT_EQ(marks_red_day(ordered_json::parse(text)), red) << text;
}

TEST(PersonalEventKey, ReadsOnlyZeroPaddedKeysOfRealDays) {
    using namespace std::chrono;
    struct Case {
        const char* key;
        // An empty value means that the reader for that kind must refuse the key. No row fills
        // both, so a key is valid for one bucket at most.
        std::optional<year_month_day> specific;
        std::optional<month_day> recurring;
    };
    // Leap days show the difference between the kinds: 2024-02-29 exists and 2025-02-29 does not,
    // while 02-29 has no year to contradict it and is accepted. 02-30 and 04-31 exist in no year
    // and are refused.
    const Case cases[] = {
        {"2024-05-10", year{2024} / May / 10, std::nullopt},
        {"2024-02-29", year{2024} / February / 29, std::nullopt},
        {"2025-02-29", std::nullopt, std::nullopt},
        {"2025-04-31", std::nullopt, std::nullopt},
        {"2025-13-01", std::nullopt, std::nullopt},
        {"2025-00-10", std::nullopt, std::nullopt},
        {"2025-01-00", std::nullopt, std::nullopt},
        {"0001-01-01", year{1} / January / 1, std::nullopt},
        {"9999-12-31", year{9999} / December / 31, std::nullopt},
        {"12-25", std::nullopt, December / 25},
        {"02-29", std::nullopt, February / 29},
        {"02-30", std::nullopt, std::nullopt},
        {"13-01", std::nullopt, std::nullopt},
        {"00-10", std::nullopt, std::nullopt},
        {"04-31", std::nullopt, std::nullopt},
        // Not the grammar: unpadded, signed, blanks, other separators, anything more or less.
        {"2-29", std::nullopt, std::nullopt},
        {"12-5", std::nullopt, std::nullopt},
        {"2024-5-10", std::nullopt, std::nullopt},
        {"+1-25", std::nullopt, std::nullopt},
        {" 12-25", std::nullopt, std::nullopt},
        {"12-25 ", std::nullopt, std::nullopt},
        {"12/25", std::nullopt, std::nullopt},
        {"2024/05/10", std::nullopt, std::nullopt},
        {"12-25x", std::nullopt, std::nullopt},
        {"2024-05-10T00", std::nullopt, std::nullopt},
        {"24-05-10", std::nullopt, std::nullopt},
        {"12-25-2024", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Both readers get each key, so a full date is also tried as a recurring key and the other
        // way round.
        EXPECT_EQ(parse_specific_event_key(c.key), c.specific);
        EXPECT_EQ(parse_recurring_event_key(c.key), c.recurring);
        if (c.specific) { EXPECT_EQ(personal_event_key(*c.specific, false), c.key); }
        // A recurring key needs some year to form a date. 2024 is a leap year, so 02-29 becomes a
        // real day and can make the round trip.
        if (c.recurring) { EXPECT_EQ(personal_event_key(year{2024} / *c.recurring, true), c.key); }
    }
    EXPECT_EQ(personal_event_key(year{2025} / March / 7, true), "03-07");
    // The year is padded to four digits, so 33 becomes 0033. The reader would refuse a shorter
    // form.
    EXPECT_EQ(personal_event_key(year{33} / March / 7, false), "0033-03-07");
}

TEST_F(PersonalEvents, ConcurrentWritersLoseNothingAndReadersNeverMeetAHalfWrite) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad_reads{0};
    // Loads without pause while the writers save, so that a file replaced in several visible steps
    // would be met in between.
    std::thread reader([&] {
        while (!stop) {
            auto doc = load_user_events();
            if (!doc.is_object()) ++bad_reads;
        }
    });
    std::vector<std::thread> writers;
    // Four writers add 15 events each. Every add reads the store, changes it and writes it back,
    // so two of them working from the same earlier state would lose an event.
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([w] {
            for (int i = 0; i < 15; ++i) {
                char key[32];
                // The writer's number serves as the month and the counter as the day, giving 01-01
                // to 04-15 with no key used twice. A lower final count can then only mean a lost
                // write.
                std::snprintf(key, sizeof key, "%02d-%02d", w + 1, i + 1);
                EXPECT_TRUE(add_personal_event(key, true, {"E", "Personal", "", false}));
            }
        });
    for (auto& t : writers) t.join();
    // The reader is stopped only after the writers have finished, so it runs alongside all of
    // their saves.
    stop = true;
    reader.join();
    EXPECT_EQ(load_user_events()["recurring"].size(), 60u);
    EXPECT_EQ(bad_reads, 0);
    // A failed load also returns an object, so the count of bad reads would miss it. The log is
    // what shows whether the reader ever met an unreadable file.
    EXPECT_FALSE(logs_.contains("Error loading user events file"));
}

}  // namespace
