// The check loop: condition evaluation, the three firing rules on sequences of passes under a
// clock the test moves, state kept per routine file, malformed routines among good ones,
// re-reading, the executor's activity records and the service's start and stop.
#include <algorithm>
#include <atomic>
#include <thread>

#include "routines/activity_log.h"
#include "routines/conditions.h"
#include "routines/engine.h"
#include "routines/environment.h"
#include "routines/executor.h"
#include "routines/routines_service.h"
#include "routines/system_conditions.h"
#include "routines/variables.h"
#include "routines_fixture.h"

using namespace std::chrono;
using namespace orvane;
using namespace orvane::testing;
using nlohmann::ordered_json;

namespace {

constexpr year_month_day kDay{year(2024), May, day(15)};

// What the scripted checkers read: named flags the test sets before each pass.
struct Flags {
    std::mutex mutex;
    std::map<std::string, bool> values;
    void set(const std::string& name, bool v) {
        std::lock_guard lock(mutex);
        values[name] = v;
    }
    bool get(const ordered_json& params) {
        std::lock_guard lock(mutex);
        return values[params.value("id", std::string())];
    }
};

// The real time checkers beside scripted ones: "flag", "system_usage" and "monitor_clipboard"
// answer from the flags, "boom" throws.
routines::ConditionCheckers test_checkers(Flags& flags) {
    auto scripted = [&flags](const routines::Params& p, const routines::ConditionContext&) { return flags.get(p); };
    return routines::ConditionCheckers{
        {"time", routines::check_time},
        {"run_every", routines::check_run_every},
        {"flag", scripted},
        {"system_usage", scripted},
        {"monitor_clipboard", scripted},
        {"boom", [](const routines::Params&, const routines::ConditionContext&) -> bool {
             throw std::runtime_error("sensor gone");
         }},
    };
}

ordered_json flag(const std::string& id) { return item("flag", {{"id", id}}); }

RoutineRecord stored(RoutineRecord r, const std::string& file) {
    r["original_filename"] = file;
    return r;
}

// An engine over in-memory routines whose fires the test counts by routine file.
class EngineTest : public RoutinesTest {
protected:
    EngineTest() : clock(at(kDay, 12)) {}

    routines::Engine make_engine() {
        routines::Engine::Options o;
        o.clock = clock.clock();
        o.load = [this] {
            ++loads;
            return list;
        };
        o.checkers = &checkers;
        o.read_clipboard = [this]() -> std::optional<std::string> { return clipboard; };
        o.run = [this](const RoutineRecord& r, std::stop_token) {
            fired.push_back(r.value("original_filename", std::string("?")));
            if (r.value("name", std::string()) == "Throws") throw std::runtime_error("run failed");
        };
        return routines::Engine(std::move(o));
    }
    // An engine over the routine files themselves.
    routines::Engine folder_engine() {
        routines::Engine::Options o;
        o.clock = clock.clock();
        o.checkers = &checkers;
        o.run = [this](const RoutineRecord& r, std::stop_token) { fired.push_back(r["original_filename"]); };
        o.routines_changed = [this](const std::vector<RoutineRecord>& now) { told.push_back(now.size()); };
        return routines::Engine(std::move(o));
    }
    // `n` passes, a second apart.
    void passes(routines::Engine& engine, int n) {
        for (int i = 0; i < n; ++i) {
            engine.run_pass();
            clock.advance(seconds(1));
        }
    }
    size_t fires_of(const std::string& file) const { return std::count(fired.begin(), fired.end(), file); }

    ManualClock clock;
    Flags flags;
    routines::ConditionCheckers checkers = test_checkers(flags);
    std::vector<RoutineRecord> list;
    std::optional<std::string> clipboard;
    std::vector<std::string> fired;
    std::vector<size_t> told;  // the routines told after each changed read, by number
    int loads = 0;
};

TEST_F(EngineTest, FiringRulesOverSequencesOfPasses) {
    ordered_json every_2_min = item("run_every", {{"interval_value", 2}, {"interval_unit", "minutes"}});
    ordered_json sustained = item("system_usage", {{"id", "usage"}, {"use_duration", true}, {"duration_seconds", 30}});
    ordered_json sustained_0 = item("system_usage", {{"id", "usage"}, {"use_duration", true}, {"duration_seconds", 0}});
    struct Pass {
        bool flag = true;
        bool usage = false;
        std::optional<std::string> clip;
    };
    struct Case {
        const char* what;
        ordered_json conditions;
        seconds step;
        std::vector<Pass> passes;
        std::string fires;
    } cases[] = {
        {"edge: once per rise", ordered_json::array({flag("f")}), seconds(1),
         {{true}, {true}, {true}, {false}, {true}, {true}, {false}, {true}}, "10001001"},
        {"edge: no conditions fire once", ordered_json::array(), seconds(1), {{}, {}, {}, {}}, "1000"},
        {"interval: every 2 minutes while the conditions hold", ordered_json::array({every_2_min, flag("f")}),
         seconds(60), {{true}, {true}, {true}, {true}, {true}, {false}, {true}, {true}}, "10101010"},
        {"interval wins over the clipboard",
         ordered_json::array({item("monitor_clipboard", {{"id", "f"}}), every_2_min}), seconds(60),
         {{true, false, "a"}, {true, false, "b"}, {true, false, "c"}}, "101"},
        {"clipboard: once per new text that satisfies it", ordered_json::array({item("monitor_clipboard", {{"id", "f"}})}),
         seconds(1),
         {{true, false, "a"}, {true, false, "a"}, {false, false, "b"}, {true, false, "a"}, {true, false, "c"},
          {true, false, std::nullopt}, {true, false, "c"}, {true, false, ""}},
         "10001001"},
        {"sustained usage: 30 s without a break", ordered_json::array({sustained}), seconds(10),
         {{true, true}, {true, true}, {true, true}, {true, true}, {true, true}, {true, false}, {true, true}, {true, true},
          {true, true}, {true, true}},
         "0001000001"},
        {"sustained usage of 0 s holds from its second sighting", ordered_json::array({sustained_0}), seconds(10),
         {{true, true}, {true, true}, {true, true}}, "010"},
        // Under "and" a usage condition after a false one is not looked at: its start time stays.
        {"a stored start time waits behind a false condition", ordered_json::array({flag("f"), sustained}), seconds(10),
         {{true, true}, {false, false}, {false, false}, {false, false}, {true, true}}, "00001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list = {stored(routine("R", c.conditions), "r.json")};
        fired.clear();
        routines::Engine engine = make_engine();
        std::string got;
        for (const auto& pass : c.passes) {
            flags.set("f", pass.flag);
            flags.set("usage", pass.usage);
            clipboard = pass.clip;
            const size_t before = fired.size();
            engine.run_pass();
            got += fired.size() > before ? '1' : '0';
            clock.advance(c.step);
        }
        EXPECT_EQ(got, c.fires);
    }
}

// The clipboard is read once per judgement of a clipboard routine: the text its condition
// judged is the text its novelty check records and its run's placeholders put in, however
// often the clipboard changes between two reads.
TEST_F(EngineTest, AClipboardRoutineActsOnTheTextItJudged) {
    const std::vector<std::string> texts = {"https://a.example", "https://a.example", "see https://b.example here",
                                            "https://c.example"};
    std::atomic<size_t> reads{0};
    auto next_text = [&]() -> std::optional<std::string> { return texts[std::min(reads++, texts.size() - 1)]; };
    routines::set_environment({.clipboard = {.available = true, .read = next_text}});
    checkers.add("monitor_clipboard", routines::check_monitor_clipboard);
    list = {stored(routine("Links", RoutineRecord::array({item("monitor_clipboard", {{"criteria", "is_url"}})})),
                   "links.json")};
    std::vector<std::string> acted_on;
    routines::Engine::Options o;
    o.clock = clock.clock();
    o.load = [this] { return list; };
    o.checkers = &checkers;
    o.read_clipboard = next_text;
    o.run = [&](const RoutineRecord&, std::stop_token) {
        acted_on.push_back(routines::process_placeholders("{{clipboard}} and {{clipboard}}"));
    };
    routines::Engine engine(std::move(o));
    passes(engine, 4);
    EXPECT_EQ(reads.load(), 4u);
    EXPECT_EQ(acted_on, (std::vector<std::string>{"https://a.example and https://a.example",
                                                  "https://c.example and https://c.example"}));
}

TEST_F(EngineTest, ConditionLogic) {
    flags.set("yes", true);
    flags.set("no", false);
    struct Case {
        ordered_json conditions;
        std::string logic;
        bool holds;
    } cases[] = {
        {ordered_json::array({flag("yes"), flag("no")}), "and", false},
        {ordered_json::array({flag("yes"), flag("no")}), "or", true},
        {ordered_json::array({flag("no"), flag("no")}), "or", false},
        {ordered_json::array({item("unknown_type"), flag("yes")}), "or", true},
        {ordered_json::array({item("unknown_type"), flag("yes")}), "and", false},
        {ordered_json::array({flag("yes")}), "AND", false},
        // A condition without a type is false, as an unknown type is.
        {ordered_json::array({flag("yes"), ordered_json{{"params", {{"id", "yes"}}}}}), "and", false},
        {ordered_json::array({ordered_json{{"params", {{"id", "yes"}}}}, flag("yes")}), "or", true},
        {ordered_json::array({ordered_json{{"params", {{"id", "yes"}}}}}), "and", false},
        {ordered_json::array({item("boom"), flag("yes")}), "or", true},
        {ordered_json::array({item("boom"), flag("yes")}), "and", false},
        {ordered_json::array(), "or", true},
    };
    for (const auto& c : cases) {
        RoutineRecord r = routine("R", c.conditions, ordered_json::array(), c.logic);
        EXPECT_EQ(routines::check_all_conditions(r, clock.context(), nullptr, "r.json", checkers), c.holds)
            << c.conditions.dump() << " " << c.logic;
    }
    RoutineRecord off = routine("R");
    off["enabled"] = false;
    EXPECT_FALSE(routines::check_all_conditions(off, clock.context(), nullptr, "r.json", checkers));
    EXPECT_TRUE(logs.contains("condition 1 (boom) failed: sensor gone"));
}

TEST_F(EngineTest, RoutinesOfOneNameKeepStateOfTheirOwn) {
    flags.set("a", true);
    flags.set("b", false);
    list = {stored(routine("Twin", ordered_json::array({flag("a")})), "twin.json"),
            stored(routine("Twin", ordered_json::array({flag("b")})), "twin_2.json")};
    routines::Engine engine = make_engine();
    for (int i = 0; i < 5; ++i) {
        engine.run_pass();
        clock.advance(seconds(1));
    }
    EXPECT_EQ(fires_of("twin.json"), 1u);
    EXPECT_EQ(fires_of("twin_2.json"), 0u);
}

TEST_F(EngineTest, AMalformedRoutineNeverStopsTheOthers) {
    flags.set("yes", true);
    RoutineRecord not_a_list = routine("Bad List");
    not_a_list["conditions"] = "time";
    list = {
        stored(routine("First"), "first.json"),
        stored(not_a_list, "bad_list.json"),
        stored(routine("No Type", ordered_json::array({ordered_json{{"params", {}}}, flag("yes")})), "no_type.json"),
        stored(routine("Boom", ordered_json::array({item("boom")})), "boom.json"),
        stored(routine("Throws"), "throws.json"),
        ordered_json::array({"not", "a", "routine"}),
        stored(routine(""), "nameless.json"),
        stored(routine("Last", ordered_json::array({flag("yes")})), "last.json"),
    };
    routines::Engine engine = make_engine();
    for (int i = 0; i < 12; ++i) {
        engine.run_pass();
        clock.advance(seconds(1));
    }
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(fires_of("first.json"), 1u);
    EXPECT_EQ(fires_of("throws.json"), 1u);
    EXPECT_EQ(fires_of("last.json"), 1u);
    // A condition without a type counts as false: under "and" its true neighbour is not enough.
    EXPECT_EQ(fires_of("no_type.json"), 0u);
    EXPECT_EQ(fires_of("bad_list.json") + fires_of("boom.json") + fires_of("nameless.json"), 0u);
    // Each problem is logged once, with the routine's name, however many passes and re-reads.
    EXPECT_EQ(logs.count("Routine 'Bad List' (bad_list.json): its conditions are not a list"), 1u);
    EXPECT_EQ(logs.count("Routine 'No Type' (no_type.json): condition 1 has no type and counts as false"), 1u);
    EXPECT_EQ(logs.count("Routine 'Boom' (boom.json): condition 1 (boom) failed: sensor gone"), 1u);
    EXPECT_EQ(logs.count("Routine 'Throws' (throws.json): could not be checked: run failed"), 1u);
    EXPECT_EQ(logs.count("the routine is not a JSON object"), 1u);
}

TEST_F(EngineTest, RoutinesAreReadAgainOnlyAfterFiveSeconds) {
    routines::Engine engine = make_engine();
    std::vector<int> loads_seen;
    for (int i = 0; i < 13; ++i) {
        engine.run_pass();
        loads_seen.push_back(loads);
        clock.advance(seconds(1));
    }
    // Read before the first pass, then at 6 s and 12 s: strictly more than 5 s apart.
    EXPECT_EQ(loads_seen, (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3}));

    // A change is taken up at the next read; a renamed routine is new to the engine.
    list = {stored(routine("Fresh"), "fresh.json")};
    for (int i = 0; i < 6; ++i) {
        engine.run_pass();
        clock.advance(seconds(1));
    }
    EXPECT_EQ(fires_of("fresh.json"), 1u);
    // A routine disabled while it held, and enabled again while it still holds, stays quiet.
    flags.set("f", true);
    list = {stored(routine("Held", ordered_json::array({flag("f")})), "held.json")};
    clock.advance(seconds(6));
    engine.run_pass();
    list[0]["enabled"] = false;
    clock.advance(seconds(6));
    engine.run_pass();
    list[0]["enabled"] = true;
    clock.advance(seconds(6));
    engine.run_pass();
    EXPECT_EQ(fires_of("held.json"), 1u);
}

TEST_F(EngineTest, EditedFilesAreTakenUpAtTheNextRead) {
    flags.set("f", true);
    flags.set("g", false);
    ASSERT_TRUE(routines::save_routine(routine("Watch", ordered_json::array({flag("f")}))));
    routines::Engine engine = folder_engine();
    passes(engine, 7);
    EXPECT_EQ(fires_of("watch.json"), 1u);
    ASSERT_TRUE(routines::save_routine(routine("Watch", ordered_json::array({flag("g")})), std::string("watch.json")));
    passes(engine, 6);
    flags.set("g", true);
    passes(engine, 1);
    EXPECT_EQ(fires_of("watch.json"), 2u);
    EXPECT_EQ(engine.routine_count(), 1u);
    // The routine hotkeys are told of each read that found a change, and only of those.
    EXPECT_EQ(told, (std::vector<size_t>{1, 1}));
}

// Only a stored true switches a routine on, whatever a hand-edited file holds; any other value
// is logged once per change of its file, however many passes read it.
TEST_F(EngineTest, OnlyAStoredTrueEnablesARoutine) {
    struct Case {
        const char* file;
        ordered_json enabled;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"bool_true.json", true, true},     {"bool_false.json", false, false},    {"text_false.json", "false", false},
        {"empty.json", "", false},          {"text_zero.json", "0", false},       {"text_no.json", "no", false},
        {"list.json", {0}, false},          {"text_true.json", "true", false},    {"one.json", 1, false},
        {"null.json", nullptr, false},      {"object.json", {{"on", true}}, false},
    };
    for (const Case& c : cases) {
        RoutineRecord r = routine(c.file);
        r["enabled"] = c.enabled;
        put(c.file, routines::routine_file_text(r));
    }
    RoutineRecord missing = routine("missing.json");
    missing.erase("enabled");
    put("missing.json", routines::routine_file_text(missing));
    routines::Engine engine = folder_engine();
    passes(engine, 13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(fires_of(c.file), c.runs ? 1u : 0u);
        const bool odd = !c.enabled.is_boolean();
        EXPECT_EQ(logs.count(std::string("Routine file ") + c.file + ": \"enabled\" holds"), odd ? 1u : 0u);
    }
    EXPECT_EQ(fires_of("missing.json"), 0u);
    EXPECT_EQ(logs.count("Routine file missing.json"), 0u);
}

// A routine renamed inside its own file is a new routine: it fires under its new name although
// its conditions held all along.
TEST_F(EngineTest, ARoutineRenamedInsideItsFileFiresAgain) {
    flags.set("f", true);
    ASSERT_TRUE(routines::save_routine(routine("Alpha", ordered_json::array({flag("f")}))));
    routines::Engine engine = folder_engine();
    passes(engine, 7);
    EXPECT_EQ(fires_of("alpha.json"), 1u);
    const std::string renamed = routines::routine_file_text(routine("Beta", ordered_json::array({flag("f")})));
    put("alpha.json", renamed);
    passes(engine, 14);
    EXPECT_EQ(fires_of("alpha.json"), 2u);
    // The same content written again is no change: it does not fire a third time.
    put("alpha.json", renamed);
    passes(engine, 14);
    EXPECT_EQ(fires_of("alpha.json"), 2u);
}

// A routine about to run whose file changed since the last read does not run on what was
// read: the next pass reads the file and judges what it holds now.
TEST_F(EngineTest, ARoutineChangedSinceTheReadRunsOnlyAsItIsNow) {
    flags.set("g", false);
    flags.set("h", false);
    ASSERT_TRUE(routines::save_routine(routine("Watch", ordered_json::array({flag("g")}))));
    routines::Engine engine = folder_engine();
    passes(engine, 7);  // read at the first and the seventh pass
    ASSERT_TRUE(routines::save_routine(routine("Watch", ordered_json::array({flag("h")})), std::string("watch.json")));
    flags.set("g", true);
    passes(engine, 7);
    EXPECT_EQ(fires_of("watch.json"), 0u);
    flags.set("h", true);
    passes(engine, 1);
    EXPECT_EQ(fires_of("watch.json"), 1u);
}

TEST_F(EngineTest, TimeConditionsAcrossMidnightAndAClockSetBack) {
    list = {stored(routine("At", ordered_json::array({item("time", {{"value", "08:30"}, {"comparison", "equal_to"}})})), "at.json"),
            stored(routine("Late", ordered_json::array({item("time", {{"value", "23:00"}, {"comparison", "after"}})})), "late.json"),
            stored(routine("Every", ordered_json::array({item("run_every", {{"interval_value", 10}, {"interval_unit", "minutes"}, {"use_time_range", false}})})), "every.json")};
    routines::Engine engine = make_engine();
    auto pass_at = [&](LocalTime wall, seconds elapsed) {
        clock.set_wall(wall, elapsed);
        engine.run_pass();
    };
    const year_month_day next_day{year(2024), May, day(16)};
    pass_at(at(kDay, 8, 30, 5), seconds(1));     // At fires, Every fires
    pass_at(at(kDay, 8, 30, 40), seconds(35));    // still 08:30: nothing
    pass_at(at(kDay, 8, 29, 0), seconds(20));     // set back a minute and a half
    pass_at(at(kDay, 8, 30, 1), seconds(60));     // 08:30 again: At fires again
    EXPECT_EQ(fires_of("at.json"), 2u);
    // Set back an hour: the interval is elapsed time and goes on regardless.
    pass_at(at(kDay, 7, 40), minutes(10));
    EXPECT_EQ(fires_of("every.json"), 2u);
    pass_at(at(kDay, 23, 30), minutes(1));        // Late fires
    // Set forward (or woken from a suspend): the interval follows the wall clock, due at once.
    EXPECT_EQ(fires_of("every.json"), 3u);
    pass_at(at(next_day, 0, 10), minutes(40));    // after midnight "after 23:00" is false
    pass_at(at(next_day, 23, 0, 1), hours(23));   // and fires again the next evening
    EXPECT_EQ(fires_of("late.json"), 2u);
}

// A routine whose answer holds is not judged again until it can change; it still fires in the
// pass where its condition turns true: a minute that begins, a variable set, an interval over.
TEST_F(EngineTest, HeldAnswersAreNotAskedAgainAndTheRoutinesStillFireOnTime) {
    std::map<std::string, int> asked;
    auto counted = [&](const std::string& type, routines::ConditionChecker checker) {
        checkers.add(type, [&asked, type, checker](const routines::Params& p, const routines::ConditionContext& ctx) {
            ++asked[type];
            return checker(p, ctx);
        });
    };
    counted("time", routines::check_time);
    counted("variable_matches", routines::check_variable_matches);
    counted("run_every", routines::check_run_every);
    counted("flag", *checkers.find("flag"));
    list = {stored(routine("At", ordered_json::array({item("time", {{"value", "08:30"}, {"comparison", "equal_to"}})})), "at.json"),
            stored(routine("Go", ordered_json::array({item("variable_matches", {{"variable_name", "go"}, {"expected_value", "yes"}})})), "go.json"),
            stored(routine("Every", ordered_json::array({item("run_every", {{"interval_value", 1}, {"interval_unit", "minutes"}, {"use_time_range", false}})})), "every.json"),
            stored(routine("Flag", ordered_json::array({flag("f")})), "flag.json")};
    routines::Engine engine = make_engine();
    clock.set_wall(at(kDay, 8, 29, 57));
    std::map<std::string, std::vector<int>> fired_in;
    for (int pass = 0; pass < 70; ++pass) {
        if (pass == 10) routines::set_variable("go", routines::VariableValue::from_text("yes"));
        const size_t before = fired.size();
        engine.run_pass();
        for (size_t i = before; i < fired.size(); ++i) fired_in[fired[i]].push_back(pass);
        clock.advance(seconds(1));
    }
    EXPECT_EQ(fired_in["at.json"], std::vector<int>{3});  // 08:30:00
    EXPECT_EQ(fired_in["go.json"], std::vector<int>{10});
    EXPECT_EQ(fired_in["every.json"], (std::vector<int>{0, 60}));
    EXPECT_EQ(fired_in["flag.json"], std::vector<int>{});
    // At 08:29:57, 08:30:00 and 08:31:00; before and after the variable was set; after each run
    // and when the minute was over; and a flag, which says nothing of how long it holds, always.
    EXPECT_EQ(asked["time"], 3);
    EXPECT_EQ(asked["variable_matches"], 2);
    EXPECT_EQ(asked["run_every"], 4);
    EXPECT_EQ(asked["flag"], 70);

    // Without a condition that must be asked in every pass the engine tells how long passes
    // would find nothing to do.
    // A read of the files that finds them unchanged keeps every answer.
    list.pop_back();
    clock.advance(seconds(6));
    engine.run_pass();
    EXPECT_EQ(engine.judged_in_last_pass(), 0u);
    // The wall clock set back: only the answers read from it (the time's, the interval's) are
    // asked again.
    clock.set_wall(at(kDay, 8, 29, 57), seconds(1));
    engine.run_pass();
    EXPECT_EQ(engine.judged_in_last_pass(), 2u);
    EXPECT_EQ(engine.quiet_after_pass(), seconds(3));
}

// A held answer on the calendar's days is asked again when the days change; none is held
// while the days of the year are not at hand.
TEST_F(EngineTest, AnEventAnswerIsAskedAgainWhenTheCalendarDaysChange) {
    struct Days : routines::CalendarDays {
        holidays::YearDays year_days(int, const std::string&) override {
            ++asked;
            return days;
        }
        std::optional<std::uint64_t> version() override { return counted ? std::optional(changes) : std::nullopt; }
        holidays::YearDays days;
        std::uint64_t changes = 0;
        bool counted = true;
        int asked = 0;
    };
    auto source = std::make_shared<Days>();
    routines::set_environment({.calendar_days = source});
    config::current_country_code = std::string("ID");
    auto vesak = [](bool there) {
        holidays::DayEventEntry e;
        e.date = "2024-05-15";
        e.primary_name = there ? "Vesak Day" : "Other Day";
        e.primary_type = "Public Holiday";
        return std::make_shared<const holidays::DayList>(holidays::DayList{e});
    };
    checkers.add("event_occurs", routines::check_event_occurs);
    list = {stored(routine("Vesak", ordered_json::array({item("event_occurs", {{"name_filter", "vesak"}})})), "vesak.json")};
    routines::Engine engine = make_engine();
    struct Step {
        const char* what;
        std::function<void()> change;
        int asked;
        size_t fires;
    } steps[] = {
        {"no days at hand: asked in every pass", [] {}, 3, 0},
        {"the days come", [&] { source->days = vesak(true), ++source->changes; }, 1, 1},
        {"unchanged: held", [] {}, 0, 1},
        {"the event goes", [&] { source->days = vesak(false), ++source->changes; }, 1, 1},
        {"and comes back", [&] { source->days = vesak(true), ++source->changes; }, 1, 2},
        {"days that may change uncounted", [&] { source->counted = false; }, 3, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        source->asked = 0;
        for (int pass = 0; pass < 3; ++pass) {
            engine.run_pass();
            clock.advance(seconds(1));
        }
        EXPECT_EQ(source->asked, step.asked);
        EXPECT_EQ(fires_of("vesak.json"), step.fires);
    }
}

TEST_F(EngineTest, AStopRequestEndsThePassAtTheNextRoutine) {
    list = {stored(routine("One"), "one.json"), stored(routine("Two"), "two.json")};
    routines::Engine engine = make_engine();
    std::stop_source stop;
    stop.request_stop();
    engine.run_pass(stop.get_token());
    EXPECT_TRUE(fired.empty());
}

// ---- the executor ---------------------------------------------------------------------------

class ExecutorTest : public RoutinesTest {
protected:
    void SetUp() override {
        RoutinesTest::SetUp();
        listener_ = routines::add_activity_listener([this](const routines::ActivityLogEntry& e) {
            std::lock_guard lock(mutex_);
            records_.push_back(e);
        });
    }
    void TearDown() override {
        routines::remove_activity_listener(listener_);
        routines::set_event_log_level(spdlog::level::info);
        RoutinesTest::TearDown();
    }
    std::vector<std::string> records() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& r : records_) out.push_back(r.type + " | " + r.message);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<routines::ActivityLogEntry> records_;
    int listener_ = 0;
};

TEST(ActionTitles, TypeKeysInTitleCase) {
    EXPECT_EQ(routines::action_title("send_keys_to_window"), "Send Keys To Window");
    EXPECT_EQ(routines::action_title("tts"), "Tts");
    EXPECT_EQ(routines::action_title("open_url"), "Open Url");
    EXPECT_EQ(routines::action_title("step2go"), "Step2Go");
}

TEST_F(ExecutorTest, ActionsRunInOrderWithTheirActivityRecords) {
    std::vector<std::string> ran;
    routines::ActionRunners runners{
        {"note", [&](const routines::Params& p, const routines::ActionContext& ctx) {
             ran.push_back(ctx.routine_name + ":" + p.value("text", std::string("-")));
         }},
        {"open_app", [](const routines::Params&, const routines::ActionContext&) { throw std::runtime_error("no such program"); }},
    };
    RoutineRecord r = routine("Morning", ordered_json::array(),
                              ordered_json::array({item("note", {{"text", "one"}}), item("not_built_yet"),
                                                   ordered_json{{"params", {}}}, item("open_app"),
                                                   ordered_json{{"type", "note"}}}));
    r["enabled"] = false;  // carried out all the same
    routines::set_event_log_level(spdlog::level::debug);
    routines::run_all_actions(r, runners);

    EXPECT_EQ(ran, (std::vector<std::string>{"Morning:one", "Morning:-"}));
    EXPECT_EQ(records(), (std::vector<std::string>{"Routine Start | Routine 'Morning' triggered.",
                                                   "Action | Executing action: Note",
                                                   "Action | Executing action: Open App",
                                                   "Error | Error in action 'Open App': no such program",
                                                   "Action | Executing action: Note"}));
    EXPECT_TRUE(logs.contains("INFO - routines - Running all actions for routine: 'Morning'"));
    EXPECT_TRUE(logs.contains("ERROR - routines - Error running action type open_app: no such program"));
    EXPECT_TRUE(logs.contains("WARNING - routines - Skipped action 3 of routine 'Morning': it has no type."));
    EXPECT_TRUE(logs.contains("INFO - orvane.events - Routine 'Morning' triggered."));
    EXPECT_TRUE(logs.contains("ERROR - orvane.events - Error in action 'Open App': no such program"));
}

TEST_F(ExecutorTest, AtTheDefaultLevelActionRecordsStayOut) {
    routines::ActionRunners runners{{"note", [](const routines::Params&, const routines::ActionContext&) {}}};
    routines::run_all_actions(routine("Quiet", ordered_json::array(), ordered_json::array({item("note")})), runners);
    RoutineRecord odd = routine("Odd");
    odd["actions"] = "note";
    odd.erase("name");
    routines::run_all_actions(odd, runners);
    EXPECT_EQ(records(), (std::vector<std::string>{"Routine Start | Routine 'Quiet' triggered.",
                                                   "Routine Start | Routine 'Unnamed' triggered."}));
    EXPECT_FALSE(logs.contains("Executing action"));
    EXPECT_TRUE(logs.contains("Routine 'Unnamed' has actions that are not a list; none were run."));
}

TEST_F(ExecutorTest, AStoppedRunLeavesTheRemainingActionsOut) {
    std::stop_source stop;
    int ran = 0;
    routines::ActionRunners runners{{"note", [&](const routines::Params&, const routines::ActionContext&) {
                                         ++ran;
                                         stop.request_stop();
                                     }}};
    routines::run_all_actions(routine("Long", ordered_json::array(), ordered_json::array({item("note"), item("note")})),
                              runners, stop.get_token());
    EXPECT_EQ(ran, 1);
}

// ---- the service ------------------------------------------------------------------------------

class ServiceTest : public ExecutorTest {
protected:
    void TearDown() override {
        routines::stop_routine_service();
        routines::set_environment({});
        ExecutorTest::TearDown();
    }
    bool wait_for(const std::function<bool()>& done, milliseconds bound = seconds(5)) {
        for (auto end = steady_clock::now() + bound; steady_clock::now() < end;) {
            if (done()) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return done();
    }
    std::vector<std::string> service_lines() {
        std::vector<std::string> out;
        for (const auto& l : logs.lines())
            if (auto at = l.find(" - routines - "); at != std::string::npos) out.push_back(l.substr(at + 14));
        return out;
    }
};

TEST_F(ServiceTest, StartsOnceRunsRoutinesFromTheirFilesAndStopsPromptly) {
    ASSERT_TRUE(routines::save_routine(routine("Hello")));
    routines::set_environment({.check_interval = seconds(30)});
    routines::stop_routine_service();  // nothing runs: nothing happens
    routines::start_routine_service();
    routines::start_routine_service();
    EXPECT_TRUE(routines::routine_service_running());
    ASSERT_TRUE(wait_for([&] { return !records().empty(); }));

    // The loop waits 30 s between passes; the stop wakes it at once.
    const auto before = steady_clock::now();
    routines::stop_routine_service();
    EXPECT_LT(steady_clock::now() - before, seconds(2));
    routines::stop_routine_service();
    EXPECT_FALSE(routines::routine_service_running());

    EXPECT_EQ(records(), (std::vector<std::string>{"Routine Start | Routine 'Hello' triggered."}));
    // The loop's first line and the starter's come from two threads in either order.
    auto lines = service_lines();
    ASSERT_GE(lines.size(), 2u);
    std::sort(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"Routine check loop started.", "Routine service started.",
                                               "Running all actions for routine: 'Hello'",
                                               "Stopping routine service...", "Routine check loop stopped.",
                                               "Routine service stopped."}));
}

// The loop does not wake for passes that would find nothing to do, but a variable set by
// another thread is taken up at once, not at the next read of the files.
TEST_F(ServiceTest, AVariableSetElsewhereWakesTheIdleLoop) {
    ASSERT_TRUE(routines::save_routine(routine("Ready", ordered_json::array({item("variable_matches", {{"variable_name", "ready"}, {"expected_value", "1"}})}))));
    routines::set_environment({.check_interval = milliseconds(10)});
    routines::start_routine_service();
    ASSERT_TRUE(wait_for([&] { return logs.contains("Routine check loop started."); }));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(records().empty());
    const auto set = steady_clock::now();
    routines::set_variable("ready", routines::VariableValue::from_text("1"));
    ASSERT_TRUE(wait_for([&] { return !records().empty(); }));
    EXPECT_LT(steady_clock::now() - set, seconds(2));
    EXPECT_EQ(records(), (std::vector<std::string>{"Routine Start | Routine 'Ready' triggered."}));
}

TEST_F(ServiceTest, AStopThatRunsOutGoesOnWithoutTheThread) {
    std::atomic<bool> release{false};
    routines::set_environment({.check_interval = milliseconds(10), .stop_bound = milliseconds(100)});
    ASSERT_TRUE(routines::save_routine(routine("Slow")));
    const int id = routines::add_activity_listener([&](const routines::ActivityLogEntry&) {
        while (!release) std::this_thread::sleep_for(milliseconds(5));
    });
    routines::start_routine_service();
    ASSERT_TRUE(wait_for([&] { return !records().empty(); }));
    routines::stop_routine_service();
    EXPECT_TRUE(logs.contains("Routine service stopped."));
    EXPECT_FALSE(logs.contains("Routine check loop stopped."));
    release = true;
    ASSERT_TRUE(wait_for([&] { return logs.contains("Routine check loop stopped."); }));
    routines::remove_activity_listener(id);
}

}  // namespace
