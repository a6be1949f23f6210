/*
 * Runs a periodic check on one background thread: a round takes the recorded and the published
 * version text, parses both, and either gives a notice or brings the record into line with the
 * published text. File and network failures become a log line and an empty result, so a failed
 * round simply ends and the next one tries again. The rounds keep their memory in two small files
 * rather than in variables, so a restart does not repeat a notice already given that day. The
 * reminder is written only after the notice was received, and that order must stay.
 */
#include "update/updater.h"

#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <mutex>

#include "common/date.h"
#include "common/fileio.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"

namespace orvane::updater {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> logger() { return log::get("updater"); }

// Allocated once and never deleted, so the service thread can still use it while static objects
// are being destroyed at exit.
feedback::Handle& feedback_handle() {
    static auto* handle = new feedback::Handle("updater");
    return *handle;
}

// The answer may carry any white space around the version, up to 1 MiB in all; what is left
// once it is trimmed is measured against the longest text a version answer may hold.
constexpr std::size_t kVersionAnswerBytes = 1 << 20;
constexpr std::size_t kVersionTextBytes = 4096;
// How long stop_updater_service waits for the thread. A check under way may outlast it, since
// REMOTE_TIMEOUT alone is ten seconds.
constexpr std::chrono::milliseconds kJoinBound{2000};

// Guards only the creation of g_thread. The reference handed out is used without the lock, which
// works because the object is never deleted or replaced.
std::mutex g_mutex;
threads::ServiceThread* g_thread = nullptr;  // lives with the process

threads::ServiceThread& service_thread() {
    std::lock_guard lock(g_mutex);
    if (!g_thread) g_thread = new threads::ServiceThread("updater");
    return *g_thread;
}

fs::path or_default(const fs::path& given, const fs::path& fallback) { return given.empty() ? fallback : given; }

// Creates the missing parent folders; a folder that already exists is no error. The caller passes
// the same prefix it uses for its own write error, so both failures read alike in the log.
bool create_folder_of(const fs::path& file, const char* failure_line) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!ec) return true;
    logger()->error("{}{}", failure_line, ec.message());
    return false;
}

// The character set a Content-Type declares ("text/plain; charset=ISO-8859-1"); empty when none.
std::string declared_charset(const std::string& content_type) {
    // Lower-casing the whole header lets "Charset=" match in any spelling; the name returned is
    // therefore lower case too.
    const std::string lower = text::to_lower_ascii(content_type);
    // Each pass takes the text between one semicolon and the next: 'text/plain; charset="UTF-8";
    // x=1' first gives 'charset="utf-8"', and the result is utf-8. When no further semicolon
    // follows, npos minus the offset is still a huge length, which substr cuts at the end of the
    // text.
    for (size_t at = lower.find(';'); at != std::string::npos; at = lower.find(';', at + 1)) {
        const std::string parameter = text::trim(std::string_view(lower).substr(at + 1, lower.find(';', at + 1) - at - 1));
        if (parameter.rfind("charset=", 0) != 0) continue;
        std::string name = text::trim(std::string_view(parameter).substr(8));
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        return name;
    }
    return {};
}

// The answer as UTF-8, decoded from the character set it declares (UTF-8 when it declares
// none, or one unknown here); what does not decode becomes U+FFFD, so decoding never fails.
std::string decode_answer(const std::string& body, const std::string& declared) {
    const std::string charset = declared.empty() ? "utf-8" : declared;
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    // iconv_open reports failure as the value -1 cast to iconv_t, not as a null pointer.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        logger()->warn("The version answer declares the character set '{}', which is not known here; it is read as UTF-8.",
                       text::for_log(charset));
        cd = iconv_open("UTF-8", "UTF-8");
        // With no UTF-8 converter either, the text helpers decode and encode the body instead.
        if (cd == reinterpret_cast<iconv_t>(-1)) return text::encode_utf8(text::decode_utf8(body));
    }
    std::string out;
    char buffer[4096];
    // iconv asks for a non-const pointer but does not write to its input, so body stays unchanged.
    char* in = const_cast<char*>(body.data());
    size_t in_left = body.size();
    while (in_left > 0) {
        char* to = buffer;
        size_t to_left = sizeof buffer;
        const size_t done = iconv(cd, &in, &in_left, &to, &to_left);
        // Appended before the result is judged: even when iconv stops at an error, it may have
        // converted a good stretch first, and that text belongs before the replacement character.
        out.append(buffer, static_cast<size_t>(to - buffer));
        // E2BIG only means that the 4096-byte buffer is full. iconv has already advanced the input
        // pointer, so the next pass goes on from there with an empty buffer.
        if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // A sequence that does not decode (or one cut off at the end): one replacement for it.
        out += "\xef\xbf\xbd";
        // iconv leaves the pointer on the offending byte, so one byte is stepped over or the loop
        // would never end. In UTF-8 input, "1.2", the byte FF and "3" become "1.2", U+FFFD and
        // "3".
        ++in;
        --in_left;
        // EINVAL is a sequence cut off by the end of the input. Leaving here keeps its remaining
        // bytes from adding one replacement each.
        if (errno == EINVAL) break;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    return out;
}

}  // namespace

fs::path VERSION_FILE() { return config::APP_DATA_PATH.get() / "latest.version"; }
fs::path REMINDER_FILE() { return config::APP_DATA_PATH.get() / "latest.dat"; }

// REMOTE_VERSION_PATH begins with a slash, so those at the end of the host are dropped; a host
// ending in "//" still gets exactly one before the path.
std::string REMOTE_VERSION_URL() {
    std::string host = installation::get(installation::UPDATE_HOST);
    if (host.empty()) return {};
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host + REMOTE_VERSION_PATH;
}

// An empty file counts as a record, so the value_or fallbacks of the callers do not replace its
// empty text; they apply only when nothing is returned.
std::optional<std::string> read_local_version(const fs::path& file) {
    const fileio::ReadResult r = fileio::read_file(file);
    if (r.status == fileio::ReadStatus::missing) return std::nullopt;
    if (!r.ok()) {
        logger()->error("Failed to read local version file: {}", r.error);
        return std::nullopt;
    }
    return text::trim(r.data);
}

std::string get_local_version(const fs::path& file) { return read_local_version(file).value_or("0.0.0"); }

// The caller is not told of a failure. The old record then stays, and the next check that finds it
// different from the published text writes again.
void set_local_version(const std::string& version, const fs::path& file) {
    if (!create_folder_of(file, "Failed to write local version file: ")) return;
    if (auto w = fileio::write_atomic(file, version); !w.ok()) logger()->error("Failed to write local version file: {}", w.error);
}

std::optional<std::string> get_remote_version(const std::string& url, std::chrono::milliseconds timeout) {
    if (url.empty()) {
        // Said once: the check runs every few minutes and the setting does not change.
        static std::atomic_flag said = ATOMIC_FLAG_INIT;
        if (!said.test_and_set()) logger()->warn("Could not fetch remote version: the update service is not configured");
        return std::nullopt;
    }
    const http::Request req{.url = url, .timeout = timeout, .max_body_bytes = kVersionAnswerBytes, .https_only = true,
                            .limit = http::Limit::each_wait};
    const http::Response r = http::get(req);
    if (!r.answered()) {
        logger()->warn("Could not fetch remote version: {}", text::for_log(r.error));
        return std::nullopt;
    }
    // Only 4xx and 5xx are refused by status; the body of any other answer goes on and has to
    // prove itself as a version.
    if (r.status >= 400 && r.status <= 599) {
        logger()->warn("Could not fetch remote version: HTTP {} for {}", r.status, http::redact(url));
        return std::nullopt;
    }
    // The text as sent: a page around a number ("<h1>404</h1>") is no version, and fails the
    // parse as any other text that is not one; only a parsed version is ever shown or stored.
    const auto type = r.headers.find("content-type");
    std::string published = text::trim(decode_answer(r.body, type == r.headers.end() ? "" : declared_charset(type->second)));
    // Counted in UTF-8 bytes after trimming: 4096 pass, 4097 are refused. An empty text passes
    // here and is treated as no version by notify_if_needed.
    if (published.size() > kVersionTextBytes) {
        logger()->warn("Could not fetch remote version: a text of {} bytes, longer than a version can be, from {}",
                       published.size(), http::redact(url));
        return std::nullopt;
    }
    return published;
}

Reminder get_last_reminder(const fs::path& file) {
    const fileio::ReadResult r = fileio::read_file(file);
    if (r.status == fileio::ReadStatus::missing) return {};
    if (!r.ok()) {
        logger()->error("Error reading last update reminder file: {}", r.error);
        return {};
    }
    // An empty or cut-short record (a write that did not finish) is silently no record.
    const auto value = json::parse(r.data);
    if (!value) return {};
    // JSON that parses but is no object, such as a bare number, is logged, unlike text that does
    // not parse at all.
    if (!value->is_object()) {
        logger()->error("Error reading last update reminder file: {} holds no record", file.string());
        return {};
    }
    // The fields are read independently. One that is absent or not a string stays empty, so the
    // record cannot match both version and date, and the notice is given again.
    Reminder out;
    if (auto it = value->find("date"); it != value->end() && it->is_string()) out.date = it->get<std::string>();
    if (auto it = value->find("version"); it != value->end() && it->is_string()) out.version = it->get<std::string>();
    return out;
}

// Looks at the old record before replacing it: an empty file is simply overwritten, while content
// that was read but is no JSON object is moved away first. If that move fails nothing is written,
// so the odd content is kept where it is.
void set_last_reminder(const std::string& today_str, const std::string& version, const fs::path& file) {
    if (!create_folder_of(file, "Error writing last update reminder file: ")) return;
    const fileio::ReadResult old = fileio::read_file(file);
    if (old.status == fileio::ReadStatus::ok && !old.data.empty()) {
        const auto value = json::parse(old.data);
        if (!value || !value->is_object()) {
            const auto moved = fileio::set_aside(file);
            if (!moved.ok()) {
                logger()->error("Error writing last update reminder file: could not set aside the unreadable {}: {}",
                                file.string(), moved.error);
                return;
            }
            logger()->warn("The unreadable update reminder record {} was set aside as {}.", file.string(),
                           moved.path.string());
        }
    }
    // The ordered type keeps "date" before "version" in the file; the plain JSON type would sort
    // its keys.
    json::ordered_json record = {{"date", today_str}, {"version", version}};
    if (auto w = fileio::write_atomic(file, json::dump(record, json::Layout::compact())); !w.ok())
        logger()->error("Error writing last update reminder file: {}", w.error);
}

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { feedback_handle().set(std::move(feedback)); }

feedback::NoticeResult notify_user(const std::string& title, const std::string& message) {
    return feedback::give_notice({title, message, 10, {}}, feedback_handle());
}

void notify_if_needed(const Environment& env) {
    logger()->debug("Updater: Checking for new version...");
    const std::string today = env.today ? env.today() : dates::iso_text(dates::today());
    const fs::path version_file = or_default(env.version_file, VERSION_FILE());
    // With nothing recorded yet, this program is what is installed: a fresh installation is
    // not told every day of the version it already runs.
    const std::string local = read_local_version(version_file).value_or(env.program_version);
    const std::optional<std::string> remote = env.fetch_remote ? env.fetch_remote() : get_remote_version();
    if (!remote || remote->empty()) {
        logger()->debug("Updater: No remote version found. Skipping check.");
        return;
    }
    // Parsing either text may throw; error_of turns that into a message. A round with a message
    // ends here, before anything is stored, so an answer that is no version never reaches the
    // version file.
    bool update_available = false;
    const std::string failure = guard::error_of([&] {
        update_available = compare(parse_release_version(*remote), parse_release_version(local)) > 0;
    });
    if (!failure.empty()) {
        logger()->error("Updater: Error parsing versions ('{}' vs '{}'): {}", text::for_log(*remote), text::for_log(local),
                        text::for_log(failure));
        return;
    }
    if (update_available) {
        const fs::path reminder_file = or_default(env.reminder_file, REMINDER_FILE());
        const Reminder last = get_last_reminder(reminder_file);
        // Both must match for silence. After a notice for 1.3.0 today, 1.3.1 published this
        // afternoon is told at once, and 1.3.0 is told again tomorrow.
        if (last.version == *remote && last.date == today) return;
        const config::TranslateFn _ = config::get_translation_func();
        logger()->info("Update available: {}. Notifying user.", text::for_log(*remote));
        const std::string title = text::format_braces(_("{app_name} Update Available"), {{"app_name", PRODUCT_NAME}});
        const std::string message = text::format_braces(
            _("Version {version} is now available.\nPlease presss U from the Main window to Install the new update."),
            {{"version", *remote}});
        const feedback::NoticeResult given = env.notify ? env.notify(title, message) : feedback::NoticeResult{};
        if (!given.received()) {
            // Not recorded: the next check tells it again.
            logger()->warn("The update notice for {} reached nobody{}; it is given again at the next check.",
                           text::for_log(*remote), given.failure.empty() ? "" : " (" + text::for_log(given.failure) + ")");
            return;
        }
        set_last_reminder(today, *remote, reminder_file);
        return;
    }
    // Reached when the published version is equal or older. The raw texts are compared here, not
    // the parsed versions, so any difference rewrites the record: 1.4.0 recorded with 1.3.0
    // published becomes 1.3.0.
    if (*remote == local) return;
    logger()->info("Local version is up to date. Setting local version info to {}.", text::for_log(*remote));
    set_local_version(*remote, version_file);
}

// The environment is moved into the thread's function, so the callbacks in it, and whatever they
// refer to, must stay usable for as long as the thread runs.
void start_updater_service(Environment env) {
    auto& thread = service_thread();
    const bool started = thread.start("updater", [env = std::move(env)](std::stop_token stop) {
        // wait_for_stop is true once a stop is requested, so a stop during the first delay ends
        // the service without a single check. The interval starts when a check ends, so checks
        // never overlap.
        if (!threads::wait_for_stop(stop, env.first_delay)) {
            do {
                // Caught inside the loop, so that one failed check does not end the service; the
                // next still comes after the interval.
                try {
                    notify_if_needed(env);
                } catch (const std::exception& e) {
                    logger()->error("Unhandled exception in updater loop: {}", e.what());
                } catch (...) {
                    logger()->error("Unhandled exception in updater loop: unknown error");
                }
            } while (!threads::wait_for_stop(stop, env.interval));
        }
        logger()->info("Updater check loop stopped.");
    });
    if (started) logger()->info("Updater service started.");
}

// Without a running service this returns before logging. The stop request has to come before the
// join: it ends the wait between checks, which could otherwise use up the whole join bound.
void stop_updater_service() {
    auto& thread = service_thread();
    if (!thread.running()) return;
    logger()->info("Stopping updater service...");
    thread.request_stop();
    thread.join(kJoinBound, "The update service did not stop in time; it is left to end by itself.");
}

bool updater_service_running() { return service_thread().running(); }

}  // namespace orvane::updater
