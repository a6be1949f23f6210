#pragma once
// The routine engine: the evaluation of a routine's conditions and the check loop's pass,
// which re-reads the routine files every few seconds and fires the routines whose conditions
// hold, by the interval, clipboard or rising-edge rule. All its state is kept per routine
// file, so two routines of one name never share it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "routines/registries.h"
#include "routines/routine_store.h"
#include "routines/routine_types.h"
#include "routines/variables.h"

namespace orvane::routines {

inline constexpr std::chrono::seconds ROUTINE_CACHE_SECONDS{5};

// When a sustained usage condition was first seen holding: by routine and condition position.
using SustainedTimes = std::map<std::pair<std::string, size_t>, SteadyTime>;
// Told of a condition that could not be judged (it then counts as false or is left out).
using ProblemReport = std::function<void(const std::string& problem)>;

// Whether the routine's conditions hold: false when it is not enabled, true without
// conditions, otherwise "and" or "or" over its conditions in order, stopping as soon as the
// answer is known. A type without a checker counts as false; an item without a type is left
// out; a checker that throws counts as false and is reported. With `sustained`, a
// "system_usage" condition with "use_duration" holds only once it has held for its duration.
bool check_all_conditions(const RoutineRecord& routine, const ConditionContext& ctx,
                          SustainedTimes* sustained = nullptr, const std::string& routine_key = {},
                          const ConditionCheckers& checkers = CONDITION_CHECKERS(), const ProblemReport& report = {});

class Engine {
public:
    struct Options {
        Clock clock = Clock::system();
        std::function<std::vector<RoutineRecord>()> load;  // empty: the routine files, unchanged ones not parsed again
        const ConditionCheckers* checkers = nullptr;       // null: CONDITION_CHECKERS()
        const ActionRunners* runners = nullptr;             // null: ACTION_RUNNERS()
        // The clipboard's text for clipboard monitors; nothing when it cannot be read (empty:
        // the environment's clipboard reader).
        std::function<std::optional<std::string>()> read_clipboard;
        // Carries out a firing routine (empty: run_all_actions with the runners).
        std::function<void(const RoutineRecord&, std::stop_token)> run;
        // Told the routines each time a re-read found them changed (the routine hotkeys follow them).
        std::function<void(const std::vector<RoutineRecord>&)> routines_changed;
    };

    Engine();
    explicit Engine(Options options);

    // One pass: re-reads the routines when more than 5 seconds have passed since the last read
    // (and before the first pass), then judges every enabled, named routine and runs the ones
    // that fire. A failure stays with its routine. Once `stop` is requested no further routine
    // is judged.
    //
    // A routine whose conditions' answer still holds (their checkers told until when, and
    // nothing it rests on changed since) is not judged again: judging it would change nothing.
    void run_pass(std::stop_token stop = {});

    // After a pass: how long from its start no routine can answer otherwise by the clocks and
    // no re-read is due; zero when the next pass has work. A change of an input that held
    // answers rest on (routine variables, calendar days) can end it sooner.
    std::chrono::steady_clock::duration quiet_after_pass() const { return quiet_until_ - pass_start_; }
    // How many routines the last pass judged anew.
    size_t judged_in_last_pass() const { return judged_; }

    size_t routine_count() const { return routines_.size(); }

    // A routine as the engine keeps it between re-reads: its conditions resolved once.
    struct PreparedCondition {
        size_t index = 0;  // position in the stored list
        std::string type;
        const ConditionChecker* checker = nullptr;
        const Params* params = nullptr;
        bool sustained = false;  // a usage condition with a duration
    };
    enum class Logic { all, any, neither };
    // How long the last answer of a routine's conditions holds: while it does, judging the
    // routine again would change nothing.
    struct Held {
        bool valid = false;
        LocalTime local_from{}, local_until{};
        SteadyTime steady_from{}, steady_until{};
        unsigned inputs = 0;
        std::uint64_t variables = 0, calendar = 0;  // the inputs' counts when it was given
    };
    struct Prepared {
        std::shared_ptr<const RoutineRecord> record;
        std::string key;  // the routine's file
        std::string name;
        bool enabled = false;
        Logic logic = Logic::all;
        bool broken = false;  // its conditions cannot be read
        std::vector<PreparedCondition> conditions;
        bool recurring = false;
        bool clipboard = false;
        std::vector<std::string> problems;
        Held held;
    };
    static Prepared prepare(std::shared_ptr<const RoutineRecord> record, std::string key,
                            const ConditionCheckers& checkers);
    // With `validity`, tells how long the answer holds (untold when any condition it read
    // did not say).
    static bool evaluate(const Prepared& routine, const ConditionContext& ctx, SustainedTimes* sustained,
                         const ProblemReport& report, Validity* validity = nullptr);

private:
    void reload(SteadyTime now);
    void judge(Prepared& routine, const ConditionContext& base, std::stop_token stop);
    bool still_holds(const Held& held, const ConditionContext& now) const;
    void hold(Prepared& routine, const Validity& validity, const ConditionContext& now, std::uint64_t variables);
    void note_due(const Prepared& routine, const ConditionContext& now);
    void count_calendar_changes();
    bool still_stored(const Prepared& routine, const ConditionContext& now);
    void report(const std::string& key, const std::string& name, const std::string& problem);
    void forget(const std::string& key);

    Options options_;
    std::shared_ptr<RoutineFolderReader> reader_;  // when no loader was given
    std::vector<Prepared> routines_;
    std::optional<SteadyTime> last_load_;
    // Keyed by routine file.
    std::map<std::string, bool> last_states_;
    std::map<std::string, RunMoment> last_runs_;
    std::map<std::string, std::string> last_clipboard_;
    SustainedTimes sustained_;
    // Problems already logged, so a broken routine is not reported every second.
    std::set<std::pair<std::string, std::string>> reported_;
    // What the calendar input was at the last pass, and how often it changed.
    struct CalendarStamp {
        std::optional<std::uint64_t> days;
        std::string country, language;
        bool operator==(const CalendarStamp&) const = default;
    };
    std::optional<CalendarStamp> calendar_stamp_;
    std::uint64_t calendar_changes_ = 0;
    SteadyTime pass_start_{}, quiet_until_{};
    size_t judged_ = 0;
};

}  // namespace orvane::routines
