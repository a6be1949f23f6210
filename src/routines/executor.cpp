/*
 * Runs a routine's actions one by one on the calling thread and writes the run to the log and the
 * activity record. The routine is checked piece by piece as it is read: a damaged name is replaced
 * by a default, and an item without a type is passed over. The name goes through for_log for the
 * records, while the runners get it as stored.
 */
#include "routines/executor.h"

#include "common/guard.h"
#include "routines/activity_log.h"
#include "routines/routines_internal.h"

namespace orvane::routines {

using detail::for_log;
using detail::logger;

// Works on ASCII letters by their case bit. An underscore becomes a space, and any character that
// is not a letter starts a new word, so "open_URL2go" gives "Open Url2Go".
std::string action_title(std::string_view key) {
    std::string title;
    bool word_start = true;
    for (char c : key) {
        if (c == '_') c = ' ';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
            title += word_start ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
            word_start = false;
        } else {
            title += c;
            word_start = true;
        }
    }
    return title;
}

void run_all_actions(const RoutineRecord& routine, const ActionRunners& runners, std::stop_token stop) {
    auto name_it = routine.is_object() ? routine.find("name") : routine.end();
    const std::string name =
        name_it != routine.end() && name_it->is_string() ? name_it->get<std::string>() : std::string("Unnamed");
    const std::string shown = for_log(name);
    logger()->info("Running all actions for routine: '{}'", shown);
    write_activity(spdlog::level::info, "Routine '" + shown + "' triggered.", "Routine Start");

    auto actions_it = routine.is_object() ? routine.find("actions") : routine.end();
    if (actions_it == routine.end() || actions_it->is_null()) return;
    if (!actions_it->is_array()) {
        logger()->error("Routine '{}' has actions that are not a list; none were run.", shown);
        return;
    }
    const ActionContext ctx{name, stop};
    const Params no_params = Params::object();
    size_t position = 0;
    for (const auto& item : *actions_it) {
        // Counted before the checks, so the numbers in the log are 1-based places in the stored
        // list, skipped items included.
        ++position;
        // Looked at between actions; a runner under way can learn of the stop through ctx.
        if (stop.stop_requested()) {
            logger()->info("Routine '{}' was stopped before its action {}.", shown, position);
            return;
        }
        auto type_it = item.is_object() ? item.find("type") : item.end();
        if (type_it == item.end() || !type_it->is_string()) {
            logger()->warn("Skipped action {} of routine '{}': it has no type.", position, shown);
            continue;
        }
        const std::string& type = type_it->get_ref<const std::string&>();
        const ActionRunner* runner = runners.find(type);
        if (!runner) continue;
        const std::string title = action_title(type);
        write_activity(spdlog::level::debug, "Executing action: " + title, "Action");
        auto params_it = item.find("params");
        // A missing or null "params" becomes an empty object; a value of another kind reaches the
        // runner as it is.
        const Params& params = params_it == item.end() || params_it->is_null() ? no_params : *params_it;
        const std::string failure = guard::error_of([&] { (*runner)(params, ctx); });
        if (failure.empty()) continue;
        logger()->error("Error running action type {}: {}", for_log(type), for_log(failure));
        write_activity(spdlog::level::err, "Error in action '" + title + "': " + for_log(failure), "Error");
    }
}

}  // namespace orvane::routines
