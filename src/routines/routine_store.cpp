#include "routines/routine_store.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <unistd.h>
#include <system_error>

#include "common/fileio.h"
#include "common/json_format.h"
#include "common/text_format.h"
#include "config/config.h"
#include "data/task_text.h"
#include "routines/routines_internal.h"

namespace fs = std::filesystem;

namespace orvane::routines {
namespace {

using detail::for_log;
using detail::logger;

const char* const FILE_KEY = "original_filename";

// One writer of the routines folder at a time: saves, deletes and in-place rewrites.
std::mutex& folder_mutex() {
    static std::mutex m;
    return m;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A routine file as the loader accepts it: UTF-8 text that is one JSON object.
struct ReadRoutine {
    fileio::ReadStatus status = fileio::ReadStatus::missing;
    RoutineRecord record;
    std::string error;
};

ReadRoutine read_routine(const fs::path& path) {
    ReadRoutine out;
    fileio::ReadResult r = fileio::read_file(path);
    out.status = r.status;
    if (r.status == fileio::ReadStatus::missing) return out;
    out.status = fileio::ReadStatus::unreadable;
    if (!r.ok()) {
        out.error = r.error;
    } else if (r.data.rfind("\xEF\xBB\xBF", 0) == 0) {
        out.error = "the file begins with a byte-order mark";
    } else if (!text::is_valid_utf8(r.data)) {
        out.error = "the file is not valid UTF-8 text";
    } else if (auto parsed = json::parse(r.data); !parsed) {
        out.error = "the file is not valid JSON";
    } else if (!parsed->is_object()) {
        out.error = "the file does not hold a JSON object";
    } else {
        out.status = fileio::ReadStatus::ok;
        out.record = std::move(*parsed);
    }
    return out;
}

std::string name_for_file(const RoutineRecord& record) {
    auto it = record.find("name");
    if (it == record.end()) return "unnamed";
    return it->is_string() ? it->get<std::string>() : std::string("unnamed");
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Makes room for a routine at `path`: true when it may be written there. A file that holds
// another routine is kept (the save is refused); one that cannot be read is set aside first.
bool room_for(const fs::path& path, const std::string& name, const std::optional<fs::path>& own_file) {
    ReadRoutine existing = read_routine(path);
    switch (existing.status) {
        case fileio::ReadStatus::missing:
            return true;
        case fileio::ReadStatus::unreadable: {
            auto moved = fileio::set_aside(path);
            if (!moved.ok()) {
                logger()->error("Unreadable routine file {} could not be set aside; the routine '{}' was not saved.",
                                for_log(path.string()), for_log(name));
                return false;
            }
            logger()->warn("Unreadable routine file {} was set aside as {}.", for_log(path.string()),
                           for_log(moved.path.string()));
            detail::feedback_handle().speak(text::format_braces(
                config::get_translation_func()(
                    "The routine file {file_name} could not be read. It was kept as {kept_name}."),
                {{"file_name", path.filename().string()}, {"kept_name", moved.path.filename().string()}}));
            return true;
        }
        case fileio::ReadStatus::ok:
            break;
    }
    if (own_file && same_file(*own_file, path)) return true;
    const std::string other_name = json::string_or(existing.record, "name", "");
    logger()->error("Routine '{}' was not saved: its file {} holds the routine '{}'.", for_log(name),
                    for_log(path.string()), for_log(other_name));
    return false;
}

// A save writes ".<file name>.tmp" and up to nine digits first: that name must fit too.
bool too_long_to_store(const std::string& filename) {
    constexpr std::size_t temporary_extra = 14;
    return filename.size() + temporary_extra > NAME_MAX;
}

bool save_failed(const fs::path& path, const std::string& error) {
    logger()->error("Error saving routine to {}: {}", for_log(path.string()), error);
    detail::feedback_handle().speak(config::_("Error saving routine file."));
    return false;
}

}  // namespace

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { detail::feedback_handle().set(std::move(feedback)); }

std::optional<fs::path> get_routines_dir() {
    fs::path dir = fs::path(config::REMINDERS_DATA_PATH.get()).parent_path() / "routines";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        logger()->error("Could not create routines directory {}: {}", for_log(dir.string()), ec.message());
        return std::nullopt;
    }
    return dir;
}

std::string sanitize_filename(const std::string& name) {
    if (name.empty()) return "unnamed_routine";
    std::u32string kept;
    for (char32_t c : reminders::decode_utf8(name))
        if (reminders::is_word_char(c) || reminders::is_space_char(c) || c == U'-') kept += c;
    std::u32string stem = reminders::decode_utf8(detail::strip(reminders::encode_utf8(kept)));
    for (char32_t& c : stem)
        if (c == U' ') c = U'_';
    return detail::lower(reminders::encode_utf8(stem));
}

std::string routine_filename(const std::string& name) {
    std::string stem = sanitize_filename(name);
    // A bare ".json" would be a hidden file that names no routine.
    return stem.empty() ? UNNAMED_ROUTINE_FILENAME : stem + ROUTINE_FILE_EXT;
}

bool is_enabled(const RoutineRecord& record) {
    if (!record.is_object()) return false;
    auto it = record.find("enabled");
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::string routine_filename_of(const RoutineRecord& record) { return routine_filename(name_for_file(record)); }

bool is_routine_filename(const std::string& name) {
    return text::is_plain_name(name) && ends_with(name, ROUTINE_FILE_EXT);
}

std::string routine_file_text(const RoutineRecord& record) {
    json::Layout layout = json::Layout::indented(4);
    layout.newline = "\r\n";
    return json::dump(record, layout);
}

namespace {

// Every routine file of the folder, in listing order: fn(folder descriptor, file name, path,
// listed type).
template <class Fn>
void for_each_routine_file(const fs::path& dir, Fn&& fn) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        logger()->error("Could not list routines directory {}: {}", for_log(dir.string()), std::strerror(errno));
        return;
    }
    while (dirent* entry = ::readdir(d)) {
        std::string filename = entry->d_name;
        if (ends_with(filename, ROUTINE_FILE_EXT)) fn(::dirfd(d), filename, dir / filename, entry->d_type);
    }
    ::closedir(d);
}

// One listed file as a loaded record with its "original_filename"; unreadable (logged) when it
// cannot be used, and missing, without a log line, when it went away after the listing
// (renamed by a save).
ReadRoutine load_one(const std::string& filename, const fs::path& path) {
    ReadRoutine r = read_routine(path);
    if (r.status == fileio::ReadStatus::unreadable)
        logger()->error("Error loading routine from {}: {}", for_log(path.string()), r.error);
    else if (r.status == fileio::ReadStatus::ok)
        r.record["original_filename"] = filename;
    return r;
}

// Logged once per read of a changed file: a hand-written "true" or 1 looks on but is not.
void note_odd_enabled(const std::string& filename, const RoutineRecord& record) {
    auto it = record.find("enabled");
    if (it == record.end() || it->is_boolean()) return;
    logger()->warn("Routine file {}: \"enabled\" holds {}, not true or false; the routine stays disabled.",
                   for_log(filename), for_log(it->dump()));
}

// Said once when a file turns damaged: a routine the user relies on must not stop unheard.
void say_damaged(const std::string& filename) {
    detail::feedback_handle().speak_notice(text::format_braces(
        config::_("The routine file {file_name} could not be read. It is kept, but its routine does not run."),
        {{"file_name", filename}}));
}

}  // namespace

RoutineListing list_routines() {
    RoutineListing listing;
    auto dir = get_routines_dir();
    if (!dir) return listing;
    for_each_routine_file(*dir, [&](int, const std::string& filename, const fs::path& path, unsigned char) {
        ReadRoutine r = load_one(filename, path);
        if (r.status == fileio::ReadStatus::ok) listing.routines.push_back(std::move(r.record));
        else if (r.status == fileio::ReadStatus::unreadable) listing.damaged.push_back({filename, std::move(r.error)});
    });
    return listing;
}

std::vector<RoutineRecord> load_routines() { return list_routines().routines; }

// Even a watched folder is swept now and then: a change the watch cannot see (a network
// folder changed from another computer) is then found within this time.
RoutineFolderReader::RoutineFolderReader() : folder_(std::chrono::seconds(60)) {
    if (!folder_.watch().available())
        logger()->warn("The routines folder cannot be watched ({}); it is read again every few seconds.",
                       folder_.watch().error());
}

RoutineFolderReader::~RoutineFolderReader() = default;

std::vector<std::shared_ptr<const RoutineRecord>> RoutineFolderReader::load() {
    auto dir = get_routines_dir();
    if (!dir) {
        seen_.clear();
        last_.clear();
        dir_.clear();
        folder_.forget();
        return {};
    }
    if (dir_ != *dir) folder_.forget();
    dir_ = *dir;
    if (!folder_.due(*dir)) return last_;
    last_ = sweep(*dir);
    folder_.listed(*dir);
    return last_;
}

bool RoutineFolderReader::holds(const std::string& filename, const RoutineRecord* record) {
    auto it = seen_.find(filename);
    if (dir_.empty() || it == seen_.end() || !record || it->second.record.get() != record || !it->second.stamp)
        return false;
    return folder_.current(dir_, filename, *it->second.stamp);
}

std::vector<std::shared_ptr<const RoutineRecord>> RoutineFolderReader::sweep(const fs::path& dir) {
    std::vector<std::shared_ptr<const RoutineRecord>> routines;
    std::map<std::string, Seen> now_seen;
    for_each_routine_file(dir, [&](int dir_fd, const std::string& filename, const fs::path& path,
                                   unsigned char type) {
        // Stamped before the read.
        const auto stamp = fileio::stamp_of(dir_fd, filename.c_str());
        const bool unseen = stamp && fileio::changes_unseen(dir_fd, filename.c_str(), type, *stamp);
        Seen current;
        if (stamp) current.stamp = folder_.keep(dir, *stamp, unseen);
        auto before = seen_.find(filename);
        if (stamp && before != seen_.end() && before->second.stamp &&
            folder_.unchanged(filename, *before->second.stamp, *stamp)) {
            current.stamp = before->second.stamp;
            current.record = std::move(before->second.record);
            current.damaged = before->second.damaged;
        } else if (ReadRoutine r = load_one(filename, path); r.status == fileio::ReadStatus::ok) {
            note_odd_enabled(filename, r.record);
            current.record = std::make_shared<const RoutineRecord>(std::move(r.record));
        } else if (r.status == fileio::ReadStatus::unreadable) {
            current.damaged = true;
            if (before == seen_.end() || !before->second.damaged) say_damaged(filename);
        }
        if (current.stamp && unseen) folder_.follow(filename, *current.stamp);
        if (current.record) routines.push_back(current.record);
        now_seen.emplace(filename, std::move(current));
    });
    seen_ = std::move(now_seen);
    return routines;
}

std::optional<RefusedName> refused_name(const std::string& name, const std::optional<std::string>& own_filename) {
    const std::string filename = routine_filename(name);
    if (too_long_to_store(filename)) return RefusedName{RefusedName::Why::too_long, {}};
    auto dir = get_routines_dir();
    if (!dir) return std::nullopt;  // the save says it
    const fs::path path = *dir / filename;
    std::lock_guard lock(folder_mutex());
    ReadRoutine existing = read_routine(path);
    if (existing.status != fileio::ReadStatus::ok) return std::nullopt;
    if (own_filename && is_routine_filename(*own_filename)) {
        if (same_file(*dir / *own_filename, path)) return std::nullopt;
        // The routine itself, renamed to this name elsewhere: the save goes onto it.
        if (json::string_or(existing.record, FILE_KEY, "") == *own_filename) return std::nullopt;
        // Kept under another file's name (a sync's, or its own beside another routine): saved there.
        ReadRoutine own = read_routine(*dir / *own_filename);
        if (own.status == fileio::ReadStatus::ok && json::string_or(own.record, "name", "") == name) return std::nullopt;
    }
    return RefusedName{RefusedName::Why::taken, json::string_or(existing.record, "name", "")};
}

namespace {

// save_routine with the folder's lock held.
bool save_locked(const fs::path& dir, const RoutineRecord& routine_data, const std::optional<std::string>& original_filename) {
    const std::string name = name_for_file(routine_data);
    const fs::path path = dir / routine_filename_of(routine_data);
    if (!routine_data.is_object()) return save_failed(path, "the routine is not a JSON object");
    // Refused whatever digits its temporary name would draw.
    if (too_long_to_store(path.filename().string())) return save_failed(path, "the file name is too long");

    std::optional<fs::path> old_path;
    if (original_filename && !original_filename->empty()) {
        if (!is_routine_filename(*original_filename))
            return save_failed(path, "the previous file name '" + for_log(*original_filename) +
                                         "' is not a routine file of the routines folder");
        old_path = dir / *original_filename;
    }

    if (!room_for(path, name, old_path)) {
        detail::feedback_handle().speak(config::_("Error saving routine file."));
        return false;
    }
    if (auto written = fileio::write_atomic(path, routine_file_text(routine_data)); !written.ok())
        return save_failed(path, written.error);

    if (old_path && old_path->filename() != path.filename() && !same_file(*old_path, path)) {
        if (auto removed = fileio::remove_file(*old_path); !removed.ok()) return save_failed(path, removed.error);
    }
    return true;
}

}  // namespace

bool save_routine(const RoutineRecord& routine_data, const std::optional<std::string>& original_filename) {
    auto dir = get_routines_dir();
    if (!dir) {
        detail::feedback_handle().speak(config::_("Error: Could not access routines directory."));
        return false;
    }
    std::lock_guard lock(folder_mutex());
    return save_locked(*dir, routine_data, original_filename);
}

bool delete_routine(const std::string& filename) {
    auto dir = get_routines_dir();
    if (!dir) return false;
    if (!is_routine_filename(filename)) {
        logger()->error("Refused to delete '{}': not a routine file of the routines folder.", for_log(filename));
        return false;
    }
    const fs::path path = *dir / filename;
    std::lock_guard lock(folder_mutex());
    auto removed = fileio::remove_file(path);
    if (!removed.ok()) logger()->error("Error deleting routine file {}: {}", for_log(path.string()), removed.error);
    return removed.removed;
}

RoutineRecord make_duplicate(const RoutineRecord& source) {
    RoutineRecord copy = source.is_object() ? source : RoutineRecord::object();
    copy.erase("original_filename");
    auto name_it = source.find("name");
    const std::string base =
        (name_it != source.end() && name_it->is_string() ? name_it->get<std::string>() : std::string("Unnamed")) +
        " (Copy";
    std::string name = base + ")";
    if (auto dir = get_routines_dir()) {
        std::error_code ec;
        for (int n = 2; n < 10000 && fs::exists(fs::symlink_status(*dir / routine_filename(name), ec)); ++n)
            name = base + " " + std::to_string(n) + ")";
    }
    copy["name"] = name;
    copy["enabled"] = false;
    return copy;
}

UpdateResult update_routine_file(const std::string& filename, const std::function<void(RoutineRecord&)>& change,
                                 std::string* error) {
    auto fail = [&](UpdateResult result, const std::string& why) {
        if (error) *error = why;
        return result;
    };
    if (!is_routine_filename(filename)) return fail(UpdateResult::failed, "not a routine file of the routines folder");
    auto dir = get_routines_dir();
    if (!dir) return fail(UpdateResult::failed, "the routines folder cannot be reached");
    const fs::path path = *dir / filename;
    std::lock_guard lock(folder_mutex());
    ReadRoutine r = read_routine(path);
    if (r.status == fileio::ReadStatus::missing) return fail(UpdateResult::missing, "no such file");
    if (r.status == fileio::ReadStatus::unreadable) return fail(UpdateResult::unreadable, r.error);
    change(r.record);
    if (auto written = fileio::write_atomic(path, routine_file_text(r.record)); !written.ok())
        return fail(UpdateResult::failed, written.error);
    return UpdateResult::written;
}

// ---- acts on a routine as the user saw it ---------------------------------------------------

namespace {

// Every field of the records but their file's name, which the loader sets, in first appearance.
std::vector<std::string> fields_of(std::initializer_list<const RoutineRecord*> records,
                                   std::initializer_list<const char*> except = {}) {
    std::vector<std::string> keys;
    for (const RoutineRecord* record : records) {
        if (!record->is_object()) continue;
        for (const auto& [key, value] : record->items()) {
            if (key == FILE_KEY || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            bool left_out = false;
            for (const char* e : except) left_out = left_out || key == e;
            if (!left_out) keys.push_back(key);
        }
    }
    return keys;
}

std::string stored_name(const RoutineRecord& record) { return json::string_or(record, "name", ""); }
std::string file_of(const RoutineRecord& seen) { return json::string_or(seen, FILE_KEY, ""); }

store::ActResult refused(store::Outcome outcome, const std::string& act, const std::string& filename,
                         const std::string& seen_name, std::string now = {}, std::string error = {}) {
    store::ActResult result = store::ActResult::of(outcome, std::move(now));
    result.error = std::move(error);
    switch (outcome) {
        case store::Outcome::gone:
            logger()->warn("Routine '{}' was not {}: no file holds it any more (it was listed from {}).",
                           for_log(seen_name), act, for_log(filename));
            break;
        case store::Outcome::changed:
            logger()->warn("Routine '{}' was not {}: it was changed elsewhere in {} and is now '{}'.",
                           for_log(seen_name), act, for_log(filename), for_log(result.now));
            break;
        case store::Outcome::other:
            logger()->warn("Routine '{}' was not {}: its file {} now holds another routine, '{}'.",
                           for_log(seen_name), act, for_log(filename), for_log(result.now));
            break;
        case store::Outcome::unreadable:
            logger()->warn("Routine '{}' was not {}: its file {} cannot be read now ({}); it is kept as it is.",
                           for_log(seen_name), act, for_log(filename), result.error);
            break;
        default:
            logger()->error("Routine '{}' was not {}: {}", for_log(seen_name), act, for_log(result.error));
            break;
    }
    return result;
}

// Whether `held`, read from `file`, is the routine `seen`. In the file it was listed from: the
// routine of its name (the program never renames a routine inside its file). In another file:
// one saved from that file (renamed by a second copy, or moved after that by a sync), or one of
// its name holding what the user saw (a file renamed outside). Without a name, the file alone.
bool is_seen_routine(const RoutineRecord& seen, const std::string& file, const RoutineRecord& held) {
    if (!seen.contains("name")) return file == file_of(seen);
    const bool same_name = stored_name(held) == stored_name(seen);
    if (file == file_of(seen)) return same_name;
    // Saved from the file listed: the routine renamed there, unless it holds other content under
    // another name, which is an older rename of a routine made anew at that file since.
    const bool same_content = store::same_fields(seen, held, fields_of({&seen}, {"name", "enabled"}));
    if (json::string_or(held, FILE_KEY, "") == file_of(seen)) return same_name || same_content;
    return same_name && same_content;
}

// Where the routine a user saw is now, read with the folder's lock held by the caller.
struct Located {
    store::Outcome outcome = store::Outcome::failed;  // done: in the file it was listed from; moved
    std::optional<fs::path> dir;
    std::string file;    // the file that holds it (done, moved), else the one it was listed from
    RoutineRecord now;   // what `file` holds (done, moved, other)
    std::string error;
};

Located locate_locked(const RoutineRecord& seen) {
    Located at;
    at.file = file_of(seen);
    if (!is_routine_filename(at.file)) {
        at.error = "'" + for_log(at.file) + "' is not a routine file of the routines folder";
        return at;
    }
    at.dir = get_routines_dir();
    if (!at.dir) {
        at.error = "the routines folder cannot be reached";
        return at;
    }
    ReadRoutine own = read_routine(*at.dir / at.file);
    if (own.status == fileio::ReadStatus::unreadable) {
        at.outcome = store::Outcome::unreadable;
        at.error = own.error;
        return at;
    }
    if (own.status == fileio::ReadStatus::ok && is_seen_routine(seen, at.file, own.record)) {
        at.outcome = store::Outcome::done;
        at.now = std::move(own.record);
        return at;
    }
    std::vector<std::string> files;
    if (seen.contains("name"))
        for_each_routine_file(*at.dir, [&](int, const std::string& filename, const fs::path&, unsigned char) {
            if (filename != at.file && is_routine_filename(filename)) files.push_back(filename);
        });
    std::sort(files.begin(), files.end());
    // A file saved from the one listed is the surest; then one of the name that holds what was seen.
    std::optional<std::pair<std::string, RoutineRecord>> found;
    for (const std::string& filename : files) {
        ReadRoutine r = read_routine(*at.dir / filename);
        if (r.status != fileio::ReadStatus::ok || !is_seen_routine(seen, filename, r.record)) continue;
        const bool saved_from = json::string_or(r.record, FILE_KEY, "") == at.file;
        if (!found || saved_from) found.emplace(filename, std::move(r.record));
        if (saved_from) break;
    }
    if (found) {
        logger()->info("Routine '{}' of {} is now '{}' in {}.", for_log(stored_name(seen)), for_log(at.file),
                       for_log(stored_name(found->second)), for_log(found->first));
        at.outcome = store::Outcome::moved;
        at.file = found->first;
        at.now = std::move(found->second);
        return at;
    }
    if (own.status == fileio::ReadStatus::ok) {
        at.outcome = store::Outcome::other;
        at.now = std::move(own.record);
        return at;
    }
    at.outcome = store::Outcome::gone;
    return at;
}

// The refusal of an act on a routine that is neither in its file nor found elsewhere.
std::optional<store::ActResult> refusal_of(const Located& at, const RoutineRecord& seen, const std::string& act) {
    switch (at.outcome) {
        case store::Outcome::done:
        case store::Outcome::moved:
            return std::nullopt;
        case store::Outcome::other:
            return refused(store::Outcome::other, act, at.file, stored_name(seen), stored_name(at.now));
        case store::Outcome::gone:
        case store::Outcome::unreadable:
            return refused(at.outcome, act, at.file, stored_name(seen), {}, at.error);
        default:
            return refused(store::Outcome::failed, act, at.file, stored_name(seen), {}, at.error);
    }
}

// An act made on the routine where it is: `moved` names it and its file when it was renamed.
store::ActResult made(const Located& at) {
    if (at.outcome != store::Outcome::moved) return store::ActResult::of(store::Outcome::done);
    store::ActResult result = store::ActResult::of(store::Outcome::moved, stored_name(at.now));
    result.where = at.file;
    return result;
}

// Whether the routine found still holds what the user saw in `keys` (a rename is followed).
std::optional<store::ActResult> still_seen(const Located& at, const RoutineRecord& seen, std::vector<std::string> keys,
                                           const std::string& act) {
    if (at.outcome == store::Outcome::moved) std::erase(keys, std::string("name"));
    if (store::same_fields(seen, at.now, keys)) return std::nullopt;
    store::ActResult changed = refused(store::Outcome::changed, act, at.file, stored_name(seen), stored_name(at.now));
    changed.where = at.file;
    return changed;
}

bool write_in_place(const fs::path& path, const RoutineRecord& record) {
    if (auto written = fileio::write_atomic(path, routine_file_text(record)); !written.ok())
        return save_failed(path, written.error);
    return true;
}

// A file for a routine of its own: the one of its name, else that name with "_2", "_3"...
std::string free_file_for(const fs::path& dir, const std::string& name) {
    std::string stem = sanitize_filename(name);
    if (stem.empty()) stem = "unnamed_routine";
    std::string file = stem + ROUTINE_FILE_EXT;
    std::error_code ec;
    for (int n = 2; n < 10000 && fs::exists(fs::symlink_status(dir / file, ec)); ++n)
        file = stem + "_" + std::to_string(n) + ROUTINE_FILE_EXT;
    return file;
}

}  // namespace

std::optional<RoutineRecord> find_routine(const RoutineRecord& seen) {
    std::lock_guard lock(folder_mutex());
    Located at = locate_locked(seen);
    if (at.outcome != store::Outcome::done && at.outcome != store::Outcome::moved) return std::nullopt;
    at.now[FILE_KEY] = at.file;
    return std::move(at.now);
}

store::ActResult delete_seen_routine(const RoutineRecord& seen) {
    std::lock_guard lock(folder_mutex());
    const Located at = locate_locked(seen);
    if (auto refusal = refusal_of(at, seen, "deleted")) return *refusal;
    if (auto changed = still_seen(at, seen, fields_of({&seen, &at.now}), "deleted")) return *changed;
    auto removed = fileio::remove_file(*at.dir / at.file);
    if (!removed.ok()) return refused(store::Outcome::failed, "deleted", at.file, stored_name(seen), {}, removed.error);
    return removed.removed ? made(at) : store::ActResult::of(store::Outcome::gone);
}

store::ActResult delete_damaged_routine_file(const std::string& filename) {
    if (!is_routine_filename(filename))
        return refused(store::Outcome::failed, "deleted", filename, filename, {}, "not a routine file of the routines folder");
    auto dir = get_routines_dir();
    if (!dir) return refused(store::Outcome::failed, "deleted", filename, filename, {}, "the routines folder cannot be reached");
    std::lock_guard lock(folder_mutex());
    const ReadRoutine now = read_routine(*dir / filename);
    if (now.status == fileio::ReadStatus::missing) return refused(store::Outcome::gone, "deleted", filename, filename);
    // Mended meanwhile: it holds a routine the user has not seen.
    if (now.status == fileio::ReadStatus::ok)
        return refused(store::Outcome::changed, "deleted", filename, filename, stored_name(now.record));
    auto removed = fileio::remove_file(*dir / filename);
    if (!removed.ok()) return refused(store::Outcome::failed, "deleted", filename, filename, {}, removed.error);
    return store::ActResult::of(removed.removed ? store::Outcome::done : store::Outcome::gone);
}

namespace {

std::vector<std::string> fields_for(SeenAct act, const RoutineRecord& seen, const RoutineRecord& now) {
    if (act == SeenAct::run) return {"name", "actions"};
    return fields_of({&seen, &now}, {"enabled"});
}

const char* act_word(SeenAct act) { return act == SeenAct::run ? "run" : "duplicated"; }

}  // namespace

store::ActResult read_seen_routine(const RoutineRecord& seen, SeenAct act, RoutineRecord* current) {
    std::lock_guard lock(folder_mutex());
    Located at = locate_locked(seen);
    if (auto refusal = refusal_of(at, seen, act_word(act))) return *refusal;
    if (auto changed = still_seen(at, seen, fields_for(act, seen, at.now), act_word(act))) return *changed;
    const store::ActResult result = made(at);
    if (current) {
        *current = std::move(at.now);
        (*current)[FILE_KEY] = at.file;
    }
    return result;
}

store::ActResult duplicate_seen_routine(const RoutineRecord& seen, std::string* copy_name) {
    std::lock_guard lock(folder_mutex());
    const Located at = locate_locked(seen);
    if (auto refusal = refusal_of(at, seen, "duplicated")) return *refusal;
    if (auto changed = still_seen(at, seen, fields_for(SeenAct::duplicate, seen, at.now), "duplicated")) return *changed;
    const RoutineRecord copy = make_duplicate(at.now);
    if (copy_name) *copy_name = stored_name(copy);
    if (!save_locked(*at.dir, copy, std::nullopt))
        return refused(store::Outcome::failed, "duplicated", at.file, stored_name(seen), {}, "the copy was not saved");
    return made(at);
}

store::ActResult save_edited_routine(const RoutineRecord& seen, const RoutineRecord& opened, const RoutineRecord& edited,
                                     const SaveAnswer& answer, RoutineRecord* saved) {
    std::lock_guard lock(folder_mutex());
    Located at = locate_locked(seen);
    if (at.outcome == store::Outcome::moved && answer.onto != at.file) {
        logger()->info("Routine '{}' was renamed elsewhere while it was edited: asked before saving onto {}.",
                       for_log(stored_name(seen)), for_log(at.file));
        return made(at);
    }
    if ((at.outcome == store::Outcome::other || at.outcome == store::Outcome::gone) && answer.whole) {
        // The user's routine as they edited it, in a file of its own; another routine in its
        // old file stays as it is.
        RoutineRecord record = edited;
        record.erase(FILE_KEY);
        const std::string file = free_file_for(*at.dir, stored_name(record));
        if (too_long_to_store(file) ? !save_failed(*at.dir / file, "the file name is too long")
                                    : !write_in_place(*at.dir / file, record))
            return refused(store::Outcome::failed, "saved", file, stored_name(seen), {}, "the file was not written");
        logger()->info("Routine '{}' was saved as it was edited, as a routine of its own in {}.",
                       for_log(stored_name(record)), for_log(file));
        store::ActResult done = store::ActResult::of(store::Outcome::done, stored_name(record));
        done.where = file;
        if (saved) {
            *saved = std::move(record);
            (*saved)[FILE_KEY] = file;
        }
        return done;
    }
    if (auto refusal = refusal_of(at, seen, "saved")) return *refusal;
    const RoutineRecord& current = at.now;
    const std::vector<std::string> keys = fields_of({&seen, &opened, &edited, &current});
    store::FieldMerge merge = store::merge_fields(seen, opened, edited, current, keys, answer.mine_wins);
    for (const std::string& field : merge.conflicts) {
        if (std::find(answer.answered.begin(), answer.answered.end(), field) != answer.answered.end()) continue;
        store::ActResult asked = store::ActResult::of(store::Outcome::changed, stored_name(current));
        asked.conflicts = merge.conflicts;
        asked.where = at.file;
        logger()->info("Routine '{}' was changed in its file {} while it was edited: {} asked about.",
                       for_log(stored_name(seen)), for_log(at.file), merge.conflicts.size());
        return asked;
    }
    RoutineRecord record = std::move(merge.record);
    // The file it was saved from; one found renamed keeps what it records, so that a view that
    // still knows it by its old file finds it too.
    if (at.outcome != store::Outcome::moved || !current.contains(FILE_KEY)) record[FILE_KEY] = at.file;
    // Kept where it is unless renamed: a file a sync moved is not moved back, and one whose
    // name's file holds another routine is not refused.
    const fs::path own = *at.dir / routine_filename_of(record);
    const bool in_place =
        stored_name(record) == stored_name(current) &&
        (at.outcome == store::Outcome::moved ||
         (!same_file(own, *at.dir / at.file) && read_routine(own).status == fileio::ReadStatus::ok));
    const bool written = in_place ? write_in_place(*at.dir / at.file, record) : save_locked(*at.dir, record, at.file);
    if (!written) return refused(store::Outcome::failed, "saved", at.file, stored_name(seen), {}, "the file was not written");
    store::ActResult done = store::ActResult::of(store::Outcome::done, stored_name(record));
    done.conflicts = std::move(merge.conflicts);
    done.where = in_place ? at.file : routine_filename_of(record);
    if (saved) {
        *saved = std::move(record);
        (*saved)[FILE_KEY] = done.where;
    }
    return done;
}

store::ActResult switch_routine(const std::string& filename, const std::string& name, bool state) {
    RoutineRecord seen = RoutineRecord::object();
    if (!name.empty()) seen["name"] = name;
    seen[FILE_KEY] = filename;
    std::lock_guard lock(folder_mutex());
    Located at = locate_locked(seen);
    if (auto refusal = refusal_of(at, seen, state ? "enabled" : "disabled")) return *refusal;
    at.now["enabled"] = state;
    if (auto written = fileio::write_atomic(*at.dir / at.file, routine_file_text(at.now)); !written.ok())
        return refused(store::Outcome::failed, state ? "enabled" : "disabled", at.file, name, {}, written.error);
    return made(at);
}

}  // namespace orvane::routines
