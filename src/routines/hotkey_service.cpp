/*
 * Turns the "global_hotkey" conditions of enabled routines into key combinations, has the platform
 * listener watch them, and runs the matching routines on a press. A start builds a Registration,
 * which maps each combination's text to its routines, and hands the listener one callback per
 * combination. A press looks its text up there and passes the list to a worker, which reads the
 * routine files again, checks the remaining conditions and runs the actions. Starting, stopping
 * and following file changes go one at a time under g_mutex; a press takes just the registration's
 * own lock.
 */
#include "routines/hotkey_service.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "config/config.h"
#include "common/worker.h"
#include "keyboard/keypress.h"
#include "platform/key_listener.h"
#include "routines/environment.h"
#include "routines/executor.h"
#include "routines/registries.h"
#include "routines/routine_store.h"
#include "routines/routines_internal.h"

namespace orvane::hotkey_manager {
namespace {

using routines::Params;
using routines::RoutineRecord;

auto logger() { return log::get("hotkey_manager"); }

using RoutineList = std::vector<RoutineRecord>;

// Replaced whole at each start and stop, so a worker's list never changes under it.
struct Registration {
    // Keeps the listing order, which the map, sorted by text, would lose. Both hold the same
    // texts.
    std::vector<std::string> order;
    std::map<std::string, std::shared_ptr<const RoutineList>> routines;
};

std::mutex g_mutex;  // start and stop one at a time; guards the listener
std::unique_ptr<platform::KeyListener> g_listener;
// Apart from g_mutex: a press on the listener's thread must never wait for a stop that waits for it.
std::mutex g_registration_mutex;
// Starts as an empty registration and is replaced by another object, not by null, so readers use
// it without a check.
std::shared_ptr<const Registration> g_registration = std::make_shared<Registration>();

void set_registration(std::shared_ptr<const Registration> r) {
    std::lock_guard lock(g_registration_mutex);
    g_registration = std::move(r);
}

// The returned pointer keeps the whole registration alive for its reader, even if a stop replaces
// it a moment later.
std::shared_ptr<const Registration> registration() {
    std::lock_guard lock(g_registration_mutex);
    return g_registration;
}

// Never destroyed: a worker left running at exit must not meet a freed group.
threads::WorkerGroup& workers() {
    static auto* group = new threads::WorkerGroup("hotkey_manager", "routine hotkey workers", std::chrono::seconds(2));
    return *group;
}

std::string text_of(const RoutineRecord& r, const char* key) {
    auto it = r.find(key);
    return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives a reference into r, or to a shared empty list when the key is missing or holds no list.
// The result must not outlive r.
const RoutineRecord& list_of(const RoutineRecord& r, const char* key) {
    static const RoutineRecord empty = RoutineRecord::array();
    auto it = r.find(key);
    return it != r.end() && it->is_array() ? *it : empty;
}

// Only a missing or null "params" becomes the empty object. Another kind of value comes back as it
// is, which is why _build_hotkey_string checks for an object first.
const Params& params_of(const RoutineRecord& item) {
    static const Params empty = Params::object();
    auto it = item.find("params");
    return it != item.end() && !it->is_null() ? *it : empty;
}

std::string type_of(const RoutineRecord& item) {
    return item.is_object() ? text_of(item, "type") : std::string();
}

// The files of the routines whose actions a press runs now: a press of their hotkey meanwhile
// (a routine sending its own keys, a key held down) does not start them again.
std::mutex g_running_mutex;
std::set<std::string> g_running;

// Claims a routine's file for as long as the mark lives. The insertion tells whether this mark was
// the one that added the file, and only then does the destructor remove it; otherwise a refused
// second press would free the file while the first run still goes on.
class RunMark {
public:
    explicit RunMark(std::string file) : file_(std::move(file)) {
        std::lock_guard lock(g_running_mutex);
        taken_ = g_running.insert(file_).second;
    }
    ~RunMark() {
        if (!taken_) return;
        std::lock_guard lock(g_running_mutex);
        g_running.erase(file_);
    }
    bool taken() const { return taken_; }

private:
    std::string file_;
    bool taken_ = false;
};

// Compares built texts, so the order and wording of _build_hotkey_string decide what counts as the
// same hotkey. One matching condition among several is enough.
bool has_hotkey(const RoutineRecord& routine, const std::string& hotkey_string) {
    for (const auto& condition : list_of(routine, "conditions"))
        if (type_of(condition) == "global_hotkey" && _build_hotkey_string(params_of(condition)) == hotkey_string)
            return true;
    return false;
}

// The routines a press runs, as their files hold them now: each registered one where the store
// finds it now (in its file, or renamed elsewhere; never another routine its file now holds);
// and one given the combination in its file since the registration. What is left out is logged
// with its reason.
std::vector<const RoutineRecord*> as_stored_now(const RoutineList& registered, const std::vector<RoutineRecord>& current,
                                                const std::string& hotkey_string) {
    // Runs parallel to `registered`, with null for a routine to leave out. The pointers lead into
    // `current`, so the caller must keep that list alive while it uses the result.
    std::vector<const RoutineRecord*> found(registered.size(), nullptr);
    std::map<std::string, std::string> taken_by;  // found file: the registered file that led there
    for (size_t i = 0; i < registered.size(); ++i) {
        // The store's answer is a separate copy, used for its file name alone; the routine to run
        // is then looked up in `current` by that name. If it is not in that list, the entry stays
        // null.
        const std::optional<RoutineRecord> now = routines::find_routine(registered[i]);
        if (!now) continue;
        const std::string file = text_of(*now, "original_filename");
        // Two registered files that now lead to one routine (one of a sync's two copies gone):
        // it runs as often as the first of them was registered, not for both.
        const std::string registered_file = text_of(registered[i], "original_filename");
        // emplace leaves an earlier entry alone. If a.json and b.json were registered and both now
        // lead to b.json, the first stores b.json -> a.json; the second finds a.json there instead
        // of its own b.json and is dropped. A routine registered twice from one file finds its own
        // name and passes both times.
        if (auto [at, fresh] = taken_by.emplace(file, registered_file); !fresh && at->second != registered_file) continue;
        for (const auto& r : current)
            if (text_of(r, "original_filename") == file) {
                found[i] = &r;
                if (file != registered_file)
                    logger()->info("Routine '{}' is now stored in {}; hotkey {} runs it from there.",
                                   routines::detail::for_log(text_of(r, "name")), routines::detail::for_log(file),
                                   hotkey_string);
            }
    }
    std::vector<const RoutineRecord*> out;
    for (size_t i = 0; i < registered.size(); ++i) {
        const std::string name = routines::detail::for_log(text_of(registered[i], "name"));
        // The order of these checks picks the reason that is logged: gone first, then disabled,
        // then without the combination. The last two use the name from the file as it is now, the
        // first the registered name, as no newer one was found.
        if (!found[i]) {
            logger()->info("Routine '{}' is no longer stored in {}; hotkey {} ignored for it.", name,
                           routines::detail::for_log(text_of(registered[i], "original_filename")), hotkey_string);
        } else if (!routines::is_enabled(*found[i])) {
            logger()->info("Routine '{}' is no longer enabled; hotkey {} ignored for it.",
                           routines::detail::for_log(text_of(*found[i], "name")), hotkey_string);
        } else if (!has_hotkey(*found[i], hotkey_string)) {
            logger()->info("Routine '{}' no longer has the hotkey {}; ignored for it.",
                           routines::detail::for_log(text_of(*found[i], "name")), hotkey_string);
        } else {
            out.push_back(found[i]);
        }
    }
    // Files reached from a registered routine are skipped here, whether that routine was accepted
    // or refused above, so none is added twice or refused and then added.
    for (const auto& r : current)
        if (!taken_by.count(text_of(r, "original_filename")) && routines::is_enabled(r) && has_hotkey(r, hotkey_string)) {
            logger()->info("Routine '{}' was given the hotkey {} in its file; running it as well.",
                           routines::detail::for_log(text_of(r, "name")), hotkey_string);
            out.push_back(&r);
        }
    return out;
}

void _run_routines_for_hotkey(const std::shared_ptr<const RoutineList>& routines_list, const std::string& hotkey_string) {
    // Read anew for each press, as the registration may be older than the files. The list must
    // stay in scope for the whole loop, because `stored` points into it.
    const std::vector<RoutineRecord> current = routines::load_routines();
    // Taken once, so the conditions of all routines of this press are judged with one context.
    const routines::ConditionContext ctx = routines::ConditionContext::now();
    for (const RoutineRecord* stored : as_stored_now(*routines_list, current, hotkey_string)) {
        const RoutineRecord& routine = *stored;
        const std::string name = routines::detail::for_log(text_of(routine, "name"));
        logger()->debug("Checking conditions for routine '{}' triggered by {}", name, hotkey_string);
        // Only a failing condition under "and" turns this false. Under "or" the answer stays true
        // whatever the others say: the pressed combination is itself one of the routine's
        // conditions, as has_hotkey found.
        bool conditions_met = true;
        auto logic_it = routine.find("condition_logic");
        const std::string logic = logic_it != routine.end() && logic_it->is_string() ? logic_it->get<std::string>() : "and";
        for (const auto& condition : list_of(routine, "conditions")) {
            const std::string type = type_of(condition);
            // The press itself has answered this condition, so it is not handed to a checker.
            if (type == "global_hotkey") continue;
            const auto* checker = routines::CONDITION_CHECKERS().find(type);
            // A condition without a type is damaged, not merely unknown here: it never holds.
            if (!type.empty() && (!checker || !*checker)) continue;
            // The test for an empty type must come first: such a condition gets past the skip
            // above even with a null checker, and the short circuit keeps that pointer from being
            // followed.
            const bool holds = !type.empty() && guard::call(logger(), "Condition check failed", false,
                                                            [&] { return (*checker)(params_of(condition), ctx); });
            if (logic == "and" && !holds) {
                conditions_met = false;
                break;
            }
            // Saves the remaining checks; the answer is already true.
            if (logic == "or" && holds) break;
        }
        if (!conditions_met) continue;
        // Claimed after the conditions held and kept to the end of this turn of the loop, so it
        // covers the whole run of the actions. Routines of one press run one after another on this
        // worker.
        RunMark mark(text_of(routine, "original_filename"));
        if (!mark.taken()) {
            logger()->info("Routine '{}' is still running; hotkey {} ignored for it.", name, hotkey_string);
            continue;
        }
        logger()->info("All conditions met for '{}', running actions.", name);
        // Passes no stop token, so stopping the hotkey service does not cut short a run that has
        // begun.
        routines::run_all_actions(routine);
    }
}

// Shortens a combination for the worker's name: "<ctrl>+<f5>" becomes "ctrl+f5".
std::string without_brackets(std::string text) {
    std::erase(text, '<');
    std::erase(text, '>');
    return text;
}

bool flag(const Params& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && routines::detail::truthy(*it);
}

// The modifiers in the order every text of a combination names them: the routine file's key,
// the name said to the user, the name in the listener's text, the parsed combination's flag.
struct Modifier {
    const char* param;
    const char* shown;
    const char* written;
    // A pointer to the member, so one loop over MODIFIERS can read each flag with c.*m.held.
    bool platform::KeyCombination::*held;
};
// The order matters beyond looks: combinations are looked up and compared as texts, so every text
// must name its modifiers in this same sequence.
constexpr Modifier MODIFIERS[] = {
    {"ctrl", "CTRL", "<ctrl>", &platform::KeyCombination::ctrl},
    {"alt", "ALT", "<alt>", &platform::KeyCombination::alt},
    {"shift", "SHIFT", "<shift>", &platform::KeyCombination::shift},
    {"win", "WIN", "<cmd>", &platform::KeyCombination::super},
};

// Formats for the log: the texts a and b give ['a', 'b'], and an empty list gives [].
std::string quoted_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", '" : "'") + texts[i] + "'";
    return out + "]";
}

std::string quoted_names(const RoutineList& list) {
    std::string names;
    for (const auto& r : list) names += (names.empty() ? "'" : ", '") + routines::detail::for_log(text_of(r, "name")) + "'";
    return names;
}

std::optional<std::string> program_hotkey_holding(const platform::KeyCombination& c) {
    std::vector<std::string> mods;
    for (const Modifier& m : MODIFIERS)
        if (c.*m.held) mods.push_back(m.shown);
    // A function key is held as a number, with zero for none: 5 gives "F5". Any other key goes by
    // its own text.
    const std::string key = c.function_key ? "F" + std::to_string(c.function_key) : c.key;
    return keypress::global_binding_holding(*keypress::load_hotkeys(), std::move(mods), key);
}

// The hotkeys of routine files already named to the user as not set, in this run.
std::mutex g_told_mutex;
// Nothing here takes entries out, so a restart of the service does not repeat a notice. The
// combination's text alone is the key: a later, different reason for the same text is not said
// either.
std::set<std::string> g_told_not_set;

std::vector<std::string> shown_modifiers(const Params& params) {
    std::vector<std::string> mods;
    for (const Modifier& m : MODIFIERS)
        if (flag(params, m.param)) mods.push_back(m.shown);
    return mods;
}

std::string key_of(const Params& params) {
    auto it = params.find("key");
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Why a hotkey of a routine file is not watched for, as the user is told.
enum class NotSet { not_a_key, not_on_layout, no_modifier, program_holds, taken };

// A hotkey of a routine file that is not watched for is said once a run, naming the routines and the true reason.
void tell_not_set(const std::string& text, const std::string& shown, const RoutineList& list, NotSet why,
                  const std::string& action = {}) {
    {
        // The inner block lets go of the lock before the text is translated and spoken, so other
        // threads do not wait for that.
        std::lock_guard lock(g_told_mutex);
        if (!g_told_not_set.insert(text).second) return;
    }
    std::string names;
    // Joined as stored, without quotes or for_log, because this text is for the user; quoted_names
    // makes the form for the log.
    for (const auto& r : list) names += (names.empty() ? "" : ", ") + text_of(r, "name");
    const auto tr = config::get_translation_func();
    // The last branch serves not_a_key, and a new NotSet value without its own branch would also
    // get that text.
    const std::string reason =
        why == NotSet::program_holds
            ? tr("Warning: The hotkey {hotkey} of the routine {routines} is not used: it is the program's hotkey for "
                 "{action}, which keeps it.")
        : why == NotSet::taken
            ? tr("Warning: Could not register the hotkey {hotkey} of the routine {routines}. It might already be in "
                 "use by another program.")
        : why == NotSet::no_modifier
            ? tr("Warning: The hotkey {hotkey} of the routine {routines} is not used: without Ctrl, Alt or Win the "
                 "routine would run whenever the key is typed.")
        : why == NotSet::not_on_layout
            ? tr("Warning: The hotkey {hotkey} of the routine {routines} is not used: this keyboard layout has no "
                 "key for it.")
            : tr("Warning: The hotkey {hotkey} of the routine {routines} is not used: it names no key a hotkey can "
                 "have.");
    // {action} occurs only in the program_holds text; for the other reasons the value is empty and
    // has no place to go.
    routines::detail::feedback_handle().speak_notice(
        text::format_braces(reason, {{"hotkey", shown}, {"routines", names}, {"action", action}}));
}

// The combinations of the enabled routines, in listing order, each with its routines.
struct Wanted {
    // Holds each text once, while a routine with the same combination in two conditions appears
    // twice in that text's list.
    std::vector<std::string> order;
    std::map<std::string, RoutineList> lists;
    std::map<std::string, std::string> shown;  // as named to the user
};

Wanted wanted_from(const std::vector<RoutineRecord>& routines) {
    Wanted w;
    for (const RoutineRecord& routine : routines) {
        if (!routines::is_enabled(routine)) continue;
        for (const auto& condition : list_of(routine, "conditions")) {
            if (type_of(condition) != "global_hotkey") continue;
            const std::string text = _build_hotkey_string(params_of(condition));
            // Empty when the params are no object, or name neither a modifier nor a key. Ctrl
            // without a key gives "<ctrl>+", which is kept, so that registering can judge it and
            // tell the user.
            if (text.empty()) continue;
            // Must come before the next line, where lists[text] creates the entry and would make
            // every text look known.
            if (!w.lists.count(text)) w.order.push_back(text);
            w.lists[text].push_back(routine);
            // emplace keeps the first routine's wording when several share the combination.
            w.shown.emplace(text, shown_hotkey(params_of(condition)));
        }
    }
    return w;
}

// Set by a start, cleared by a stop: the combinations then follow the routine files.
bool g_started = false;
// The combinations asked for at the last registration, registered or not.
std::vector<std::string> g_asked;

// Registers the combinations of `routines`, with g_mutex held and no listener running.
void listen_locked(platform::KeyListenerFacility& facility, const std::vector<RoutineRecord>& routines) {
    Wanted wanted = wanted_from(routines);
    // Includes the combinations refused below. follow_routine_files compares against this list, so
    // a hotkey that cannot be had does not cause a new registration at each change of the files.
    g_asked = wanted.order;
    auto& order = wanted.order;
    auto& lists = wanted.lists;
    // Each combination is checked on its own, so one that cannot be pressed leaves the others working.
    auto made = std::make_shared<Registration>();
    std::vector<platform::KeyBinding> bindings;
    for (const auto& text : order) {
        std::string why;
        auto combination = platform::parse_key_combination(text, &why);
        // The tests run from the basic to the specific: readable, on this layout, with a modifier,
        // free of the program's own hotkeys. The first that fails gives the reason told. Whether
        // `combination` is set later tells an unreadable text from a key the layout lacks.
        if (!combination || !facility.can_press(*combination)) {
            const std::string names = quoted_names(lists[text]);
            logger()->error("Hotkey '{}' of routine {} cannot be registered: {}", routines::detail::for_log(text), names,
                            routines::detail::for_log(combination ? "no key of the keyboard layout makes it" : why));
            tell_not_set(text, wanted.shown[text], lists[text], combination ? NotSet::not_on_layout : NotSet::not_a_key);
            continue;
        }
        if (!platform::has_hotkey_modifier(*combination)) {
            const std::string names = quoted_names(lists[text]);
            logger()->error("Hotkey '{}' of routine {} is not registered: a routine hotkey needs Ctrl, Alt or Win",
                            routines::detail::for_log(text), names);
            tell_not_set(text, wanted.shown[text], lists[text], NotSet::no_modifier);
            continue;
        }
        // One key, one owner: the program's own action keeps its key, and the routine is told of.
        if (auto holder = program_hotkey_holding(*combination)) {
            const std::string names = quoted_names(lists[text]);
            logger()->warn("Hotkey '{}' of routine {} is not registered: it is the program's global hotkey '{}'.",
                           routines::detail::for_log(text), names, routines::detail::for_log(*holder));
            tell_not_set(text, wanted.shown[text], lists[text], NotSet::program_holds, *holder);
            continue;
        }
        made->order.push_back(text);
        // Moves the list out, so lists[text] is no longer usable after this; the refusal branch
        // further down reads made->routines instead.
        made->routines[text] = std::make_shared<const RoutineList>(std::move(lists[text]));
        // The text is captured by value because `order` ends with this function, while the
        // listener keeps the callback.
        bindings.push_back({*combination, [text] { on_hotkey_activated(text); }});
    }
    // Set before the listener starts, so that a press arriving at once already finds its routines.
    set_registration(made);
    // g_started stays as it is, so a hotkey added to a file later still starts the listener
    // through follow_routine_files.
    if (bindings.empty()) {
        logger()->info("No global hotkeys found in routines. Service not started.");
        return;
    }
    try {
        g_listener = facility.listen(std::move(bindings));
        const std::vector<platform::KeyCombination> refused = g_listener->refused();
        if (!refused.empty()) {
            // What the desktop would not give never fires here: one press runs one routine once.
            auto kept = std::make_shared<Registration>();
            for (const auto& text : made->order) {
                // This text was parsed with success in the loop above, so the result is used
                // without a check.
                const auto combination = platform::parse_key_combination(text);
                if (std::find(refused.begin(), refused.end(), *combination) == refused.end()) {
                    kept->order.push_back(text);
                    kept->routines[text] = made->routines[text];
                    continue;
                }
                logger()->error("Hotkey '{}' of routine {} cannot be registered: another program holds it.",
                                routines::detail::for_log(text), quoted_names(*made->routines[text]));
                tell_not_set(text, wanted.shown[text], *made->routines[text], NotSet::taken);
            }
            made = kept;
            set_registration(made);
        }
        logger()->info("Hotkey service started with {} registered.", quoted_list(made->order));
    } catch (const std::exception& e) {
        logger()->error("Failed to start the hotkey listener: {}", e.what());
        g_listener.reset();
    }
}

void stop_locked() {
    // A listener that is no longer alive is not stopped, just dropped by the reset below.
    if (g_listener && g_listener->alive()) {
        logger()->info("Stopping hotkey service...");
        // May wait for a press that is being handled on the listener's thread. That is why
        // on_hotkey_activated must not take g_mutex, which is held here.
        g_listener->stop();
        g_listener.reset();
        logger()->info("Hotkey service stopped.");
    }
    g_listener.reset();
    g_asked.clear();
    set_registration(std::make_shared<Registration>());
}

}  // namespace

std::string shown_hotkey(const Params& params) {
    const std::string key = key_of(params);
    // A key name that cannot be normalized is shown as it stands in the file, so the user can
    // still recognise it.
    const std::optional<std::string> name = keypress::validate_and_normalize_key_string(key);
    return keypress::hotkey_data_to_string({std::nullopt, name.value_or(key), shown_modifiers(params), std::nullopt});
}

// Asks by the stored params directly, with the modifiers by their shown names, while the overload
// above starts from a parsed combination.
std::optional<std::string> program_hotkey_holding(const Params& params) {
    return keypress::global_binding_holding(*keypress::load_hotkeys(), shown_modifiers(params), key_of(params));
}

// Makes the text the listener's parser reads, which is also the key of the registration. Ctrl and
// Shift with "f5" give "<ctrl>+<shift>+<f5>"; Ctrl with "a" gives "<ctrl>+a". The key is added
// even when empty. Params that are no object give an empty text.
std::string _build_hotkey_string(const Params& params) {
    if (!params.is_object()) return {};
    std::vector<std::string> parts;
    for (const Modifier& m : MODIFIERS)
        if (flag(params, m.param)) parts.push_back(m.written);
    std::string key = key_of(params);
    // Matches lower-case f1 to f24 as the whole key, so "f25" or "F5" stays without brackets.
    static const std::regex function_key("^f([1-9]|1[0-9]|2[0-4])$");
    if (std::regex_search(key, function_key)) key = "<" + key + ">";
    parts.push_back(key);
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "+" : "") + parts[i];
    return text;
}

std::optional<std::string> routines_holding(const std::vector<std::string>& modifiers, const std::string& key) {
    Params params = Params::object();
    // The modifiers must be given by their shown names, such as "CTRL"; one spelled otherwise is
    // left out of the combination.
    for (const Modifier& m : MODIFIERS)
        params[m.param] = std::find(modifiers.begin(), modifiers.end(), m.shown) != modifiers.end();
    std::string lower = key;
    // Lower case is needed for the function-key pattern: "F5" becomes "f5" and then "<f5>".
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    params["key"] = lower;
    const auto wanted = platform::parse_key_combination(_build_hotkey_string(params));
    if (!wanted) return std::nullopt;
    const auto current = registration();
    for (const auto& text : current->order) {
        // Compares parsed combinations, not texts, so two spellings of one combination match. The
        // names come from the first match in registration order.
        if (platform::parse_key_combination(text) != wanted) continue;
        std::string names;
        for (const auto& r : *current->routines.at(text)) names += (names.empty() ? "" : ", ") + text_of(r, "name");
        return names;
    }
    return std::nullopt;
}

void start_hotkey_service() {
    std::lock_guard lock(g_mutex);
    auto facility = routines::key_listener_facility();
    // Returns before g_started is set, so without a listener facility later file changes start
    // nothing.
    if (!facility || !facility->available()) {
        logger()->warn("Cannot start the hotkey service: the system-wide keyboard listener is not available.");
        return;
    }
    if (g_listener && g_listener->alive()) {
        logger()->info("Hotkey service is already running.");
        return;
    }
    g_listener.reset();

    // Set even if no combination can be registered, so that the service keeps following the files
    // from here on.
    g_started = true;
    listen_locked(*facility, routines::load_routines());
}

void stop_hotkey_service() {
    std::lock_guard lock(g_mutex);
    // Cleared so that the next change of the files does not bring the service back. Workers
    // already running go on.
    g_started = false;
    stop_locked();
}

void follow_routine_files(const std::vector<RoutineRecord>& routines) {
    std::lock_guard lock(g_mutex);
    if (!g_started) return;
    const Wanted wanted = wanted_from(routines);
    if (wanted.order == g_asked) {
        // The same combinations: the routines they run are swapped in, the keys stay as they are.
        const auto current = registration();
        bool same = true;
        // Looks at the registered combinations only; a change in the routines of a refused one
        // needs no swap, as no press can reach them.
        for (const auto& [text, list] : current->routines) {
            auto it = wanted.lists.find(text);
            // The tests run left to right, so the list is compared only when the text was found.
            same = same && it != wanted.lists.end() && it->second == *list;
        }
        if (same) return;
        auto made = std::make_shared<Registration>();
        made->order = current->order;
        // at() finds each text: the wanted order equals g_asked, and what is registered is a part
        // of that.
        for (const auto& text : made->order)
            made->routines[text] = std::make_shared<const RoutineList>(wanted.lists.at(text));
        set_registration(made);
        logger()->info("The routines of the hotkeys {} changed in their files; a press runs them as they are now.",
                       quoted_list(made->order));
        return;
    }
    auto facility = routines::key_listener_facility();
    // Checked before stop_locked, so a missing facility leaves the present registration in place.
    if (!facility || !facility->available()) return;
    logger()->info("The routine hotkeys changed in the routine files; registering {} again.", quoted_list(wanted.order));
    stop_locked();
    listen_locked(*facility, routines);
}

// Each call takes g_mutex for itself, and the mutex cannot be taken twice by one thread, so the
// lock is free for a moment between stop and start.
void restart_hotkey_service() {
    stop_hotkey_service();
    start_hotkey_service();
}

bool hotkey_service_running() {
    std::lock_guard lock(g_mutex);
    return g_listener && g_listener->alive();
}

std::vector<std::string> registered_hotkeys() {
    std::lock_guard lock(g_mutex);
    // Takes the registration's lock while g_mutex is held. Keep that order: nothing here takes
    // them the other way round.
    return g_listener ? registration()->order : std::vector<std::string>{};
}

// Called on the listener's thread, so it does no more than a lookup and a start of a worker. A
// text missing from the registration, after a stop for example, is dropped.
void on_hotkey_activated(const std::string& hotkey_string) {
    logger()->info("Hotkey activated: {}", hotkey_string);
    const auto current = registration();
    auto it = current->routines.find(hotkey_string);
    if (it == current->routines.end() || it->second->empty()) return;
    // The captured pointer shares the list with the registration, so the worker keeps its routines
    // when a later start or stop replaces the rest.
    workers().start("_run_routines_for_hotkey_" + without_brackets(hotkey_string),
                    [list = it->second, hotkey_string] { _run_routines_for_hotkey(list, hotkey_string); });
}

bool wait_for_hotkey_workers(std::chrono::milliseconds bound) { return workers().wait_idle(bound); }

}  // namespace orvane::hotkey_manager
