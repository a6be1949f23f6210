// user_events.json: the user's own events, one file, always written whole. What was read or
// written last is kept, event by event as the file writes it, so that a year's days and a
// change cost the events they touch (and one write), not a parse of the whole file.

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/fileio.h"
#include "common/guard.h"
#include "common/text_format.h"
#include "common/json_format.h"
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

// An empty file holds no events: a new store, unless the program saw it holding events (then
// it is a write caught half done, which must not be taken for the user's whole store).
bool blank(const fileio::ReadResult& read) { return read.ok() && text::trim(read.data).empty(); }

// ---- the document as the file writes it ----------------------------------------------------------

// A value as the file writes it at `depth`: the layout's own text, its inner lines moved in.
// (Strings never hold a raw line break, so every break is the layout's.)
std::string text_at(const ordered_json& value, int depth) {
    std::string flat = json::dump(value, file_layout());
    const std::string pad(static_cast<size_t>(4 * depth), ' ');
    std::string out;
    out.reserve(flat.size() + 16);
    for (char c : flat) {
        out += c;
        if (c == '\n') out += pad;
    }
    return out;
}

std::string key_text(const std::string& key) { return json::dump(ordered_json(key), file_layout()); }

struct Entry {
    std::string key;
    std::string text;  // the value, at the depth of a bucket's entry
};
bool key_before(const Entry& e, const std::string& key) { return e.key < key; }

// A top-level member: a map (a bucket) is kept entry by entry, anything else whole.
struct Member {
    std::string key;
    bool is_map = false;
    std::vector<Entry> entries;  // sorted by key, when a map
    std::string text;            // the value at depth 1, when not a map
};

// The document, its keys in the file's order (sorted at every level).
struct Document {
    std::vector<Member> members;

    static Document of(const ordered_json& doc) {
        Document d;
        for (const auto& [key, value] : doc.items()) {
            Member m;
            m.key = key;
            m.is_map = value.is_object();
            if (m.is_map) {
                m.entries.reserve(value.size());
                for (const auto& [entry_key, entry] : value.items()) m.entries.push_back({entry_key, text_at(entry, 2)});
                std::sort(m.entries.begin(), m.entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
            } else {
                m.text = text_at(value, 1);
            }
            d.members.push_back(std::move(m));
        }
        std::sort(d.members.begin(), d.members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
        return d;
    }

    Member* find(const std::string& key) {
        for (Member& m : members)
            if (m.key == key) return &m;
        return nullptr;
    }
    const Member* find(const std::string& key) const { return const_cast<Document*>(this)->find(key); }

    // The file's text: what json::dump writes for the document in the file's layout.
    std::string text() const {
        if (members.empty()) return "{}";
        size_t size = 4;
        for (const Member& m : members) {
            size += m.key.size() + m.text.size() + 16;
            for (const Entry& e : m.entries) size += e.key.size() + e.text.size() + 16;
        }
        std::string out;
        out.reserve(size);
        out += '{';
        for (size_t i = 0; i < members.size(); ++i) {
            const Member& m = members[i];
            out += i ? ",\n    " : "\n    ";
            out += key_text(m.key);
            out += ": ";
            if (!m.is_map) {
                out += m.text;
            } else if (m.entries.empty()) {
                out += "{}";
            } else {
                out += '{';
                for (size_t k = 0; k < m.entries.size(); ++k) {
                    out += k ? ",\n        " : "\n        ";
                    out += key_text(m.entries[k].key);
                    out += ": ";
                    out += m.entries[k].text;
                }
                out += "\n    }";
            }
        }
        out += "\n}";
        return out;
    }
};

ordered_json value_of(const std::string& text) {
    auto parsed = json::parse(text);
    return parsed ? std::move(*parsed) : ordered_json();
}

ordered_json bucket_json(const std::vector<Entry>::const_iterator from, const std::vector<Entry>::const_iterator to) {
    ordered_json bucket = ordered_json::object();
    auto& items = bucket.get_ref<ordered_json::object_t&>();
    for (auto it = from; it != to; ++it) items.emplace_back(it->key, value_of(it->text));
    return bucket;
}

// ---- the file as last seen -------------------------------------------------------------------------

// A small file is read in every time and compared byte for byte, since two writes within one
// tick of the file system's clock leave the same times; a large one is trusted by its stamp
// only once its content was known under a stamp that had settled. Until then (the store's own
// save included: another program may write the file in the same tick) it is read and compared
// by a hash of its text.
constexpr off_t kReadInFullUpTo = 256 * 1024;

struct Seen {
    std::string path;
    fileio::FileStamp identity;
    bool trusted = false;  // the content is known to be the file's under a settled `identity`
    std::string bytes;  // the whole text, for a small file
    size_t hash = 0;    // of the whole text, for a large file
    Loaded how = Loaded::ok;
    std::string failure;  // why it is unreadable
    Document doc;
};

std::optional<Seen>& seen() {
    static auto* kept = new std::optional<Seen>;
    return *kept;
}

// The file the program last read or wrote holding events, kept apart from `seen`, which a
// failure forgets.
std::string& held_events_at() {
    static auto* path = new std::string;
    return *path;
}

bool holds_events(const Document& doc) {
    return std::any_of(doc.members.begin(), doc.members.end(),
                       [](const Member& m) { return m.is_map && !m.entries.empty(); });
}

void note_events_held(const std::string& path, const Document& doc) {
    if (holds_events(doc)) held_events_at() = path;
    else if (held_events_at() == path) held_events_at().clear();
}

bool is_large(const std::string& text) { return text.size() > static_cast<size_t>(kReadInFullUpTo); }

void keep_text(Seen& seen, const std::string& text) {
    seen.bytes = is_large(text) ? std::string() : text;
    seen.hash = is_large(text) ? std::hash<std::string_view>{}(text) : 0;
}

bool holds_text(const Seen& seen, const std::string& text) {
    return is_large(text) ? seen.bytes.empty() && seen.hash == std::hash<std::string_view>{}(text)
                          : seen.bytes == text;
}

// The document as the file holds it now, read again only when the file changed. `how` tells
// how it read; an unreadable file is logged at every read, as a fresh parse would.
const Document& current(Loaded* how = nullptr) {
    static const Document empty;
    auto& kept = seen();
    const auto path = detail::settings()->events_path;
    auto set = [&](Loaded h) -> const Document& {
        if (how) *how = h;
        if (h == Loaded::unreadable) logger()->error("Error loading user events file: {}", kept ? kept->failure : "");
        return kept && h != Loaded::missing ? kept->doc : empty;
    };

    if (kept && kept->path != path) kept.reset();
    const auto before = fileio::stamp_of(path);
    if (kept && before && kept->identity == *before && before->size > kReadInFullUpTo && kept->trusted)
        return set(kept->how);

    auto read = fileio::read_file(path);
    const bool emptied = blank(read) && held_events_at() == path;
    if (read.status == fileio::ReadStatus::missing || (blank(read) && !emptied)) {
        kept.reset();
        if (read.status == fileio::ReadStatus::missing && held_events_at() == path) held_events_at().clear();
        return set(Loaded::missing);
    }
    if (!read.ok()) {
        kept.reset();
        logger()->error("Error loading user events file: {}", read.error);
        if (how) *how = Loaded::unreadable;
        return empty;
    }
    if (kept && before && kept->identity == *before && holds_text(*kept, read.data)) {
        kept->trusted = before->settled();
        return set(kept->how);
    }

    Seen fresh;
    fresh.path = path;
    fresh.identity = before.value_or(fileio::FileStamp{});
    fresh.trusted = before && before->settled();
    keep_text(fresh, read.data);
    std::optional<ordered_json> parsed;
    if (!emptied) parsed = json::parse(read.data);
    if (parsed && parsed->is_object()) {
        fresh.doc = Document::of(*parsed);
        note_events_held(path, fresh.doc);
    } else {
        fresh.how = Loaded::unreadable;
        fresh.failure = emptied  ? "the file is empty, though it held events when it was last read"
                        : parsed ? "the file does not hold a map of events"
                                 : "the file is not valid JSON";
    }
    kept = std::move(fresh);
    return set(kept->how);
}

// The kept document, to be changed and then saved: the file's, read again when it changed.
// An unreadable file gives an empty one, which is never written (write_over).
Document& for_change(Loaded& how) {
    current(&how);
    auto& kept = seen();
    if (!kept) kept.emplace().path = detail::settings()->events_path;
    if (how == Loaded::unreadable) kept->doc = {};
    return kept->doc;
}

// Writes `text` over the file. A file that is there but cannot be read, or is not the store's
// shape, may be a sync client's write half done and still holds the user's events: it is kept
// as it is, and the next save tries again.
bool write_over(Loaded how, const std::string& text) {
    const auto path = detail::settings()->events_path;
    if (how == Loaded::unreadable) {
        logger()->error("Error saving user events file: the file cannot be read now and is left as it is");
        return false;
    }
    auto written = fileio::write_atomic(path, text, 0600);
    if (!written.ok()) {
        logger()->error("Error saving user events file: {}", written.error);
        return false;
    }
    return true;
}

// Writes the kept document over the file and keeps it as the file's content; after a failure
// nothing is kept, so the next read goes to the file again.
bool save_kept(Loaded how) {
    auto& kept = seen();
    std::string text = kept->doc.text();
    if (!write_over(how, text)) {
        kept.reset();
        return false;
    }
    note_events_held(kept->path, kept->doc);
    auto after = fileio::stamp_of(detail::settings()->events_path);
    if (!after) {
        kept.reset();
        return true;
    }
    kept->identity = *after;
    kept->trusted = false;
    kept->how = Loaded::ok;
    kept->failure.clear();
    keep_text(*kept, text);
    return true;
}

// The entry of a bucket, when the document holds the bucket as a map and the key in it.
std::vector<Entry>::iterator find_entry(Member& bucket, const std::string& key) {
    auto it = std::lower_bound(bucket.entries.begin(), bucket.entries.end(), key, key_before);
    return it != bucket.entries.end() && it->key == key ? it : bucket.entries.end();
}

bool remove_event(Document& doc, const std::string& date_key, bool is_recurring) {
    Member* bucket = doc.find(bucket_name(is_recurring));
    if (!bucket || !bucket->is_map) return false;
    auto it = find_entry(*bucket, date_key);
    if (it == bucket->entries.end()) return false;
    bucket->entries.erase(it);
    return true;
}

// Whether the event's bucket can take it: absent, null or a map; anything else is left alone.
bool can_put(const Document& doc, bool is_recurring) {
    const Member* bucket = doc.find(bucket_name(is_recurring));
    if (!bucket || bucket->is_map || bucket->text == "null") return true;
    logger()->error("Error saving user events file: the \"{}\" part of the file is not a map", bucket_name(is_recurring));
    return false;
}

// Puts the event into its bucket (made a map when absent or null); can_put said it may.
void put_event(Document& doc, const std::string& date_key, bool is_recurring, const ordered_json& record) {
    const std::string name = bucket_name(is_recurring);
    Member* bucket = doc.find(name);
    if (!bucket) {
        auto at = std::lower_bound(doc.members.begin(), doc.members.end(), name,
                                   [](const Member& m, const std::string& k) { return m.key < k; });
        bucket = &*doc.members.insert(at, Member{name, true, {}, {}});
    }
    if (!bucket->is_map) *bucket = Member{name, true, {}, {}};
    auto it = std::lower_bound(bucket->entries.begin(), bucket->entries.end(), date_key, key_before);
    std::string text = text_at(record, 2);
    if (it != bucket->entries.end() && it->key == date_key)
        it->text = std::move(text);
    else
        bucket->entries.insert(it, Entry{date_key, std::move(text)});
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

// The same for a change of the kept document: one that fails half way leaves nothing kept,
// so the next read goes to the file again.
template <class Fn>
bool guarded_change(Fn fn) {
    return guarded("Error saving user events file", [&] {
        struct Forget {
            bool done = false;
            ~Forget() {
                if (!done) seen().reset();
            }
        } forget;
        const bool ok = fn();
        forget.done = true;
        return ok;
    });
}

// The event a bucket holds under a key, as the file holds it; null when none.
ordered_json event_at(Document& doc, const std::string& date_key, bool is_recurring) {
    Member* bucket = doc.find(bucket_name(is_recurring));
    if (!bucket || !bucket->is_map) return nullptr;
    auto it = find_entry(*bucket, date_key);
    return it == bucket->entries.end() ? ordered_json() : value_of(it->text);
}

// The same event: every field as it was (the order of the fields is layout).
bool same_event(const ordered_json& a, const ordered_json& b) {
    if (!a.is_object() || !b.is_object()) return a == b;
    std::vector<std::string> keys;
    for (const auto* record : {&a, &b})
        for (const auto& [key, value] : record->items())
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return store::same_fields(a, b, keys);
}

std::string name_of(const ordered_json& event) { return json::string_or(event, "name", ""); }

const std::vector<std::string>& event_fields() {
    static const std::vector<std::string> fields{"name", "type", "history", "is_red_day"};
    return fields;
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

namespace {

ordered_json document_json(const Document& doc) {
    ordered_json out = ordered_json::object();
    for (const Member& m : doc.members)
        out[m.key] = m.is_map ? bucket_json(m.entries.begin(), m.entries.end()) : value_of(m.text);
    return out;
}

}  // namespace

ordered_json load_user_events() {
    auto r = guarded("Error loading user events file", [] { return document_json(current()); });
    if (r.is_null()) return ordered_json::object();
    return r;
}

std::optional<ordered_json> read_user_events() {
    return guarded("Error loading user events file", [] {
        Loaded how = Loaded::ok;
        const Document& doc = current(&how);
        return how == Loaded::unreadable ? std::optional<ordered_json>() : document_json(doc);
    });
}

EventsFileState user_events_file_state() {
    return guarded("Error loading user events file", [] {
        Loaded how = Loaded::ok;
        current(&how);
        if (how != Loaded::unreadable) return EventsFileState::reads;
        const auto stamp = fileio::stamp_of(detail::settings()->events_path);
        return stamp && !stamp->settled() ? EventsFileState::being_written : EventsFileState::damaged;
    });
}

namespace detail {

ordered_json user_events_of_year(const std::string& year_text) {
    auto r = guarded("Error loading user events file", [&] {
        const Document& doc = current();
        ordered_json out = ordered_json::object();
        if (const Member* recurring = doc.find("recurring"); recurring && recurring->is_map)
            out["recurring"] = bucket_json(recurring->entries.begin(), recurring->entries.end());
        if (const Member* specific = doc.find("specific"); specific && specific->is_map) {
            // Keys that begin with the year's digits sort together, from the year's text on.
            auto from = std::lower_bound(specific->entries.begin(), specific->entries.end(), year_text, key_before);
            auto to = from;
            while (to != specific->entries.end() && to->key.compare(0, year_text.size(), year_text) == 0) ++to;
            out["specific"] = bucket_json(from, to);
        }
        return out;
    });
    if (r.is_null()) return ordered_json::object();
    return r;
}

}  // namespace detail

bool save_user_events(const ordered_json& data) {
    return guarded_change([&] {
        Loaded how = Loaded::ok;
        for_change(how);
        // Only a map is kept entry by entry; anything else is written as it is.
        if (!data.is_object()) {
            seen().reset();
            return write_over(how, json::dump(data, file_layout()));
        }
        seen()->doc = Document::of(data);
        return save_kept(how);
    });
}

bool delete_personal_event(const std::string& date_key, bool is_recurring) {
    return guarded_change([&] {
        Loaded how = Loaded::ok;
        Document& doc = for_change(how);
        if (!remove_event(doc, date_key, is_recurring)) return false;
        return save_kept(how);
    });
}

bool update_personal_event(const std::string& old_date_key, bool old_is_recurring, const PersonalEvent& new_event_data,
                           const std::string& new_date_key, bool new_is_recurring) {
    // One write: the old event goes and the new one comes in the same replacement of the
    // file, so a failed write never loses the event being edited.
    return guarded_change([&] {
        Loaded how = Loaded::ok;
        Document& doc = for_change(how);
        if (!can_put(doc, new_is_recurring)) return false;
        if (!remove_event(doc, old_date_key, old_is_recurring))
            logger()->warn("Could not find old event with key {} to delete during update. Proceeding to save new data.",
                           old_date_key);
        put_event(doc, new_date_key, new_is_recurring, new_event_data.to_json());
        return save_kept(how);
    });
}

bool add_personal_event(const std::string& date_key, bool is_recurring, const PersonalEvent& event) {
    return guarded_change([&] {
        Loaded how = Loaded::ok;
        Document& doc = for_change(how);
        if (!can_put(doc, is_recurring)) return false;
        put_event(doc, date_key, is_recurring, event.to_json());
        return save_kept(how);
    });
}

store::ActResult delete_seen_event(const SeenEvent& seen) {
    store::ActResult result = store::ActResult::of(store::Outcome::failed);
    guarded_change([&] {
        Loaded how = Loaded::ok;
        Document& doc = for_change(how);
        if (how == Loaded::unreadable) {
            result = store::ActResult::of(store::Outcome::unreadable);
            return true;
        }
        const ordered_json now = event_at(doc, seen.date_key, seen.is_recurring);
        if (now.is_null()) {
            result = store::ActResult::of(store::Outcome::gone, name_of(seen.record));
            return true;
        }
        if (!same_event(seen.record, now)) {
            result = store::ActResult::of(store::Outcome::changed, name_of(now));
            return true;
        }
        remove_event(doc, seen.date_key, seen.is_recurring);
        result = store::ActResult::of(save_kept(how) ? store::Outcome::done : store::Outcome::failed);
        return true;
    });
    return result;
}

EventSaveResult save_seen_event(const EventSave& save) {
    EventSaveResult result;
    auto refuse = [&](store::Outcome outcome, EventSaveResult::Refused why, ordered_json held) {
        result.act = store::ActResult::of(outcome, name_of(held));
        result.refused = why;
        result.held = std::move(held);
        return true;
    };
    guarded_change([&] {
        Loaded how = Loaded::ok;
        Document& doc = for_change(how);
        if (how == Loaded::unreadable) return refuse(store::Outcome::unreadable, EventSaveResult::Refused::none, nullptr);
        const auto& opened = save.opened;
        const bool editing = opened && !save.save_again;
        ordered_json record = save.edited.to_json();
        if (editing) {
            ordered_json now = event_at(doc, opened->date_key, opened->is_recurring);
            if (now.is_null()) return refuse(store::Outcome::gone, EventSaveResult::Refused::none, opened->record);
            const ordered_json& seen = save.seen.is_object() ? save.seen : opened->record;
            // The date holds an event of another name, and not the user's new one: not theirs.
            if (name_of(now) != name_of(seen) && name_of(now) != save.edited.name)
                return refuse(store::Outcome::changed, EventSaveResult::Refused::other_event, std::move(now));
            auto merged = store::merge_fields(seen, opened->record, record, now, event_fields());
            if (!merged.conflicts.empty() && !save.keep_saved) {
                refuse(store::Outcome::changed, EventSaveResult::Refused::both_changed, std::move(now));
                result.act.conflicts = std::move(merged.conflicts);
                return true;
            }
            record = std::move(merged.record);
        }
        const bool in_place = editing && opened->date_key == save.date_key && opened->is_recurring == save.is_recurring;
        if (!in_place) {
            ordered_json there = event_at(doc, save.date_key, save.is_recurring);
            if (!there.is_null() && !same_event(there, save.replacing))
                return refuse(store::Outcome::changed, EventSaveResult::Refused::occupied, std::move(there));
        }
        if (!can_put(doc, save.is_recurring)) {
            result.act = store::ActResult::of(store::Outcome::failed);
            return true;
        }
        if (editing && !in_place) remove_event(doc, opened->date_key, opened->is_recurring);
        put_event(doc, save.date_key, save.is_recurring, record);
        result.act = store::ActResult::of(save_kept(how) ? store::Outcome::done : store::Outcome::failed);
        result.held = std::move(record);
        return true;
    });
    return result;
}

}  // namespace orvane::holidays
