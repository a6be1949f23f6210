/*
 * Polls the developer news from one background thread and announces the newest item. Each pass
 * takes the document from the fetch hook or the web service, looks at its first element alone, and
 * compares that id with the one told in this run and the one in the record file before it
 * notifies. The id is remembered and stored after the notice was received, so an undelivered
 * notice is tried again. The thread object and the voice are shared by the whole process, while
 * the run memory belongs to one run of the thread.
 */
#include "feeds/news_watcher.h"

#include <memory>
#include <mutex>
#include <utility>

#include "common/fileio.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "feeds/feed_support.h"
#include "feeds/news.h"

namespace orvane::news_watcher {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::shared_ptr<spdlog::logger> logger() { return log::get("news_watcher"); }

// Stops before the next pass within this bound; a request under way ends with its time limit.
constexpr std::chrono::milliseconds kJoinBound = FETCH_TIMEOUT + std::chrono::seconds(2);

// Guards the creation of the thread object, nothing more. Starting and joining happen outside it,
// so a stop that waits does not block other callers of watcher_thread.
std::mutex g_mutex;
threads::ServiceThread* g_thread = nullptr;  // lives with the process

threads::ServiceThread& watcher_thread() {
    std::lock_guard lock(g_mutex);
    if (!g_thread) g_thread = new threads::ServiceThread("news_watcher");
    return *g_thread;
}

// Never destroyed: the watcher may still run at the end of the process.
feedback::Handle& voice() {
    static auto* handle = new feedback::Handle("news_watcher");
    return *handle;
}

feedback::NoticeResult notify_desktop(const Notification& n) {
    return feedback::deliver_notice({n.title, n.message, n.timeout_seconds, n.spoken}, voice());
}

}  // namespace

fs::path SEEN_FILE() { return config::REMINDERS_DATA_PATH.get() / "news.dat"; }

// A failed read, text that does not parse, a stored null and an exception all give the same
// nothing, which news_pass takes as "no item told yet".
std::optional<json> get_last_seen_id(const fs::path& file) {
    try {
        const fileio::ReadResult r = fileio::read_file(file);
        if (!r.ok()) return std::nullopt;
        const auto value = orvane::json::parse(r.data);
        if (!value || value->is_null()) return std::nullopt;
        return json(*value);
    } catch (...) {
        return std::nullopt;
    }
}

void set_last_seen_id(const json& news_id, const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::error_code ec;
    // A readable record is simply replaced; an existing file that yields no id is moved away
    // first. The error code keeps the file test from throwing, so a test that fails counts as no
    // file.
    if (fs::is_regular_file(file, ec) && !get_last_seen_id(file)) {
        // Kept for whoever wants to look at it, rather than written over.
        const auto moved = fileio::set_aside(file);
        if (!moved.ok()) throw std::runtime_error("could not set aside the unreadable " + file.string() + ": " + moved.error);
        logger()->warn("The unreadable developer-news record {} was set aside as {}.", file.string(), moved.path.string());
    }
    // The id is written as JSON, so its kind survives: a text id "7" keeps its quotes and does not
    // equal the number 7 in a later pass.
    const auto written = fileio::write_atomic(file, news_id.dump());
    if (!written.ok()) throw std::runtime_error("could not store " + file.string() + ": " + written.error);
}

json fetch_latest_news(std::chrono::milliseconds timeout) {
    try {
        const std::string url = news::NEWS_URL();
        if (url.empty()) return json::array();
        const http::Response r = http::get({url, {}, timeout, feeds::MAX_ANSWER_BYTES});
        // Another status gives the same empty list as an outage. news_pass then has nothing to
        // tell, and the next pass asks again.
        if (!r.answered() || r.status != 200) return json::array();
        auto value = orvane::json::parse_outside(r.body);
        if (!value) return json::array();
        return json(*value);
    } catch (...) {
        return json::array();
    }
}

std::string notification_message(const std::string& title) { return title + "\nPlease press V from the app to read it."; }

void news_pass(const Options& options, RunMemory& memory) {
    const json document = options.fetch ? options.fetch() : fetch_latest_news();
    if (!document.is_array() || document.empty()) return;
    const json& newest = document.front();
    // "Press V" is only told of what V shows; an item it cannot show waits until it can.
    if (!newest.is_object() || !news::showable(news::NewsItem(newest))) return;
    const auto id = newest.find("id");
    // Without an id there is nothing to remember the item by, and it would be told at every pass.
    if (id == newest.end() || id->is_null()) return;
    // A title that shows nothing is told as the dialog's row shows it.
    std::string title = orvane::json::member_text(newest, "title", "");
    if (!text::has_visible(title)) title = "New Announcement";
    const fs::path file = options.seen_file.empty() ? SEEN_FILE() : options.seen_file;
    if (memory.told && *memory.told == *id) return;
    const auto last = get_last_seen_id(file);
    // Equality is tested, not order: if 8 was told and the list later begins with 7, then 7 counts
    // as new.
    if (last && *last == *id) return;
    const Notification n{"A news update:", notification_message(title), APP_NAME, NOTIFICATION_TIMEOUT_SECONDS,
                         "A news update: " + notification_message(title)};
    // Only an id the user was told of counts as seen; another is told again at the next pass.
    if (!(options.notify ? options.notify(n) : notify_desktop(n)).received()) return;
    // Set before the store is tried, so that a failing write still leaves the id remembered for
    // this run.
    memory.told = *id;
    const std::string failure = guard::error_of([&] { set_last_seen_id(*id, file); });
    if (failure.empty()) return;
    logger()->error("The developer news told could not be recorded: {}", failure);
    // exchange returns the old value: the first failure gets false and goes on to speak, later
    // ones get true and end with the log line.
    if (std::exchange(memory.unkept_said, true)) return;
    voice().speak_notice(config::_("The record of the news already told cannot be kept: the same news may be told "
                                   "again at the next start."));
}

void start_news_watcher(Options options) {
    // The options move into the thread's function and live as long as it does. RunMemory begins
    // empty at each start, so after a restart the record file alone prevents a repeat.
    watcher_thread().start("news_watcher", [options = std::move(options)](std::stop_token stop) {
        RunMemory memory;
        do {
            guard::call(logger(), "Developer-news pass failed", [&] { news_pass(options, memory); });
        } while (!threads::wait_for_stop(stop, options.interval));
    });
}

void stop_news_watcher() {
    auto& thread = watcher_thread();
    // The request must come before the join, because the loop has no other way to end.
    thread.request_stop();
    thread.join(kJoinBound, "The developer-news watcher did not stop in time; it is left to end by itself.");
}

bool news_watcher_running() { return watcher_thread().running(); }

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { voice().set(std::move(feedback)); }

}  // namespace orvane::news_watcher
