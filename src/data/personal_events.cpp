// user_events.json: the user's own events, one file, read and written whole.
#include <mutex>
#include <optional>

#include "common/fileio.h"
#include "common/guard.h"
#include "common/text_format.h"
#include "common/json_format.h"
#include "config/config.h"
#include "data/holiday_state.h"

using nlohmann::ordered_json;

namespace orvane::holidays {
namespace {

using detail::logger;

// One lock for the store: a read-change-write never interleaves with another writer, and a
// reader never meets a write half done.
std::mutex& store_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

const char* bucket_name(bool is_recurring) { return is_recurring ? "recurring" : "specific"; }

json::Layout file_layout() {
    json::Layout l = json::Layout::indented(4);
    l.sort_keys = true;
    return l;
}

enum class Loaded { ok, missing, unreadable };

// An empty file (say, left by a full disk) holds no events, so it is a new store.
bool blank(const fileio::ReadResult& read) { return read.ok() && text::trim(read.data).empty(); }

ordered_json load_locked(Loaded* how = nullptr) {
    auto path = detail::settings()->events_path;
    auto read = fileio::read_file(path);
    if (read.status == fileio::ReadStatus::missing || blank(read)) {
        if (how) *how = Loaded::missing;
        return ordered_json::object();
    }
    std::string failure = read.error;
    if (read.ok()) {
        auto parsed = json::parse(read.data);
        if (parsed && parsed->is_object()) {
            if (how) *how = Loaded::ok;
            return *parsed;
        }
        failure = parsed ? "the file does not hold a map of events" : "the file is not valid JSON";
    }
    logger()->error("Error loading user events file: {}", failure);
    if (how) *how = Loaded::unreadable;
    return ordered_json::object();
}

// `known`: how the file read when the caller loaded it under the same lock (spares reading a
// large file twice).
bool save_locked(const ordered_json& data, std::optional<Loaded> known = std::nullopt) {
    auto path = detail::settings()->events_path;
    // A file that is there but cannot be read, or is not the store's shape, still holds the
    // user's events: it is set aside before the new document is written.
    Loaded how = Loaded::ok;
    if (known)
        how = *known;
    else
        load_locked(&how);
    if (how == Loaded::unreadable) {
        auto aside = fileio::set_aside(path);
        if (!aside.ok()) {
            logger()->error("Error saving user events file: the existing file cannot be read or set aside ({}) and is "
                            "left as it is",
                            aside.error);
            return false;
        }
        logger()->warn("The unreadable user events file was set aside as {}.", aside.path.string());
        detail::feedback_handle().speak(text::format_braces(
            config::_("The personal events file could not be read. It was kept as {file_name} and a new one was started."),
            {{"file_name", aside.path.filename().string()}}));
    }
    auto written = fileio::write_atomic(path, json::dump(data, file_layout()), 0600);
    if (!written.ok()) {
        logger()->error("Error saving user events file: {}", written.error);
        return false;
    }
    return true;
}

bool delete_locked(const std::string& date_key, bool is_recurring) {
    Loaded how = Loaded::ok;
    ordered_json data = load_locked(&how);
    if (!data.is_object()) return false;
    auto bucket = data.find(bucket_name(is_recurring));
    if (bucket == data.end() || !bucket->is_object() || !bucket->contains(date_key)) return false;
    bucket->erase(date_key);
    return save_locked(data, how);
}

// Puts the event into its bucket of `data` (made a map when it is not one); false when the
// bucket holds something that is not a map, which is left alone.
bool put_event(ordered_json& data, const std::string& date_key, bool is_recurring, const PersonalEvent& ev) {
    if (!data.is_object()) data = ordered_json::object();
    ordered_json& bucket = data[bucket_name(is_recurring)];
    if (bucket.is_null()) bucket = ordered_json::object();
    if (!bucket.is_object()) {
        logger()->error("Error saving user events file: the \"{}\" part of the file is not a map", bucket_name(is_recurring));
        return false;
    }
    bucket[date_key] = ev.to_json();
    return true;
}

// Runs `fn` under the store's lock; a failure is logged and gives the empty result.
template <class Fn>
auto guarded(const char* what, Fn fn) -> decltype(fn()) {
    return guard::call(logger(), what, decltype(fn()){}, [&] {
        detail::ensure_loaded();
        std::lock_guard lock(store_mutex());
        return fn();
    });
}

}  // namespace

ordered_json PersonalEvent::to_json() const {
    return ordered_json{{"name", name}, {"type", type}, {"history", history}, {"is_red_day", is_red_day}};
}

bool marks_red_day(const ordered_json& event) {
    auto it = event.find("is_red_day");
    if (it == event.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    return false;
}

ordered_json load_user_events() {
    auto r = guarded("Error loading user events file", [] { return load_locked(); });
    if (r.is_null()) return ordered_json::object();
    return r;
}

bool save_user_events(const ordered_json& data) {
    return guarded("Error saving user events file", [&] { return save_locked(data); });
}

bool delete_personal_event(const std::string& date_key, bool is_recurring) {
    return guarded("Error saving user events file", [&] { return delete_locked(date_key, is_recurring); });
}

bool update_personal_event(const std::string& old_date_key, bool old_is_recurring, const PersonalEvent& new_event_data,
                           const std::string& new_date_key, bool new_is_recurring) {
    // One write: the old event goes and the new one comes in the same replacement of the
    // file, so a failed write never loses the event being edited.
    return guarded("Error saving user events file", [&] {
        Loaded how = Loaded::ok;
        ordered_json data = load_locked(&how);
        bool removed = false;
        if (data.is_object()) {
            auto bucket = data.find(bucket_name(old_is_recurring));
            if (bucket != data.end() && bucket->is_object() && bucket->contains(old_date_key)) {
                bucket->erase(old_date_key);
                removed = true;
            }
        }
        if (!removed)
            logger()->warn("Could not find old event with key {} to delete during update. Proceeding to save new data.",
                           old_date_key);
        if (!put_event(data, new_date_key, new_is_recurring, new_event_data)) return false;
        return save_locked(data, how);
    });
}

bool add_personal_event(const std::string& date_key, bool is_recurring, const PersonalEvent& event) {
    return guarded("Error saving user events file", [&] {
        Loaded how = Loaded::ok;
        ordered_json data = load_locked(&how);
        if (!put_event(data, date_key, is_recurring, event)) return false;
        return save_locked(data, how);
    });
}

}  // namespace orvane::holidays
