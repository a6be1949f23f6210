// The period log: period.json's layout, the start and end of a period with their refusals,
// files that cannot be read or written, re-reading a changed log, and sharing across threads.
#include <atomic>
#include <thread>

#include "fake_feedback.h"
#include "period_support.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::period_test;
using orvane::testing::read_text;

namespace {

using Result = std::pair<bool, std::string>;
using PeriodStoreTest = PeriodTest;

// The period log starts out missing here, and the test follows one period from that state through
// its start to its end, comparing the whole file text after each save.
TEST_F(PeriodStoreTest, FirstStartWritesTheLogInItsLayout) {
    auto t = tracker();
    // Only the start of the message is matched, up to the colon after the system's reason, because
    // the rest depends on where the fixture keeps the file.
    EXPECT_TRUE(logs.contains("Could not load period data (No such file or directory:")) << "first use is logged";
    // Building a tracker leaves a missing log missing; the start below is what creates the file.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(fs::is_directory(file().parent_path()));
    EXPECT_FALSE(t->get_active_period());
    EXPECT_TRUE(t->analyzed_cycles().empty());

    // Both calls answer with a pair, success first and then the sentence for the user, so
    // comparing with Result pins the flag and the wording together.
    EXPECT_EQ(t->start_period(ymd(2024, 3, 5)), (Result{true, "Period started on 2024-03-05."}));
    // The text is compared whole, which fixes four-space indentation, sorted keys (end_date before
    // start_date), an explicit null for an open end and no newline after the last brace.
    EXPECT_EQ(read_text(file()),
              "{\n"
              "    \"cycles\": [\n"
              "        {\n"
              "            \"end_date\": null,\n"
              "            \"start_date\": \"2024-03-05\"\n"
              "        }\n"
              "    ]\n"
              "}");
    ASSERT_TRUE(t->get_active_period());
    EXPECT_EQ(t->get_active_period()->start_date, "2024-03-05");
    // The analysis follows every save: an open period counts up to today.
    ASSERT_EQ(t->analyzed_cycles().size(), 1u);
    // Both end days count, so 3 stands for 5, 6 and 7 March. The number therefore rests on the
    // fixture's today being 7 March 2024.
    EXPECT_EQ(t->analyzed_cycles()[0].period_duration, 3);

    EXPECT_EQ(t->end_period(ymd(2024, 3, 9)), (Result{true, "Period ended on 2024-03-09."}));
    EXPECT_EQ(read_text(file()),
              "{\n"
              "    \"cycles\": [\n"
              "        {\n"
              "            \"end_date\": \"2024-03-09\",\n"
              "            \"start_date\": \"2024-03-05\"\n"
              "        }\n"
              "    ]\n"
              "}");
    // The stored end now replaces today in the count: 5 to 9 March, both included, is 5 days.
    EXPECT_EQ(t->analyzed_cycles()[0].period_duration, 5);
}

// The store has to carry members it has no use for through a save, both at the top level and
// inside a cycle, because a save writes the whole document again.
TEST_F(PeriodStoreTest, KeysTheStoreDoesNotUseSurviveSortedAndEscaped) {
    write_file(R"({"note": "caf\u00e9 \u2615", "cycles": [{"start_date": "2024-01-01", "mood": "ok", "end_date": "2024-01-04"}], "a": [1, {}]})");
    auto t = tracker();
    ASSERT_TRUE(t->start_period(ymd(2024, 1, 29)).first);
    EXPECT_EQ(read_text(file()),
              "{\n"
              "    \"a\": [\n"
              "        1,\n"
              "        {}\n"
              "    ],\n"
              "    \"cycles\": [\n"
              "        {\n"
              "            \"end_date\": \"2024-01-04\",\n"
              "            \"mood\": \"ok\",\n"
              "            \"start_date\": \"2024-01-01\"\n"
              "        },\n"
              "        {\n"
              "            \"end_date\": null,\n"
              "            \"start_date\": \"2024-01-29\"\n"
              "        }\n"
              "    ],\n"
              "    \"note\": \"caf\\u00e9 \\u2615\"\n"
              "}");

    // A log without "cycles" gets the list at its first start.
    write_file("{}");
    // Built only after the file was replaced, so this tracker loads the bare object and finds no
    // list of cycles in it.
    auto empty = tracker();
    EXPECT_FALSE(empty->get_active_period());
    ASSERT_TRUE(empty->start_period(ymd(2024, 2, 1)).first);
    EXPECT_EQ(json::parse(read_text(file()))->at("cycles").size(), 1u);
}

// Each row stores a log, makes one call and checks the answer. A refusal must leave both the file
// and the data in memory alone, while a success must change exactly the expected record.
TEST_F(PeriodStoreTest, StartsAndEndsAndTheirRefusals) {
    const std::string already = "An active period is already logged. Please end it first.";
    const std::string none_open = "No active period found to end.";
    const std::string before_start = "End date cannot be before the start date.";
    struct Case {
        const char* what;
        // The stored periods as pairs of start and end. A missing end is an open period, while an
        // empty text is an end that is present and so closes it.
        std::vector<Logged> log;
        bool start;  // else end
        Date date;
        Result expected;
    };
    // The start rows show that only an open period blocks a start: an earlier date and even a
    // repeated start day are accepted. The end rows test the limit from both sides: 1 March itself
    // is allowed, and 29 February 2024, the day before it, is refused.
    const std::vector<Case> cases = {
        {"start while a period is open", {{"2024-03-01", std::nullopt}}, true, ymd(2024, 3, 20), {false, already}},
        {"start before an earlier period", {{"2024-03-01", "2024-03-05"}}, true, ymd(2024, 1, 1),
         {true, "Period started on 2024-01-01."}},
        {"start on the day an ended one started", {{"2024-03-01", "2024-03-05"}}, true, ymd(2024, 3, 1),
         {true, "Period started on 2024-03-01."}},
        {"end without an open period", {{"2024-03-01", "2024-03-05"}}, false, ymd(2024, 3, 6), {false, none_open}},
        {"end on the start day", {{"2024-03-01", std::nullopt}}, false, ymd(2024, 3, 1),
         {true, "Period ended on 2024-03-01."}},
        {"end the day before the start", {{"2024-03-01", std::nullopt}}, false, ymd(2024, 2, 29),
         {false, before_start}},
        {"an empty end counts as closed", {{"2024-03-01", ""}}, false, ymd(2024, 3, 6), {false, none_open}},
        {"two open by hand: the first is ended",
         {{"2024-01-01", std::nullopt}, {"2024-02-01", std::nullopt}}, false, ymd(2024, 1, 5),
         {true, "Period ended on 2024-01-05."}},
        {"two open by hand: no start", {{"2024-01-01", std::nullopt}, {"2024-02-01", std::nullopt}}, true,
         ymd(2024, 3, 1), {false, already}},
    };
    for (const auto& c : cases) {
        auto t = tracker_of(c.log);
        // The file and the tracker's own data are both captured before the call, since a refusal
        // could spare one and still alter the other.
        const std::string before = read_text(file());
        const nlohmann::ordered_json raw_before = t->raw_data();
        EXPECT_EQ(c.start ? t->start_period(c.date) : t->end_period(c.date), c.expected) << c.what;
        if (!c.expected.first) {
            EXPECT_EQ(read_text(file()), before) << c.what << ": a refusal writes nothing";
            EXPECT_EQ(t->raw_data(), raw_before) << c.what;
            // The checks below look for a changed record, which a refused call does not have.
            continue;
        }
        const auto cycles = json::parse(read_text(file()))->at("cycles");
        if (c.start) {
            // Appended at the end, whatever its date.
            EXPECT_EQ(cycles.back(), (nlohmann::ordered_json{{"end_date", nullptr}, {"start_date", iso(c.date)}}))
                << c.what;
        } else {
            // In each row where an end succeeds, the open period meant is the first in the list.
            // With two open, 5 January must go to the one from 1 January.
            EXPECT_EQ(cycles.front()["end_date"], iso(c.date)) << c.what;
            // Ending fills in the existing record; it must not add one.
            EXPECT_EQ(cycles.size(), c.log.size()) << c.what;
        }
    }
}

TEST_F(PeriodStoreTest, AFailedWriteIsReportedAndLeavesTheLogAsItWas) {
    auto t = tracker_of({{"2024-01-01", "2024-01-05"}});
    // The data folder is gone, and a file stands where it was.
    fs::remove_all(file().parent_path());
    // A plain file under the folder's name makes it impossible to open anything below that path,
    // so the save fails whatever rights the test runs with.
    orvane::testing::write_text(file().parent_path(), "not a folder");

    // The date itself is acceptable, since the only stored period has ended. The refusal can
    // therefore come only from the write.
    EXPECT_EQ(t->start_period(ymd(2024, 1, 29)), (Result{false, "The period log could not be saved."}));
    EXPECT_TRUE(logs.contains("Failed to save period.json: "));
    // The new period must be taken out of memory again after the failed save, or the tracker would
    // show a period that the user was told is not logged.
    EXPECT_FALSE(t->get_active_period()) << "what the user was told is not logged is not kept";
    // The log went with its folder: what the file holds now is nothing.
    EXPECT_EQ(t->raw_data(), log_of({}));
    EXPECT_TRUE(t->analyzed_cycles().empty());

    // Once the folder is back, the next start is written, as a new log.
    fs::remove(file().parent_path());
    // The file standing in the folder's place has to be removed first, because a directory cannot
    // be created over it.
    fs::create_directories(file().parent_path());
    EXPECT_TRUE(t->start_period(ymd(2024, 1, 29)).first);
    // One record means that the period from 1 January, lost with its folder, is not written back
    // from memory.
    EXPECT_EQ(json::parse(read_text(file()))->at("cycles").size(), 1u);
}

TEST_F(PeriodStoreTest, AnUnreadableLogIsKeptUntilTheFirstSaveSetsItAside) {
    struct Case {
        const char* what;
        std::string content;
    };
    // The rows fail at different stages: no content at all, JSON that breaks off, a byte that
    // cannot occur in UTF-8, and valid JSON whose top level is a list instead of an object.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"cut short", R"({"cycles": [{"start_date": "2024-)"},
        {"not UTF-8", "{\"cycles\": [], \"note\": \"\xff\"}"},
        {"not an object", "[]"},
    };
    auto heard = std::make_shared<orvane::testing::FakeFeedback>();
    period_tracker::set_feedback(heard);
    for (const auto& c : cases) {
        // Copies left by the previous row would spoil the count of one further down, so they are
        // removed before each round.
        for (const auto& old : orvane::testing::set_aside_copies(file())) fs::remove(old);
        logs.clear();
        heard->clear();
        write_file(c.content);
        auto t = tracker();
        EXPECT_TRUE(logs.contains("Could not load period data (")) << c.what;
        EXPECT_TRUE(t->analyzed_cycles().empty()) << c.what;
        // Loading must not move or rewrite the damaged file, so a user who logs nothing still
        // finds it under its own name.
        EXPECT_EQ(read_text(file()), c.content) << c.what << ": loading changes nothing";

        ASSERT_TRUE(t->start_period(ymd(2024, 3, 1)).first) << c.what;
        const auto aside = orvane::testing::set_aside_copies(file());
        ASSERT_EQ(aside.size(), 1u) << c.what;
        // The copy has to match byte for byte, as it is then the only place where the user's old
        // content survives.
        EXPECT_EQ(read_text(aside[0]), c.content) << c.what;
        EXPECT_EQ(json::parse(read_text(file()))->at("cycles").size(), 1u) << c.what;
        // Only once: the next save writes over the tracker's own file.
        ASSERT_TRUE(t->end_period(ymd(2024, 3, 4)).first) << c.what;
        EXPECT_EQ(orvane::testing::set_aside_copies(file()).size(), 1u) << c.what;
        // Comparing the complete list shows that the two saves together produce a single message,
        // and that it names the copy found on disk.
        EXPECT_EQ(heard->spoken(), std::vector<std::string>{"The period data file could not be read. It was kept as " +
                                                            aside[0].filename().string() +
                                                            " and a new one was started."})
            << c.what;
    }
    // The feedback is set through a free function and not on a tracker, so it would stay in place
    // after this test unless it is taken out here.
    period_tracker::set_feedback(nullptr);
}

// A cycle edited by hand into something that cannot be (no record, no date, an end before its
// start) costs only that cycle: the good ones are analysed, the user hears which one was left
// out and why, the file keeps it, and logging goes on.
TEST_F(PeriodStoreTest, ACycleThatCannotBeIsLeftOutNamedAndKept) {
    using Why = period_tracker::SkippedCycle::Why;
    struct Case {
        // Raw JSON for one list element, pasted into the log below exactly as it stands, so it
        // need not be an object.
        const char* bad;
        Why why;
        // The texts the skipped record should report. A number is given by its digits, as 20240210
        // is, and a part that was absent or plays no role in the reason stays empty.
        std::string start, end;
        // The full sentence the user hears, compared word for word. Dates that can be read are
        // spelled out with their weekday, and those that cannot are repeated as they were typed.
        std::string said;
    };
    const std::vector<Case> cases = {
        {R"({"start_date": "2026-02-30", "end_date": null})", Why::bad_start, "2026-02-30", "",
         "A period log entry was left out: 2026-02-30 is not a valid date."},
        {R"({"start_date": "5 March"})", Why::bad_start, "5 March", "",
         "A period log entry was left out: 5 March is not a valid date."},
        {R"({"start_date": 20240210})", Why::bad_start, "20240210", "",
         "A period log entry was left out: 20240210 is not a valid date."},
        // A valid start is named, as dates are shown, with the end that cannot be.
        {R"({"start_date": "2026-10-29", "end_date": "2026-13-01"})", Why::bad_end, "2026-10-29", "2026-13-01",
         "A period log entry was left out: the period that began on Thursday, 29 October 2026 has an impossible "
         "end date, 2026-13-01."},
        {R"({"start_date": "2024-02-10", "end_date": "soon"})", Why::bad_end, "2024-02-10", "soon",
         "A period log entry was left out: the period that began on Saturday, 10 February 2024 has an impossible "
         "end date, soon."},
        {R"({"start_date": "2026-12-10", "end_date": "2026-12-01"})", Why::ends_before_start, "2026-12-10",
         "2026-12-01",
         "A period log entry was left out: the period that began on Thursday, 10 December 2026 ends on Tuesday, "
         "01 December 2026, before it began."},
        {R"({"start_date": "2024-01-20", "end_date": "2024-01-19"})", Why::ends_before_start, "2024-01-20",
         "2024-01-19",
         "A period log entry was left out: the period that began on Saturday, 20 January 2024 ends on Friday, 19 "
         "January 2024, before it began."},
        {R"({"end_date": null})", Why::no_start, "", "", "A period log entry without a start date was left out."},
        {R"("junk")", Why::unreadable, "", "", "A period log entry could not be read and was left out."},
        {R"("2024-02-10")", Why::unreadable, "", "", "A period log entry could not be read and was left out."},
    };
    auto heard = std::make_shared<orvane::testing::FakeFeedback>();
    period_tracker::set_feedback(heard);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        heard->clear();
        // The bad record goes between two good ones, so leaving it out must neither end the
        // reading early nor break the link between its neighbours.
        const std::string content = std::string(R"({"cycles": [{"start_date": "2024-01-01", "end_date": "2024-01-05"}, )") +
                                    c.bad + R"(, {"start_date": "2024-01-29", "end_date": "2024-02-02"}]})";
        write_file(content);
        auto t = tracker();
        const auto skipped = t->skipped_cycles();
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].why, c.why);
        EXPECT_EQ(skipped[0].start, c.start);
        EXPECT_EQ(skipped[0].end, c.end);
        EXPECT_TRUE(logs.contains("Left out a stored period that cannot be used ("));
        const auto cycles = t->analyzed_cycles();
        ASSERT_EQ(cycles.size(), 2u);
        // The analysis lists the newest period first, the reverse of the order in the file.
        EXPECT_EQ(cycles[0].start_date, ymd(2024, 1, 29));
        // From 1 to 29 January is 28 days. The left-out record lies between them in the list but
        // does not split that distance.
        EXPECT_EQ(cycles[0].cycle_length, 28);
        EXPECT_EQ(cycles[1].start_date, ymd(2024, 1, 1));
        // The prediction adds the 28 days to the latest good start: 29 January plus 28 is 26
        // February.
        EXPECT_EQ(t->get_future_predictions(1).at(0).start_date, ymd(2024, 2, 26));
        EXPECT_FALSE(t->get_active_period()) << "a cycle left out is no period in progress";
        EXPECT_EQ(read_text(file()), content) << "reading changes nothing";

        // Logging goes on, and the bad record stays in the file for the user to mend.
        ASSERT_EQ(t->start_period(ymd(2024, 2, 26)), (Result{true, "Period started on 2024-02-26."}));
        ASSERT_TRUE(t->end_period(ymd(2024, 3, 1)).first);
        const auto stored = json::parse(read_text(file()))->at("cycles");
        // Two good records, the bad one and the newly logged one make 4, while the analysis below
        // counts 3.
        ASSERT_EQ(stored.size(), 4u);
        // The bad record must still be at index 1, its old place. Both sides are parsed into
        // nlohmann::json, which orders its keys, so the sorting done by the save does not count as
        // a difference.
        EXPECT_EQ(nlohmann::json::parse(stored[1].dump()), nlohmann::json::parse(c.bad)) << "kept whole, keys sorted";
        EXPECT_EQ(t->analyzed_cycles().size(), 3u);

        // What the window's tracker says; the reminder pass's own says nothing.
        write_file(content);
        // The original content was put back just before this, so the check meets the bad record
        // too and still has to be created.
        EXPECT_TRUE(period_tracker::make_notification_check());
        EXPECT_TRUE(heard->spoken().empty());
        auto window_tracker = period_tracker::make_period_tracker();
        ASSERT_NE(window_tracker, nullptr);
        period_tracker::say_skipped_cycles(*window_tracker);
        // Nothing has been cleared since the start of the round, so a single entry also shows that
        // neither the saves above nor building the window's tracker spoke by themselves.
        EXPECT_EQ(heard->spoken(), std::vector<std::string>{c.said});
    }
    period_tracker::set_feedback(nullptr);

    // An end on its start day is a period of one day, not one that ends before it began.
    write_file(R"({"cycles": [{"start_date": "2024-01-01", "end_date": "2024-01-01"}]})");
    auto one_day = tracker();
    EXPECT_TRUE(one_day->skipped_cycles().empty());
    ASSERT_EQ(one_day->analyzed_cycles().size(), 1u);
    EXPECT_EQ(one_day->analyzed_cycles()[0].period_duration, 1);
}

TEST_F(PeriodStoreTest, ALogWhoseCyclesAreNoListFailsTheTrackerAndStaysUntouched) {
    // Both texts are valid JSON with an object at the top, so they pass the parser and fail only
    // on the type of "cycles".
    for (const std::string content : {R"({"cycles": 5})", R"({"cycles": {"start_date": "2024-03-01"}})"}) {
        write_file(content);
        EXPECT_ANY_THROW(tracker()) << content;
        // The constructor throws, while the factory turns the same failure into a null pointer and
        // a log line, so its callers have to test for null.
        EXPECT_EQ(period_tracker::make_period_tracker(), nullptr) << content;
        EXPECT_TRUE(logs.contains("Failed to initialize PeriodTracker: ")) << content;
        EXPECT_EQ(read_text(file()), content);
    }
}

TEST_F(PeriodStoreTest, AReadingTrackerSeesWhatAnotherOneLogged) {
    // Two trackers are built on the same file, each with its own copy of the log in memory.
    auto writer = tracker_of({{"2024-03-01", std::nullopt}});
    auto reader = tracker();
    ASSERT_TRUE(reader->get_active_period());

    ASSERT_TRUE(writer->end_period(ymd(2024, 3, 5)).first);
    EXPECT_TRUE(reader->get_active_period()) << "nothing is read before it is asked for";
    reader->reload_if_changed();
    EXPECT_FALSE(reader->get_active_period());
    // The reload has to renew the analysis along with the raw log: 1 to 5 March, both days
    // included, is 5.
    EXPECT_EQ(reader->analyzed_cycles()[0].period_duration, 5);

    // A file that cannot be used now changes nothing; a removed one is an empty log.
    write_file("{\"cycles\": [");
    // The text breaks off inside the list, so it fails to parse and the period loaded earlier has
    // to stay.
    reader->reload_if_changed();
    EXPECT_EQ(reader->analyzed_cycles().size(), 1u);
    // This one parses but has the wrong type under "cycles", so it is turned down at a later step
    // than the cut-off text and must also leave the loaded period in place.
    write_file(R"({"cycles": 5})");
    reader->reload_if_changed();
    EXPECT_EQ(reader->analyzed_cycles().size(), 1u);
    EXPECT_TRUE(logs.contains("Could not use the changed period data"));
    fs::remove(file());
    reader->reload_if_changed();
    EXPECT_TRUE(reader->analyzed_cycles().empty());
}

TEST_F(PeriodStoreTest, ReadersOnOtherThreadsMeetOnlyWholeLogs) {
    // The test ends with 35 periods after logging 30, so five are already stored before the reader
    // begins.
    auto t = tracker_of(with_gaps(ymd(2023, 1, 2), {28, 28, 28, 28}));
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            for (const auto& p : t->get_future_predictions(12)) EXPECT_EQ(p.cycle_length, 28);
            const auto cycles = t->analyzed_cycles();
            // The newest period comes first and carries the highest number, so its number must
            // equal the length of the list. A list caught halfway through a save would break that
            // equality.
            if (!cycles.empty()) { EXPECT_EQ(cycles.front().cycle_number, static_cast<int>(cycles.size())); }
            (void)t->get_active_period();
            ++reads;
        }
    });
    Date start = ymd(2023, 5, 1);
    // Starts are 28 days apart and each period ends four days after its start, so no period is
    // open when the next one begins.
    for (int i = 0; i < 30; ++i, start = plus(start, 28)) {
        ASSERT_TRUE(t->start_period(start).first);
        ASSERT_TRUE(t->end_period(plus(start, 4)).first);
        // Recalculates without a save in between, which gives the reader one more kind of change
        // to run into.
        t->refresh_analysis();
    }
    // The flag has to be set before the join, since the reader loops until it sees it.
    done = true;
    reader.join();
    // Without a single completed pass of the reader, the checks inside the thread would have
    // proved nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(t->analyzed_cycles().size(), 35u);
}

}  // namespace
