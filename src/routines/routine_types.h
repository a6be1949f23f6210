#pragma once
// What every part of the routine engine shares: the stored records, the two clocks, and the
// signatures of condition checkers and action runners with the registry that holds them.
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/task_time.h"

namespace orvane::routines {

// A routine as its file holds it, and one of its conditions or actions: JSON objects whose
// members keep their stored order.
using RoutineRecord = nlohmann::ordered_json;
using RoutineItem = nlohmann::ordered_json;
using Params = nlohmann::ordered_json;

// The local time (time of day and dates), a steady clock (elapsed time: re-reads, sustained
// durations), so that setting the system clock back stalls nothing, and the system's wall
// clock (what a routine's interval follows, with the elapsed time beside it).
using LocalTime = reminders::LocalTime;
using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::sys_time<std::chrono::microseconds>;

struct Clock {
    std::function<SteadyTime()> steady;
    std::function<LocalTime()> local;
    // Empty: the local time read as if it were universal time.
    std::function<WallTime()> wall;
    static Clock system();
};

// When a routine ran, by both clocks.
struct RunMoment {
    WallTime wall{};
    SteadyTime steady{};
};

// What a condition's answer may rest on besides the clocks; each counts its changes, so the
// engine knows the answer still holds while the count stays.
enum class Input : unsigned {
    variables = 1,  // the routine variables
    calendar = 2,   // the calendar days at hand, the country and the language
};

// How long an answer holds, as its checker tells it: until a wall-clock time, until a steady
// time, and while the inputs it read do not change. An answer that is not told holds for the
// moment it was given only.
struct Validity {
    bool told = false;
    std::optional<LocalTime> local_until;
    std::optional<SteadyTime> steady_until;
    unsigned inputs = 0;  // Input bits

    // Holds only while both do: the earlier bounds, the inputs of both; untold stays untold.
    void narrow(const Validity& other);
};

// The moment a condition is judged at, taken once for a whole pass.
struct ConditionContext {
    LocalTime local_now{};
    SteadyTime steady_now{};
    WallTime wall_now{};
    // When the routine last ran by the interval rule; read only by the run_every checker.
    std::optional<RunMoment> last_run;
    // Where a checker tells how long its answer holds (null: nobody asks). A checker tells it
    // only for an answer it gave without a complaint, since one it logs must be logged anew
    // at every call.
    Validity* validity = nullptr;
    static ConditionContext now(const Clock& clock = Clock::system());

    // The answer holds as long as the condition's parameters (and what else is told) stay.
    void holds() const;
    void holds_until(LocalTime t) const;
    void holds_until(SteadyTime t) const;
    void rests_on(Input input) const;
};

// What a runner may need of the run that calls it.
struct ActionContext {
    std::string routine_name;
    // Set when the thread that runs the routine is asked to stop: a runner that waits ends early.
    std::stop_token stop;
};

// A checker answers whether its condition holds; it reports bad parameters itself (a warning
// and false) and should not throw, though the evaluation survives one that does.
using ConditionChecker = std::function<bool(const Params& params, const ConditionContext& ctx)>;
// A runner carries out one action; what it throws is logged by the executor.
using ActionRunner = std::function<void(const Params& params, const ActionContext& ctx)>;

// Type keys to functions, in a fixed order. A key listed with an empty function has no entry.
template <class Fn>
class Registry {
public:
    Registry() = default;
    Registry(std::initializer_list<std::pair<std::string, Fn>> entries) {
        for (const auto& [key, fn] : entries) add(key, fn);
    }
    void add(std::string key, Fn fn) {
        if (!fn) return;
        for (auto& entry : entries_)
            if (entry.first == key) {
                entry.second = std::move(fn);
                return;
            }
        entries_.emplace_back(std::move(key), std::move(fn));
    }
    const Fn* find(std::string_view key) const {
        for (const auto& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    const std::vector<std::pair<std::string, Fn>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, Fn>> entries_;
};

using ConditionCheckers = Registry<ConditionChecker>;
using ActionRunners = Registry<ActionRunner>;

}  // namespace orvane::routines
