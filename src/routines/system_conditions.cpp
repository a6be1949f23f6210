/*
 * Answers yes-or-no questions about the machine's state for routine conditions. Each check first
 * makes sure the facility it needs is there, reads its parameters, and compares them with a
 * measured value; missing facilities, unusable parameters and failed readings are turned into
 * answers here instead of exceptions leaving the checks. The running programs, the Wi-Fi network
 * and the radio states go through three process-wide caches, each with its own mutex, whose age is
 * judged by the caller's steady time. Slow queries run with no cache lock held, and their result
 * is stored afterwards.
 */
#include "routines/system_conditions.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "common/guard.h"
#include "platform/radios.h"
#include "routines/environment.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

using detail::logger;
using detail::params_text;

using detail::has;
using detail::member;
using detail::text_param;

// Null passes as "no parameters", so the defaults apply. A list, number or text throws, and the
// calling check's catch turns that into a warning and false.
void require_map(const Params& params) {
    if (!params.is_object() && !params.is_null()) throw std::invalid_argument("the parameters are not a map");
}


bool flag_param(const Params& params, const char* key, bool fallback) {
    return has(params, key) ? detail::truthy(member(params, key)) : fallback;
}

// The process-name set: replaced whole, so a reader on another thread sees an old or a new set.
struct ProcessCache {
    // Held only to copy or replace the two fields below, not while the processes are being listed.
    std::mutex mutex;
    // A reader copies this pointer under the lock and then searches without it; its copy keeps the
    // old set alive if another thread swaps in a new one.
    std::shared_ptr<const std::unordered_set<std::string>> names;
    std::optional<SteadyTime> built;
};
ProcessCache& process_cache() {
    static ProcessCache cache;
    return cache;
}

// The last Wi-Fi answer, shared by all threads; `checked` is empty until a first query has been
// stored.
struct WifiCache {
    std::mutex mutex;
    WifiInfo info;
    std::optional<SteadyTime> checked;
    // Stays set even after a later query succeeds; only reset_system_probes clears it.
    bool missing_logged = false;
};
WifiCache& wifi_cache() {
    static WifiCache cache;
    return cache;
}

// Answers per radio name. Both maps are written together under the lock, so a name found in
// `checked` also has its entry in `status`.
struct AdapterCache {
    std::mutex mutex;
    std::map<std::string, bool> status;
    std::map<std::string, SteadyTime> checked;
};
AdapterCache& adapter_cache() {
    static AdapterCache cache;
    return cache;
}

// Expects `name` already in program_name form, because the cached set holds names in that form and
// the lookup is exact.
bool running(const std::string& name, platform::ProcessTable& table, SteadyTime now) {
    ProcessCache& cache = process_cache();
    std::shared_ptr<const std::unordered_set<std::string>> names;
    {
        std::lock_guard lock(cache.mutex);
        // The limit itself still counts as fresh: a set built at 5.0 s answers up to and including
        // 6.0 s.
        if (cache.built && now - *cache.built <= PROCESS_CACHE) names = cache.names;
    }
    // Listing happens outside the lock, so two threads may both do it and the later store wins. If
    // it throws, the cache is left as it was and the exception goes to the caller's guard.
    if (!names) {
        auto fresh = std::make_shared<std::unordered_set<std::string>>();
        for (const auto& n : table.names()) fresh->insert(detail::program_name(n));
        names = fresh;
        std::lock_guard lock(cache.mutex);
        cache.names = names;
        cache.built = now;
    }
    return names->count(name) > 0;
}

// Goes from the foreground window to its process id, then to that process's program name. It reads
// afresh each time, without the process cache, and handles its own exceptions.
bool has_focus(const std::string& name, platform::WindowProbe& windows, platform::ProcessTable& table) {
    if (!windows.available()) return false;
    try {
        auto window = windows.foreground();
        if (!window || !window->pid || *window->pid <= 0) return false;
        auto exe = table.name_of(*window->pid);  // none: ended meanwhile or not readable
        return exe && detail::program_name(*exe) == name;
    } catch (const std::exception& e) {
        logger()->error("Error checking focused window for '{}': {}", detail::for_log(name), e.what());
        return false;
    }
}

// Shared by both radio checks: `kind_name` selects the radio and its cache entry, while `label`
// only appears in log lines.
bool radio_condition(const Params& params, const ConditionContext& ctx, const char* kind_name, const char* label) {
    try {
        if (!system_facilities().radios->available()) {
            logger()->warn("Cannot check {} status: the radio facility is not available.", label);
            return false;
        }
        require_map(params);
        const bool required = flag_param(params, "enabled", true);
        // Equality lets one test serve both wishes: "enabled" false with the radio off gives true.
        return get_adapter_status(kind_name, ctx.steady_now) == required;
    } catch (const std::exception& e) {
        logger()->warn("Invalid {} adapter condition params: {}. Error: {}", label, params_text(params), e.what());
        return false;
    }
}

// None without a power-supply facility, without a battery, or when it cannot be read (logged).
std::optional<platform::BatteryState> read_battery() {
    auto power = system_facilities().power;
    if (!power->available()) return std::nullopt;
    std::optional<platform::BatteryState> battery;
    // A throw leaves `battery` empty, so both callers treat a failed reading like a missing
    // battery.
    guard::call(logger(), "Failed to read the battery state", [&] { battery = power->battery(); });
    return battery;
}

}  // namespace

// Unlike most checks here, this one has no defaults: both parameters must be present. The battery
// is read first, so without one, bad parameters are not warned about.
bool check_battery_level(const Params& params, const ConditionContext&) {
    const std::optional<platform::BatteryState> battery = read_battery();
    if (!battery) return false;
    try {
        if (!has(params, "comparison")) throw std::invalid_argument("'comparison' is missing");
        if (!has(params, "value")) throw std::invalid_argument("'value' is missing");
        // Any fraction is cut off before comparing: 20.7 counts as 20, which satisfies equal_to 20
        // but not greater_than 20.
        const long long level = static_cast<long long>(battery->percent);
        const long long value = detail::whole_number(member(params, "value"));
        // Compared as a JSON value, so a number or list here matches none of the three names and
        // ends in a plain false, without a warning.
        const auto& comparison = member(params, "comparison");
        if (comparison == "less_than") return level < value;
        if (comparison == "greater_than") return level > value;
        if (comparison == "equal_to") return level == value;
        return false;
    } catch (const std::exception& e) {
        logger()->warn("Invalid battery level condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
}

bool check_is_charging(const Params& params, const ConditionContext&) {
    const std::optional<platform::BatteryState> battery = read_battery();
    if (!battery) return false;
    try {
        if (!has(params, "value")) throw std::invalid_argument("'value' is missing");
        const bool required = detail::truthy(member(params, "value"));
        // When the charging state is unknown the answer is false, whether plugged or unplugged was
        // asked for.
        return battery->plugged.has_value() && *battery->plugged == required;
    } catch (const std::exception& e) {
        logger()->warn("Invalid charging status condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
}

double get_idle_duration_seconds() {
    try {
        auto idle = system_facilities().idle;
        if (!idle->available()) return 0;
        return idle->idle_seconds().value_or(0);
    } catch (const std::exception& e) {
        logger()->error("Failed to get user idle time: {}", e.what());
        return 0;
    }
}

bool check_user_idle(const Params& params, const ConditionContext&) {
    try {
        require_map(params);
        const long long required = has(params, "seconds") ? detail::whole_number(member(params, "seconds")) : 60;
        // Reaching the limit is enough: with the default of 60, 59.9 seconds fails and 60.0
        // passes. An unreadable idle time arrives as 0 and so fails any positive limit.
        return get_idle_duration_seconds() >= static_cast<double>(required);
    } catch (const std::exception& e) {
        logger()->warn("Invalid user idle condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
}

// Parameters are read first, then one of two probes runs, and `state` is applied last to turn the
// result round if the opposite was asked for.
bool check_app_running(const Params& params, const ConditionContext& ctx) {
    SystemFacilities system = system_facilities();
    if (!system.processes->available()) return false;
    std::string name;
    bool state = true;
    std::string check_type;
    try {
        require_map(params);
        name = detail::program_name(text_param(params, "process_name", ""));
        const auto& type = member(params, "check_type");
        check_type = type.is_string() ? type.get<std::string>() : "is_running";
        state = flag_param(params, "state", true);
    } catch (const std::exception& e) {
        logger()->warn("Invalid app status condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
    // Must come before `state` is applied; otherwise a condition without a program name would hold
    // whenever `state` is false.
    if (name.empty()) return false;
    bool result = false;
    if (check_type == "has_focus") {
        if (!system.windows->available()) return false;
        result = has_focus(name, *system.windows, *system.processes);
    } else if (!guard::call(logger(), "Failed to list the running processes",
                            [&] { result = running(name, *system.processes, ctx.steady_now); })) {
        // Returns directly, bypassing the negation below, so a failed listing is not taken for
        // "not running".
        return false;
    }
    return state ? result : !result;
}

bool check_system_usage(const Params& params, const ConditionContext&) {
    auto processes = system_facilities().processes;
    if (!processes->available()) return false;
    std::string resource, comparison;
    long long value = 0;
    try {
        require_map(params);
        resource = text_param(params, "resource", "cpu");
        comparison = text_param(params, "comparison", "greater_than");
        value = has(params, "value") ? detail::whole_number(member(params, "value")) : 80;
    } catch (const std::exception& e) {
        logger()->warn("Invalid system usage condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
    // Measured only once the parameters have proved readable.
    double load = 0;
    if (!guard::call(logger(), "Failed to measure the system usage", [&] {
            if (resource == "cpu") load = processes->cpu_percent(std::chrono::milliseconds(100));
            else if (resource == "ram") load = processes->memory_percent();
        }))
        return false;
    // The load keeps its fraction while the limit is whole: against 80, a load of 80.5 is greater,
    // and exactly 80 satisfies neither comparison.
    if (comparison == "greater_than") return load > static_cast<double>(value);
    if (comparison == "less_than") return load < static_cast<double>(value);
    return false;
}

bool check_monitor_clipboard(const Params& params, const ConditionContext&) {
    // Three cases: a null pointer means nothing is pinned and the live reader is used; a pinned
    // empty optional means no text; otherwise the pinned text is tested.
    const std::optional<std::string>* pinned = ClipboardPin::current();
    ClipboardReader reader = pinned ? ClipboardReader{} : environment().clipboard;
    if (!pinned && (!reader.available || !reader.read)) return false;
    try {
        std::optional<std::string> content = pinned ? *pinned : reader.read();
        // Settled before the criteria, so an empty clipboard fails even a "contains" with no
        // value, which accepts any other text.
        if (!content || content->empty()) return false;
        const std::string criteria = text_param(params, "criteria", "contains");
        if (criteria == "contains") {
            const std::string value = text_param(params, "value", "");
            return value.empty() || detail::lower(*content).find(detail::lower(value)) != std::string::npos;
        }
        if (criteria == "is_url") {
            // Lowering and trimming make capitals and leading blanks irrelevant; only the prefix
            // is tested, not the rest of the address.
            const std::string text = detail::strip(detail::lower(*content));
            return text.starts_with("http://") || text.starts_with("https://");
        }
        return false;
    } catch (const std::exception& e) {
        logger()->error("Error accessing clipboard in check_monitor_clipboard: {}", e.what());
        return false;
    }
}

bool check_window_title(const Params& params, const ConditionContext&) {
    try {
        auto windows = system_facilities().windows;
        if (!windows->available()) return false;
        auto window = windows->foreground();
        // Without an active window the negative comparisons are false too, not true by default.
        if (!window) return false;
        const std::string title = detail::lower(window->title);
        const std::string text = detail::lower(text_param(params, "text", ""));
        const std::string comparison = text_param(params, "comparison", "contains");
        // These two need no search text, so they are decided before an empty text is turned away.
        if (comparison == "is_empty") return title.empty();
        if (comparison == "is_not_empty") return !title.empty();
        // An empty text is contained in every title and starts and ends it, so it would make the
        // positive tests hold for any window.
        if (text.empty()) return false;
        const bool contains = title.find(text) != std::string::npos;
        const bool starts = title.starts_with(text);
        const bool ends = title.ends_with(text);
        if (comparison == "contains") return contains;
        if (comparison == "does_not_contain") return !contains;
        if (comparison == "starts_with") return starts;
        if (comparison == "does_not_start_with") return !starts;
        if (comparison == "ends_with") return ends;
        if (comparison == "does_not_end_with") return !ends;
        if (comparison == "is_exactly") return title == text;
        if (comparison == "is_not") return title != text;
        return false;
    } catch (const std::exception& e) {
        logger()->error("Failed to check window title: {}", e.what());
        return false;
    }
}

// Serves the cached answer while it is younger than the limit, otherwise asks the radio facility
// and stores what comes back.
WifiInfo get_wifi_info(SteadyTime now) {
    WifiCache& cache = wifi_cache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.checked && now - *cache.checked < WIFI_CACHE) return cache.info;
    }
    // This value stands when the query throws, and it is cached like a real answer, so a failing
    // query is not repeated until the cache expires.
    WifiInfo info{"disabled", std::nullopt};
    try {
        platform::WifiStatus status = system_facilities().radios->wifi();
        info.state = status.state;
        if (status.state == "connected") info.ssid = status.ssid;
    } catch (const std::exception& e) {
        // Said once: without NetworkManager it would be said every second.
        std::lock_guard lock(cache.mutex);
        if (!cache.missing_logged)
            logger()->warn("Could not run 'nmcli'. Assuming WiFi is disabled. Error: {}", e.what());
        cache.missing_logged = true;
    }
    std::lock_guard lock(cache.mutex);
    cache.info = info;
    cache.checked = now;
    return info;
}

bool get_adapter_status(const std::string& kind_name, SteadyTime now) {
    auto radios = system_facilities().radios;
    // Returns before the cache is touched, so an absent facility leaves no stored answer.
    if (!radios->available()) return false;
    AdapterCache& cache = adapter_cache();
    {
        std::lock_guard lock(cache.mutex);
        auto when = cache.checked.find(kind_name);
        if (when != cache.checked.end() && now - when->second < ADAPTER_CACHE) return cache.status[kind_name];
    }
    // Any name other than "bluetooth" queries the Wi-Fi radio, though its answer is cached under
    // the name given.
    const platform::RadioKind kind = kind_name == "bluetooth" ? platform::RadioKind::bluetooth : platform::RadioKind::wifi;
    bool on = false;
    try {
        on = radios->radio_on(kind);
    } catch (const std::exception& e) {
        logger()->error("Error checking radio status for kind {}: {}", platform::radio_kind_name(kind), e.what());
    }
    // Reached after a failed query as well: the radio then counts as off until ADAPTER_CACHE has
    // passed.
    std::lock_guard lock(cache.mutex);
    cache.status[kind_name] = on;
    cache.checked[kind_name] = now;
    return on;
}

bool check_wifi_specific_network(const Params& params, const ConditionContext& ctx) {
    const WifiInfo info = get_wifi_info(ctx.steady_now);
    try {
        require_map(params);
        const std::string required = detail::lower(text_param(params, "ssid", ""));
        const bool should_be_connected = flag_param(params, "connected", true);
        const std::string current = detail::lower(info.ssid.value_or(""));
        const bool connected_to = info.state == "connected" && current == required;
        // With "connected" false, being on another network, being disconnected and having Wi-Fi
        // disabled all satisfy the condition.
        return should_be_connected ? connected_to : !connected_to;
    } catch (const std::exception& e) {
        logger()->warn("Invalid WiFi network condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
}

bool check_wifi_adapter_status(const Params& params, const ConditionContext& ctx) {
    return radio_condition(params, ctx, "wifi", "WiFi");
}

bool check_bluetooth_adapter_status(const Params& params, const ConditionContext& ctx) {
    return radio_condition(params, ctx, "bluetooth", "Bluetooth");
}

// Takes the three locks one after another, never two together, so it imposes no lock order on
// other code.
void reset_system_probes() {
    {
        std::lock_guard lock(process_cache().mutex);
        process_cache().names.reset();
        process_cache().built.reset();
    }
    {
        std::lock_guard lock(wifi_cache().mutex);
        wifi_cache().info = {};
        // Clearing the time is what forces a new query; the emptied `info` is not handed out while
        // `checked` is unset.
        wifi_cache().checked.reset();
        wifi_cache().missing_logged = false;
    }
    std::lock_guard lock(adapter_cache().mutex);
    adapter_cache().status.clear();
    adapter_cache().checked.clear();
}

}  // namespace orvane::routines
