// data.dat: both memory caches, AES-256-GCM encrypted, in one JSON wrapper.
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <atomic>
#include <stdexcept>

#include "common/crypto.h"
#include "common/fileio.h"
#include "common/guard.h"
#include "common/json_format.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "data/holiday_state.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace orvane::holidays {
namespace {

using detail::logger;

// The standard alphabet with padding; anything else fails the load with the reason logged.
std::string base64_or_throw(const std::string& text) {
    // Checked before decoding so that the log can name the length as the reason: a text of 5
    // characters fails here, an empty one passes.
    if (text.size() % 4 != 0) throw std::runtime_error("Invalid base64-encoded string: length is not a multiple of 4");
    auto decoded = crypto::base64_decode(text);
    if (!decoded) throw std::runtime_error("Invalid base64-encoded string");
    return std::move(*decoded);
}

// No value becomes null and an empty text stays "", so text_from can tell the two apart when the
// file is read back.
ordered_json text_json(const Text& t) { return t ? ordered_json(*t) : ordered_json(nullptr); }

Text text_from(const ordered_json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();  // throws on another kind
}

// A missing member means false, but unlike in text_from a null is not accepted: it throws, as any
// other kind does, and the whole load fails.
bool bool_from(const ordered_json& j, const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->get<bool>();
}

// Keeps the order of the map, as the JSON type holds its keys in insertion order. An empty map
// becomes an empty object, not null.
ordered_json events_json(const OrderedMap<std::vector<CustomCalendarEvent>>& map) {
    ordered_json out = ordered_json::object();
    for (const auto& [key, list] : map) {
        ordered_json arr = ordered_json::array();
        for (const auto& ev : list)
            arr.push_back(ordered_json{{"name", text_json(ev.name)},
                                       {"type", text_json(ev.type)},
                                       {"is_free", ev.is_free},
                                       {"history", text_json(ev.history)}});
        out[key] = std::move(arr);
    }
    return out;
}

OrderedMap<std::vector<CustomCalendarEvent>> events_from(const ordered_json& j) {
    OrderedMap<std::vector<CustomCalendarEvent>> out;
    // calendar_from_json passes null for a map that is absent, which means no events and is not an
    // error.
    if (j.is_null()) return out;
    if (!j.is_object()) throw std::runtime_error("a calendar's date map is not an object");
    for (const auto& [key, list] : j.items()) {
        std::vector<CustomCalendarEvent> events;
        for (const auto& ev : list) {
            // One malformed event rejects the whole file, because the exception travels up to
            // load_cache_file.
            if (!ev.is_object()) throw std::runtime_error("a calendar event is not an object");
            events.push_back({text_from(ev, "name"), text_from(ev, "type"), bool_from(ev, "is_free"),
                              text_from(ev, "history")});
        }
        out.emplace_back(key, std::move(events));
    }
    return out;
}

}  // namespace

// ---- JSON forms ------------------------------------------------------------------------------------
namespace detail {

// The member names are the file format: day_entry_from_json looks for the same ones, so a name
// must change in both places.
ordered_json to_json(const DayEventEntry& e) {
    ordered_json collided = ordered_json::array();
    for (const auto& c : e.collided_events)
        collided.push_back(ordered_json{{"name", text_json(c.name)},
                                        {"type", text_json(c.type)},
                                        {"is_free_contribution", c.is_free_contribution},
                                        {"history", text_json(c.history)},
                                        {"source", c.source}});
    return ordered_json{{"date", e.date},
                        {"primary_name", text_json(e.primary_name)},
                        {"primary_type", text_json(e.primary_type)},
                        {"is_red_letter_day", e.is_red_letter_day},
                        {"primary_source", e.primary_source},
                        {"history", text_json(e.history)},
                        {"collided_events", std::move(collided)}};
}

DayEventEntry day_entry_from_json(const ordered_json& j) {
    if (!j.is_object()) throw std::runtime_error("a calendar day is not an object");
    DayEventEntry e;
    e.date = text_from(j, "date").value_or("");
    e.primary_name = text_from(j, "primary_name");
    e.primary_type = text_from(j, "primary_type");
    e.is_red_letter_day = bool_from(j, "is_red_letter_day");
    e.primary_source = text_from(j, "primary_source").value_or("");
    // Three cases are kept apart: an absent history reads as an empty text, a null one as no
    // value, and a text as itself. The collided events below follow the same rule.
    e.history = j.contains("history") ? text_from(j, "history") : Text(std::string());
    // A missing or null list means that nothing collided on that day.
    if (auto it = j.find("collided_events"); it != j.end() && !it->is_null()) {
        for (const auto& c : *it) {
            if (!c.is_object()) throw std::runtime_error("a collided event is not an object");
            e.collided_events.push_back({text_from(c, "name"), text_from(c, "type"),
                                         bool_from(c, "is_free_contribution"),
                                         c.contains("history") ? text_from(c, "history") : Text(std::string()),
                                         text_from(c, "source").value_or("unknown")});
        }
    }
    return e;
}

ordered_json to_json(const CustomCalendarData& d) {
    return ordered_json{{"language", d.language},
                        {"language_code", d.language_code},
                        {"recurring_events", events_json(d.recurring_events)},
                        {"specific_date_events", events_json(d.specific_date_events)}};
}

CustomCalendarData calendar_from_json(const ordered_json& j) {
    if (!j.is_object()) throw std::runtime_error("a calendar is not an object");
    CustomCalendarData d;
    // The default stands in for a missing and for a null member alike, since text_from gives no
    // value for both.
    d.language = text_from(j, "language").value_or("API-provided");
    d.language_code = text_from(j, "language_code").value_or("");
    // An absent member yields a null JSON value here, which events_from turns into an empty map.
    d.recurring_events = events_from(j.value("recurring_events", ordered_json()));
    d.specific_date_events = events_from(j.value("specific_date_events", ordered_json()));
    return d;
}

}  // namespace detail

// ---- cipher ----------------------------------------------------------------------------------------

std::optional<std::pair<std::string, std::string>> encrypt_data(const std::string& plaintext_bytes,
                                                                const std::string& key) {
    // The nonce comes out of the sealing step and is returned first, the ciphertext second. Both
    // must be stored, as opening needs the same nonce.
    auto sealed = crypto::aes256gcm_seal(plaintext_bytes, key);
    if (!sealed) return std::nullopt;
    return std::pair{std::move(sealed->nonce), std::move(sealed->ciphertext)};
}

std::optional<std::string> decrypt_data(const std::string& nonce, const std::string& ciphertext,
                                        const std::string& key) {
    // GCM checks a tag while opening, so a wrong key or altered bytes give no value instead of
    // garbled text.
    return crypto::aes256gcm_open(nonce, ciphertext, key);
}

// ---- load and save -----------------------------------------------------------------------------------

namespace detail {

// Set when data.dat is there but could not be used; the next save sets it aside first.
std::atomic<bool>& cache_file_damaged() {
    static std::atomic<bool> damaged{false};
    return damaged;
}

void load_cache_file(const Settings& s) {
    // Emptied first, so the early returns below leave empty caches and not those of an earlier
    // load.
    replace_caches({}, {});
    // Cleared before reading, so a missing or empty file does not count as damaged and the next
    // save simply writes over it.
    cache_file_damaged() = false;
    auto read = fileio::read_file(s.cache_path);
    if (read.status == fileio::ReadStatus::missing) return;
    try {
        // Thrown inside the try, so a failed read shares the handler below with malformed content:
        // empty caches, the flag set and the reason logged.
        if (!read.ok()) throw std::runtime_error(read.error);
        if (read.data.empty()) return;
        auto outer = json::parse(read.data);
        if (!outer || !outer->is_object()) throw std::runtime_error("the file is not a JSON object");
        auto nonce_it = outer->find("nonce");
        auto cipher_it = outer->find("ciphertext");
        if (nonce_it == outer->end()) throw std::runtime_error("the member 'nonce' is missing");
        if (cipher_it == outer->end()) throw std::runtime_error("the member 'ciphertext' is missing");
        std::string nonce = base64_or_throw(nonce_it->get<std::string>());
        std::string ciphertext = base64_or_throw(cipher_it->get<std::string>());
        auto plain = decrypt_data(nonce, ciphertext, s.cache_key);
        // An empty result counts as a failure too: a save encrypts an object with two members, so
        // its plain text is never empty.
        if (!plain || plain->empty()) {
            // Set by hand because this path returns without throwing and so does not reach the
            // handler.
            cache_file_damaged() = true;
            logger()->error("Failed to decrypt cache. Starting with empty caches.");
            return;
        }
        auto inner = json::parse(*plain);
        if (!inner || !inner->is_object()) throw std::runtime_error("the decrypted cache is not a JSON object");

        // Both caches are collected in locals and handed over together at the end, so an error
        // halfway leaves nothing half loaded.
        std::vector<std::pair<MergedCacheKey, YearDays>> merged;
        // Kept in a named variable because items() refers to the object it walks, which must live
        // as long as the loop. A missing member reads as an empty object.
        ordered_json merged_part = inner->value("merged_cache", ordered_json::object());
        if (!merged_part.is_object()) throw std::runtime_error("'merged_cache' is not an object");
        for (const auto& [name, value] : merged_part.items()) {
            std::vector<std::string> parts;
            size_t start = 0;
            // Splits the name at each comma: "2025,a,b" gives "2025", "a" and "b". The last piece
            // has no comma after it and ends the loop.
            for (;;) {
                size_t comma = name.find(',', start);
                parts.push_back(name.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            long long year = 0;
            // An unusable name skips just this entry, while a malformed value below fails the
            // whole load. "2025,a" has two parts and is skipped. The range check keeps the cast to
            // int below from changing the year.
            if (parts.size() != 3 || !text::parse_int(parts[0], year) || year < INT32_MIN || year > INT32_MAX)
                continue;
            if (!value.is_array()) throw std::runtime_error("a cached year is not a list");
            DayList list;
            for (const auto& day : value) list.push_back(day_entry_from_json(day));
            // The list is shared and const, so code that holds a year can go on reading it after
            // the caches have been replaced.
            merged.emplace_back(MergedCacheKey{static_cast<int>(year), parts[1], parts[2]},
                                std::make_shared<const DayList>(std::move(list)));
        }

        std::vector<std::pair<std::string, CustomCalendar>> raw;
        ordered_json raw_part = inner->value("custom_raw_cache", ordered_json::object());
        if (!raw_part.is_object()) throw std::runtime_error("'custom_raw_cache' is not an object");
        for (const auto& [name, value] : raw_part.items())
            raw.emplace_back(name, std::make_shared<const CustomCalendarData>(calendar_from_json(value)));

        replace_caches(std::move(merged), std::move(raw));
        logger()->info("Successfully loaded and decrypted global cache from disk.");
    } catch (const std::exception& e) {
        // The exception may come from anywhere above, including the handover itself, so the caches
        // are emptied again.
        replace_caches({}, {});
        // Makes the next save move the file aside before it writes, so content that could not be
        // read is not lost.
        cache_file_damaged() = true;
        logger()->error("Error loading or decrypting cache: {}. Starting with empty caches.", e.what());
    }
}

}  // namespace detail

void load_global_cache_from_disk() {
    guard::call(logger(), {"Error loading or decrypting cache", ". Starting with empty caches."}, [] {
        detail::ensure_loaded();
        auto s = detail::settings();
        // Without a key nothing can be decrypted, so the caches are emptied and the file is not
        // opened. It is not marked as damaged here either.
        if (s->cache_key.empty()) {
            detail::replace_caches({}, {});
            return;
        }
        detail::load_cache_file(*s);
    });
}

namespace {

// A request made before a save has taken its copy of the caches is covered by that save; any
// later one starts another, which takes the caches as they are then.
std::atomic<bool> g_save_requested{false};

// Never deleted, so a save still running at exit does not find its group destroyed.
threads::WorkerGroup& save_writers() {
    static auto* group = new threads::WorkerGroup("holidays", "holiday cache save", std::chrono::seconds(3));
    return *group;
}

}  // namespace

void request_cache_save() {
    // exchange sets the flag and returns its old value in one step, so of several threads asking
    // at once just one starts a save and the others rely on it.
    if (g_save_requested.exchange(true)) return;
    auto save = [] {
        // Cleared before the save copies the caches, not after. A change made during the copying
        // can then ask for another save; cleared afterwards, that request would have been
        // swallowed.
        g_save_requested = false;
        save_global_cache_to_disk();
    };
    // When no worker starts, the save runs on the calling thread. This also clears the flag, which
    // would otherwise stay set and turn away every later request.
    if (!save_writers().start("holiday cache save", save)) save();
}

// Waits for the worker group only; a save that runs directly on a caller's thread is not part of
// it.
bool wait_for_cache_saves(std::chrono::milliseconds bound) { return save_writers().wait_idle(bound); }

void save_global_cache_to_disk() {
    // One save at a time, and each takes its copy of the caches after the previous save wrote
    // its own, so an older picture never lands over a newer one.
    static std::mutex* save_mutex = new std::mutex;
    // Each step that fails throws, which skips the ones after it. Writing comes last, so an error
    // while building or encrypting leaves the file on disk as it was.
    guard::call(logger(), "Unexpected error saving encrypted cache", [&] {
        detail::ensure_loaded();
        auto s = detail::settings();
        if (s->cache_key.empty()) return;  // no usable key: the caches live in memory only
        // Taken before the two snapshots, not just before the write: otherwise a save with older
        // copies could wait here and then overwrite a newer file.
        std::lock_guard lock(*save_mutex);
        auto merged = merged_cache_snapshot();
        auto raw = raw_cache_snapshot();

        std::error_code ec;
        fs::path path = s->cache_path;
        // A folder that already exists is no error, so `ec` is set only when the folder cannot be
        // made.
        fs::create_directories(path.parent_path(), ec);
        if (ec) throw std::runtime_error(ec.message());

        ordered_json merged_part = ordered_json::object();
        for (const auto& [key, list] : merged) {
            ordered_json days = ordered_json::array();
            for (const auto& e : *list) days.push_back(detail::to_json(e));
            // Joins the key as year, comma, second part, comma, third part, which the loader
            // splits again. The second and third parts must hold no comma: a fourth piece would
            // make the loader skip the entry.
            merged_part[std::to_string(std::get<0>(key)) + "," + std::get<1>(key) + "," + std::get<2>(key)] =
                std::move(days);
        }
        ordered_json raw_part = ordered_json::object();
        for (const auto& [key, data] : raw) raw_part[key] = detail::to_json(*data);
        ordered_json plain{{"merged_cache", std::move(merged_part)}, {"custom_raw_cache", std::move(raw_part)}};

        auto sealed = encrypt_data(json::dump(plain, json::Layout::compact()), s->cache_key);
        if (!sealed) throw std::runtime_error("the cache could not be encrypted");
        ordered_json outer{{"nonce", crypto::base64_encode(sealed->first)},
                           {"ciphertext", crypto::base64_encode(sealed->second)}};
        // A damaged file is moved away before anything is written in its place. If that fails, the
        // throw prevents the overwrite and leaves the flag set, so the next save tries again. If
        // the file has gone meanwhile, there is nothing to move.
        if (detail::cache_file_damaged() && fs::exists(path, ec)) {
            auto aside = fileio::set_aside(path);
            if (!aside.ok()) throw std::runtime_error("the unreadable cache file could not be set aside: " + aside.error);
            logger()->warn("The unreadable cache file was set aside as {}.", aside.path.string());
        }
        // Cleared only after the old file is out of the way; from here on the path holds nothing
        // that must be kept.
        detail::cache_file_damaged() = false;
        // Mode 0600 lets only the owning user read and write the file. A failed write is thrown
        // like the other errors, and the caches in memory stay as they are.
        auto written = fileio::write_atomic(path, json::dump(outer, json::Layout::compact()), 0600);
        if (!written.ok()) throw std::runtime_error(written.error);
    });
}

}  // namespace orvane::holidays
