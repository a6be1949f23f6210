/*
 * Runs passes on a service thread that fetch natural events, compare their ids with the cached
 * list, save the fetched list when something is new, and post the announcement to the GUI thread,
 * where it is spoken and shown. `g_mutex` guards the replaceable environment, the fallback
 * notification backend and the notification counter. The atomic `g_cache_unusable` carries the
 * outcome of the last cache read over to the next save, so loading before saving is what protects
 * a damaged file.
 */
#include "feeds/nasa_monitor.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>

#include "common/fileio.h"
#include "common/guard.h"
#include "common/gui_call.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "feedback/feedback.h"
#include "feeds/feed_support.h"
#include "feeds/nasa_requests.h"
#include "platform/notifications.h"

namespace fs = std::filesystem;

namespace orvane::nasa_monitor {
namespace {

constexpr std::chrono::milliseconds kRequestTimeout{10000};

std::shared_ptr<spdlog::logger> logger() { return log::get("nasa_monitor"); }

feedback::Handle& feedback_handle() {
    static feedback::Handle handle("nasa_monitor");
    return handle;
}

std::mutex g_mutex;
Environment g_environment;
std::shared_ptr<platform::NotificationBackend> g_wx_notifications;  // made on first use, GUI thread
long g_next_notification = 0;

// Returns a copy, so the lock is not held during a request and a change made meanwhile counts from
// the next read.
Environment environment() {
    std::lock_guard lock(g_mutex);
    return g_environment;
}
// The last load found a file it could not use: it is set aside before anything replaces it.
std::atomic<bool> g_cache_unusable{false};

threads::ServiceThread& monitor_thread() {
    static threads::ServiceThread thread("nasa_monitor");
    return thread;
}

std::string event_title(const Events& record) { return json::member_text(record, "title", "Unknown Event"); }

// An id as comparable text; empty when the record has none.
std::string id_of(const Events& record) {
    if (!record.is_object() || !record.contains("id") || record["id"].is_null()) return "";
    // The dumped form keeps types apart: the number 5 gives 5, the text "5" keeps its quotes. Even
    // an empty text id gives two quote characters, so it does not pass for a missing one.
    return record["id"].dump();
}

void _monitor_loop(std::stop_token stop) {
    logger()->info("NASA Monitor started.");
    while (!stop.stop_requested()) {
        // The setting is read anew on each pass while the thread keeps running, so switching it on
        // takes effect after the current wait at the latest.
        if (config::NASA_MONITOR_ENABLED) {
            // An exception from the pass becomes a text here, so one failed pass is logged and the
            // loop goes on to the next.
            const std::string failure = guard::error_of([] {
                const Events new_items = check_new_events();
                if (new_items.empty()) return;
                std::string text = announcement(new_items);
                // The text is captured by copy because the GUI thread may run this after the local
                // variable is gone.
                gui::call_after([text] { _notify(text); });
            });
            if (!failure.empty()) logger()->error("Error in NASA Monitor loop: {}", nasa_requests::for_log(failure));
        }
        // A stop request cuts this wait short; a plain sleep would hold up `stop_monitoring` for
        // hours.
        if (threads::wait_for_stop(stop, check_interval())) break;
    }
}

}  // namespace

std::string API_URL() {
    return nasa_requests::service_base(installation::get(installation::NASA_EONET_HOST)) + "/api/v2.1/events";
}

fs::path CACHE_FILE() { return config::APP_DATA_PATH.get() / "nasa_cache.json"; }

Events fetch_events(int limit, const std::string& status) {
    // The key is read outside the guarded block because the failure log below needs it for
    // masking.
    const std::string key = text::trim(config::NASA_API_KEY.get());
    Events events = Events::array();
    const std::string failure = guard::error_of([&] {
        std::string url = API_URL() + "?limit=" + std::to_string(limit) + "&status=" + http::percent_encode(status);
        if (!key.empty()) url += "&api_key=" + http::percent_encode(key);
        const Events answer = nasa_requests::get_json(url, environment().request_timeout.value_or(kRequestTimeout), "");
        if (!answer.is_object()) throw std::runtime_error("the answer is not a JSON object");
        // The list is assigned last, so any earlier failure leaves the empty array. The member's
        // type is not tested here; `check_new_events` refuses anything but a list.
        if (answer.contains("events")) events = answer["events"];
    });
    if (!failure.empty()) logger()->error("Failed to fetch NASA events: {}", nasa_requests::for_log(failure, {key}));
    return events;
}

Events load_cache() {
    const fs::path file = CACHE_FILE();
    const auto read = fileio::read_file(file);
    // A missing file leaves `g_cache_unusable` as it was; `save_cache` also tests that the file
    // exists before setting it aside.
    if (read.status == fileio::ReadStatus::missing) return Events::array();
    if (read.ok()) {
        // Anything but a list of records cannot be compared with; it is replaced at the next save.
        if (auto parsed = json::parse(read.data); parsed && parsed->is_array()) {
            g_cache_unusable = false;
            return std::move(*parsed);
        }
    }
    g_cache_unusable = true;
    return Events::array();
}

void save_cache(const Events& events) {
    const fs::path file = CACHE_FILE();
    std::error_code ec;
    if (g_cache_unusable && fs::exists(file, ec)) {
        const auto aside = fileio::set_aside(file);
        if (!aside.ok()) {
            logger()->error("Failed to save NASA cache: the unreadable file {} could not be set aside: {}",
                            file.string(), aside.error);
            // Returning here leaves both the old file and the flag in place, so the next save
            // tries to set it aside again.
            return;
        }
        logger()->warn("The natural-event list {} could not be read; it is kept as {}", file.string(),
                       aside.path.string());
    }
    // Cleared before writing, since from here on the path no longer holds the unusable file.
    g_cache_unusable = false;
    const auto written = fileio::write_atomic(file, json::dump(events, json::Layout::indented(4)));
    if (!written.ok()) logger()->error("Failed to save NASA cache: {}", written.error);
}

Events check_new_events() {
    const Events fetched = fetch_events(10);
    const Events remembered = load_cache();
    if (!fetched.is_array()) throw std::runtime_error("the feed's events are not a list");
    std::set<std::string> seen;
    // A remembered record without an id is passed over, so it cannot stop every later check.
    for (const auto& record : remembered)
        if (std::string id = id_of(record); !id.empty()) seen.insert(id);
    Events new_items = Events::array();
    for (const auto& record : fetched) {
        const std::string id = id_of(record);
        // This throws before anything is saved, so the remembered list stays as it was and the
        // pass announces nothing.
        if (id.empty()) throw std::runtime_error("a fetched event has no id");
        // With 1 and 2 remembered and 3 and 2 fetched, only 3 is new. `seen` is not extended here,
        // so an id that comes twice in one answer is listed twice.
        if (!seen.count(id)) new_items.push_back(record);
    }
    // The fetched list replaces the old one rather than joining it, so ids that have left the feed
    // are forgotten. With no cache yet, every fetched event counts as new.
    if (!new_items.empty()) save_cache(fetched);
    return new_items;
}

std::string announcement(const Events& new_items) {
    // Needs at least one item, as `at(0)` throws on an empty list; the monitor loop returns before
    // calling this with none. "Latest" is simply the first in the feed's order.
    const std::string title = event_title(new_items.at(0));
    if (new_items.size() == 1) return "Earth Monitor: New Event detected. " + title + ".";
    return "Earth Monitor: " + std::to_string(new_items.size()) + " New Events detected. Latest: " + title + ".";
}

void _notify(const std::string& message) {
    feedback_handle().speak_notice(message);
    std::shared_ptr<platform::NotificationBackend> backend;
    long id;
    {
        // The lock covers only the choice of backend and number. The local shared pointer keeps
        // the backend alive during `show`, even if the environment is replaced meanwhile.
        std::lock_guard lock(g_mutex);
        backend = g_environment.notifications;
        if (!backend) {
            if (!g_wx_notifications) g_wx_notifications = platform::make_wx_notification_backend();
            backend = g_wx_notifications;
        }
        id = ++g_next_notification;
    }
    platform::NotificationContent content;
    content.title = "Orvane Earth Monitor";
    content.message = message;
    content.timeout_seconds = 10;
    if (backend->show(id, content, {}) == platform::ShowResult::failed)
        logger()->warn("The Earth Monitor notification could not be shown.");
}

std::chrono::milliseconds check_interval() {
    if (auto interval = environment().check_interval) return *interval;
    // The setting is held between 1 and 8784 hours, so 0 or a negative value gives one hour. An
    // interval from the environment is returned above without this limit.
    const long long hours = std::clamp<long long>(config::NASA_CHECK_INTERVAL_HOURS.get(), 1, 24LL * 366);
    return std::chrono::hours(hours);
}

void start_monitoring() { monitor_thread().start("nasa_monitor", _monitor_loop); }

void stop_monitoring() {
    // The request must come before the join, or the join would use up its two seconds on a thread
    // still in its wait.
    monitor_thread().request_stop();
    monitor_thread().join(std::chrono::milliseconds(2000));
}

bool monitoring() { return monitor_thread().running(); }

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { feedback_handle().set(std::move(feedback)); }

void set_environment(Environment environment) {
    std::lock_guard lock(g_mutex);
    g_environment = std::move(environment);
}

}  // namespace orvane::nasa_monitor
