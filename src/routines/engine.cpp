#include "routines/engine.h"

#include <algorithm>
#include <unordered_map>

#include "common/guard.h"
#include "config/config.h"
#include "routines/calendar_days.h"
#include "routines/environment.h"
#include "routines/executor.h"
#include "routines/routine_store.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

using namespace std::chrono;
using detail::for_log;
using detail::logger;

std::string text_member(const RoutineRecord& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> read_installed_clipboard() {
    ClipboardReader reader = environment().clipboard;
    if (!reader.available || !reader.read) return std::nullopt;
    return reader.read();
}

}  // namespace

Engine::Prepared Engine::prepare(std::shared_ptr<const RoutineRecord> record, std::string key,
                                 const ConditionCheckers& checkers) {
    Prepared p;
    p.key = std::move(key);
    const RoutineRecord& r = *record;
    p.record = std::move(record);
    if (!r.is_object()) {
        p.broken = true;
        p.problems.push_back("the routine is not a JSON object");
        return p;
    }
    p.name = text_member(r, "name");
    p.enabled = is_enabled(r);
    auto logic = r.find("condition_logic");
    if (logic != r.end() && !logic->is_null())
        p.logic = *logic == "and" ? Logic::all : *logic == "or" ? Logic::any : Logic::neither;

    auto conditions = r.find("conditions");
    if (conditions == r.end() || conditions->is_null()) return p;
    if (!conditions->is_array()) {
        p.broken = true;
        p.problems.push_back("its conditions are not a list");
        return p;
    }
    static const Params no_params = Params::object();
    for (size_t i = 0; i < conditions->size(); ++i) {
        const auto& item = (*conditions)[i];
        auto type = item.is_object() ? item.find("type") : item.end();
        PreparedCondition c;
        c.index = i;
        c.params = &no_params;
        if (type == item.end() || !type->is_string()) {
            // Like an unknown type: a damaged condition never lets a routine fire more often.
            p.problems.push_back("condition " + std::to_string(i + 1) + " has no type and counts as false");
            p.conditions.push_back(std::move(c));
            continue;
        }
        c.type = type->get<std::string>();
        c.checker = checkers.find(c.type);
        auto params = item.find("params");
        c.params = params == item.end() || params->is_null() ? &no_params : &*params;
        if (c.type == "system_usage" && c.params->is_object()) {
            auto use = c.params->find("use_duration");
            c.sustained = use != c.params->end() && detail::truthy(*use);
        }
        // An interval condition anywhere makes it an interval routine, else a clipboard one.
        if (c.type == "run_every") p.recurring = true;
        if (c.type == "monitor_clipboard") p.clipboard = true;
        p.conditions.push_back(std::move(c));
    }
    return p;
}

bool Engine::evaluate(const Prepared& routine, const ConditionContext& ctx, SustainedTimes* sustained,
                      const ProblemReport& report, Validity* validity) {
    if (validity) *validity = Validity{.told = true};
    if (!routine.enabled || routine.broken) return false;
    const RoutineRecord& r = *routine.record;
    auto conditions = r.find("conditions");
    if (conditions == r.end() || conditions->is_null() || conditions->empty()) return true;

    ConditionContext asked = ctx;
    for (const PreparedCondition& c : routine.conditions) {
        bool result = false;
        Validity told;
        // A condition without a checker is false for good.
        told.told = !c.checker;
        asked.validity = validity ? &told : nullptr;
        const std::string error = !c.checker ? std::string() : guard::error_of([&] {
            if (!c.sustained || !sustained) {
                result = (*c.checker)(*c.params, asked);
                return;
            }
            const auto key = std::make_pair(routine.key, c.index);
            if (!(*c.checker)(*c.params, asked)) {
                sustained->erase(key);
            } else if (auto it = sustained->find(key); it == sustained->end()) {
                sustained->emplace(key, ctx.steady_now);
            } else {
                auto d = c.params->find("duration_seconds");
                const long long needed = d == c.params->end() ? 30 : detail::whole_number(*d);
                // Beyond a century it never holds; the bound keeps the sum from overflowing.
                result = needed <= 3'200'000'000LL && ctx.steady_now - it->second >= seconds(needed);
            }
        });
        if (!error.empty()) {
            result = false;
            if (report) report("condition " + std::to_string(c.index + 1) + " (" + for_log(c.type) + ") failed: " + error);
        }
        // A sustained count runs with the clock; a failed checker is asked again.
        if (c.sustained || !error.empty()) told.told = false;
        if (validity) validity->narrow(told);
        if (routine.logic == Logic::all && !result) return false;
        if (routine.logic == Logic::any && result) return true;
    }
    return routine.logic == Logic::all;
}

bool check_all_conditions(const RoutineRecord& routine, const ConditionContext& ctx, SustainedTimes* sustained,
                          const std::string& routine_key, const ConditionCheckers& checkers,
                          const ProblemReport& report) {
    // Borrowed, not copied: the record outlives this call.
    std::shared_ptr<const RoutineRecord> borrowed(&routine, [](const RoutineRecord*) {});
    Engine::Prepared p = Engine::prepare(borrowed, routine_key, checkers);
    const std::string name = for_log(p.name);
    ProblemReport say = report ? report : [&](const std::string& problem) {
        logger()->warn("Routine '{}': {}", name, problem);
    };
    for (const auto& problem : p.problems) say(problem);
    return Engine::evaluate(p, ctx, sustained, say);
}

// ---- the engine -------------------------------------------------------------------------------

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options options) : options_(std::move(options)) {
    if (!options_.clock.steady || !options_.clock.local) options_.clock = Clock::system();
    if (!options_.load) reader_ = std::make_shared<RoutineFolderReader>();
    if (!options_.checkers) options_.checkers = &CONDITION_CHECKERS();
    if (!options_.runners) options_.runners = &ACTION_RUNNERS();
    if (!options_.read_clipboard) options_.read_clipboard = read_installed_clipboard;
    if (!options_.run) {
        const ActionRunners* runners = options_.runners;
        options_.run = [runners](const RoutineRecord& routine, std::stop_token stop) {
            run_all_actions(routine, *runners, std::move(stop));
        };
    }
}

void Engine::report(const std::string& key, const std::string& name, const std::string& problem) {
    if (!reported_.emplace(key, problem).second) return;
    logger()->warn("Routine '{}' ({}): {}", for_log(name), for_log(key), problem);
}

void Engine::reload(SteadyTime now) {
    std::vector<std::shared_ptr<const RoutineRecord>> records;
    const std::string error = guard::error_of([&] {
        if (reader_) {
            records = reader_->load();
        } else {
            for (auto& r : options_.load()) records.push_back(std::make_shared<const RoutineRecord>(std::move(r)));
        }
    });
    if (!error.empty()) {
        // The routines of the last read stay in use.
        logger()->error("Could not read the routines: {}", error);
        last_load_ = now;
        return;
    }
    // A file that did not change comes back as the same record: its preparation still holds.
    const bool same = records.size() == routines_.size() &&
                      std::equal(records.begin(), records.end(), routines_.begin(),
                                 [](const auto& record, const Prepared& p) { return record == p.record; });
    if (same) {
        last_load_ = now;
        return;
    }
    std::unordered_map<const RoutineRecord*, Prepared*> unchanged;
    std::unordered_map<std::string, Prepared*> by_key;
    for (Prepared& p : routines_) {
        unchanged.emplace(p.record.get(), &p);
        by_key.emplace(p.key, &p);
    }
    std::vector<Prepared> prepared;
    prepared.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (auto it = unchanged.find(records[i].get()); it != unchanged.end() && it->second->record) {
            prepared.push_back(std::move(*it->second));
            continue;
        }
        std::string key = records[i]->is_object() ? text_member(*records[i], "original_filename") : std::string();
        if (key.empty()) key = "#" + std::to_string(i);
        // A loader that reads anew gives an equal record: the preparation and its answer still hold.
        if (auto it = by_key.find(key);
            it != by_key.end() && it->second->record && *it->second->record == *records[i]) {
            prepared.push_back(std::move(*it->second));
            continue;
        }
        prepared.push_back(prepare(std::move(records[i]), std::move(key), *options_.checkers));
        // Renamed inside its own file: a new routine, so nothing it did under its old name holds.
        if (auto it = by_key.find(prepared.back().key);
            it != by_key.end() && it->second->record && it->second->name != prepared.back().name)
            forget(prepared.back().key);
        for (const auto& problem : prepared.back().problems) report(prepared.back().key, prepared.back().name, problem);
    }
    routines_ = std::move(prepared);
    last_load_ = now;
    if (options_.routines_changed) {
        std::vector<RoutineRecord> copies;
        copies.reserve(routines_.size());
        for (const Prepared& p : routines_) copies.push_back(*p.record);
        guard::call(logger(), "Following the changed routines failed", [&] { options_.routines_changed(copies); });
    }
}

void Engine::forget(const std::string& key) {
    last_states_.erase(key);
    last_runs_.erase(key);
    last_clipboard_.erase(key);
    std::erase_if(sustained_, [&](const auto& entry) { return entry.first.first == key; });
    std::erase_if(reported_, [&](const auto& entry) { return entry.first == key; });
}

bool Engine::still_holds(const Held& held, const ConditionContext& now) const {
    // A clock set back can make an answer read from it untrue: it holds from its moment on.
    return held.valid &&
           (held.local_until == LocalTime::max() ||
            (now.local_now >= held.local_from && now.local_now < held.local_until)) &&
           (held.steady_until == SteadyTime::max() ||
            (now.steady_now >= held.steady_from && now.steady_now < held.steady_until)) &&
           (!(held.inputs & static_cast<unsigned>(Input::variables)) || held.variables == variables_version()) &&
           (!(held.inputs & static_cast<unsigned>(Input::calendar)) || held.calendar == calendar_changes_);
}

void Engine::hold(Prepared& routine, const Validity& validity, const ConditionContext& now, std::uint64_t variables) {
    // A clipboard monitor reads the clipboard in every pass its conditions hold.
    if (!validity.told || routine.clipboard) {
        routine.held.valid = false;
        return;
    }
    routine.held = Held{.valid = true,
                        .local_from = now.local_now,
                        .local_until = validity.local_until.value_or(LocalTime::max()),
                        .steady_from = now.steady_now,
                        .steady_until = validity.steady_until.value_or(SteadyTime::max()),
                        .inputs = validity.inputs,
                        .variables = variables,
                        .calendar = calendar_changes_};
}

void Engine::note_due(const Prepared& routine, const ConditionContext& now) {
    SteadyTime due = now.steady_now;  // judged again in the next pass
    if (routine.held.valid) {
        // The wall clock's bound as elapsed time (at most a year: the re-reads come sooner).
        const auto left = std::min<microseconds>(routine.held.local_until - now.local_now, hours(24 * 366));
        due = std::min(routine.held.steady_until, now.steady_now + left);
    }
    quiet_until_ = std::min(quiet_until_, due);
}

void Engine::count_calendar_changes() {
    CalendarStamp stamp{calendar_days()->version(), config::current_country_code.get(),
                        config::current_language.get()};
    if (calendar_stamp_ == stamp) return;
    calendar_stamp_ = std::move(stamp);
    ++calendar_changes_;
}

// A routine about to run is checked against its file first (one stat): one that changed since
// the re-read does not run now, and the next pass reads it again and judges what it holds.
bool Engine::still_stored(const Prepared& routine, const ConditionContext& now) {
    if (!reader_ || reader_->holds(routine.key, routine.record.get())) return true;
    last_load_.reset();
    quiet_until_ = now.steady_now;
    return false;
}

void Engine::judge(Prepared& routine, const ConditionContext& base, std::stop_token stop) {
    if (!routine.enabled || routine.name.empty()) return;
    if (still_holds(routine.held, base)) {
        note_due(routine, base);
        return;
    }
    ++judged_;
    ConditionContext ctx = base;
    if (auto it = last_runs_.find(routine.key); it != last_runs_.end()) ctx.last_run = it->second;
    // Counted before the checkers read them: a change meanwhile is judged again.
    const std::uint64_t variables = variables_version();
    // A clipboard monitor reads the clipboard once: its conditions, its novelty and its run
    // all take that text, so a change meanwhile is judged in the next pass.
    std::optional<std::string> clipboard;
    if (routine.clipboard) guard::error_of([&] { clipboard = options_.read_clipboard(); });
    std::optional<ClipboardPin> pin;
    if (routine.clipboard) pin.emplace(clipboard);
    Validity validity;
    const bool met = evaluate(routine, ctx, &sustained_, [&](const std::string& problem) {
        report(routine.key, routine.name, problem);
    }, &validity);
    hold(routine, validity, base, variables);
    if (met && routine.recurring) routine.held.valid = false;  // it rested on the last run
    note_due(routine, base);
    if (!met) {
        last_states_[routine.key] = false;
        return;
    }
    // Each rule records its state before the run, so a run that fails cannot make the
    // routine fire again in every pass.
    if (routine.recurring) {
        if (!still_stored(routine, base)) return;
        last_runs_[routine.key] = RunMoment{base.wall_now, base.steady_now};
        options_.run(*routine.record, stop);
    } else if (routine.clipboard) {
        if (!clipboard) return;  // tried again in the next pass
        auto it = last_clipboard_.find(routine.key);
        if (it != last_clipboard_.end() && it->second == *clipboard) return;
        if (!still_stored(routine, base)) return;
        last_clipboard_[routine.key] = *clipboard;
        options_.run(*routine.record, stop);
    } else {
        bool& was_met = last_states_[routine.key];
        if (was_met || !still_stored(routine, base)) return;
        was_met = true;
        options_.run(*routine.record, stop);
    }
}

void Engine::run_pass(std::stop_token stop) {
    const ConditionContext base = ConditionContext::now(options_.clock);
    pass_start_ = base.steady_now;
    judged_ = 0;
    if (!last_load_ || base.steady_now - *last_load_ > ROUTINE_CACHE_SECONDS) reload(base.steady_now);
    quiet_until_ = std::max(base.steady_now, *last_load_ + ROUTINE_CACHE_SECONDS + SteadyTime::duration(1));
    count_calendar_changes();
    for (Prepared& routine : routines_) {
        if (stop.stop_requested()) return;
        if (std::string error = guard::error_of([&] { judge(routine, base, stop); }); !error.empty()) {
            report(routine.key, routine.name, "could not be checked: " + error);
            routine.held.valid = false;
            quiet_until_ = base.steady_now;
        }
    }
}

}  // namespace orvane::routines
