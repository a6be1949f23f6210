#include "data/reminders.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "common/date.h"
#include "common/fileio.h"
#include "common/folder_watch.h"
#include "common/guard.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/text_format.h"
#include "config/config.h"
#include "data/task_internal.h"
#include "data/task_text.h"
#include "feedback/feedback.h"

namespace fs = std::filesystem;

namespace orvane::reminders {

// ---- component state ---------------------------------------------------------------------------
namespace {

// Never destroyed: a reminder thread left behind at exit may still speak.
feedback::Handle& feedback_handle() {
    static auto* handle = new feedback::Handle("reminders");
    return *handle;
}

// Never destroyed, like the handle: a thread left behind at exit may still read it.
struct EnvironmentSlot {
    std::mutex mutex;
    std::shared_ptr<const Environment> current = std::make_shared<const Environment>();
};

EnvironmentSlot& environment_slot() {
    static auto* slot = new EnvironmentSlot;
    return *slot;
}

const json::Layout& task_layout() {
    static const json::Layout layout = json::Layout::indented(4);
    return layout;
}

fileio::WriteResult write_file(const fs::path& path, const std::string& text) {
    auto env = detail::environment();
    return env->write_file ? env->write_file(path, text) : fileio::write_atomic(path, text);
}

}  // namespace

namespace detail {

std::shared_ptr<spdlog::logger> logger() { return log::get("reminders"); }

std::shared_ptr<const Environment> environment() {
    EnvironmentSlot& slot = environment_slot();
    std::lock_guard lock(slot.mutex);
    return slot.current;
}

void speak(const std::string& text) { feedback_handle().speak(text); }
void speak_notice(const std::string& text) { feedback_handle().speak_notice(text); }
void speak_paced_notice(const std::string& text) { feedback_handle().speak_paced_notice(text); }
bool has_voice() { return feedback_handle().has_facade(); }
bool wait_until_heard(std::chrono::milliseconds bound) { return feedback_handle().wait_until_heard(bound); }

void play(const std::string& sound) { feedback_handle().play(sound); }

std::mutex& store_mutex() {
    static std::mutex m;
    return m;
}

std::string display_name(const TaskRecord& record) {
    if (record.is_object()) {
        auto it = record.find("task_name");
        if (it != record.end() && it->is_string()) return it->get<std::string>();
    }
    return config::get_translation_func()("Unnamed Task");
}

std::string repetition_type(const TaskRecord& record) {
    auto it = record.find("repetition_type");
    if (it == record.end()) return "none";
    return it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const TaskRecord& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace detail

using detail::logger;

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { feedback_handle().set(std::move(feedback)); }

void set_environment(Environment environment) {
    auto next = std::make_shared<const Environment>(std::move(environment));
    EnvironmentSlot& slot = environment_slot();
    std::lock_guard lock(slot.mutex);
    slot.current = std::move(next);
}

LocalTime local_now() {
    auto env = detail::environment();
    return env->clock ? env->clock() : system_local_now();
}

// ---- names and folders ---------------------------------------------------------------------------
std::string sanitize_filename_component(const std::optional<std::string>& name_part) {
    if (!name_part || name_part->empty()) return "_";
    std::u32string kept;
    for (char32_t c : decode_utf8(*name_part))
        if (is_word_char(c) || is_space_char(c) || c == U'-') kept += c;
    std::u32string joined;
    for (size_t i = 0; i < kept.size();) {
        if (kept[i] == U'-' || is_space_char(kept[i])) {
            while (i < kept.size() && (kept[i] == U'-' || is_space_char(kept[i]))) ++i;
            joined += U'_';
        } else {
            joined += kept[i++];
        }
    }
    size_t start = joined.find_first_not_of(U'_');
    if (start == std::u32string::npos) return "";
    size_t end = joined.find_last_not_of(U'_');
    std::u32string result = joined.substr(start, end - start + 1).substr(0, 50);
    return encode_utf8(result);
}

std::string task_filename(const std::string& task_name) {
    std::string base = sanitize_filename_component(task_name);
    // A name of punctuation only would give the bare extension, a hidden file.
    if (base.empty()) base = "_";
    return base + REMINDER_FILE_EXT;
}

bool is_task_filename(const std::string& name) {
    return text::is_plain_name(name) && name.size() >= REMINDER_FILE_EXT.size() &&
           name.compare(name.size() - REMINDER_FILE_EXT.size(), REMINDER_FILE_EXT.size(), REMINDER_FILE_EXT) == 0;
}

std::string task_folder_name(const std::string& user) {
    std::string folder = sanitize_filename_component(user.empty() ? std::string("default_user") : user);
    // Never the data folder itself, where the task files of every user would mix.
    if (folder.empty()) folder = "default_user";
    return folder;
}

std::optional<fs::path> get_user_task_dir() {
    fs::path base = config::REMINDERS_DATA_PATH.get();
    fs::path dir = base / task_folder_name(config::user_name.get());
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) {
        ec.clear();
        fs::create_directories(dir, ec);
    }
    if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        logger()->error("Could not create task directory {}: {}", dir.string(), ec.message());
        return std::nullopt;
    }
    return dir;
}

std::optional<fs::path> get_task_filepath(const std::string& task_name) {
    auto dir = get_user_task_dir();
    if (!dir) return std::nullopt;
    return *dir / task_filename(task_name);
}

// ---- reading and writing one file ------------------------------------------------------------------
namespace {

enum class ReadOutcome { ok, missing, failed };

// Reads one task file; logs why it cannot be used.
ReadOutcome read_task(const fs::path& path, TaskRecord& out) {
    json::ObjectFile r = json::read_object_file(path);
    if (r.status == fileio::ReadStatus::missing) return ReadOutcome::missing;
    if (r.ok()) {
        out = std::move(r.value);
        return ReadOutcome::ok;
    }
    logger()->error("Error loading task from {}: {}", path.string(), r.error);
    return ReadOutcome::failed;
}

void stamp_times(TaskRecord& record) {
    if (!record.contains("created_at_utc")) record["created_at_utc"] = utc_iso_now();
    record["updated_at_utc"] = utc_iso_now();
}

// Stamps and writes the record; on failure logs, speaks and answers false.
bool write_task(const fs::path& path, TaskRecord& record) {
    stamp_times(record);
    auto written = write_file(path, json::dump(record, task_layout()));
    if (written.ok()) return true;
    logger()->error("Error saving task to {}: {}", path.string(), written.error);
    detail::speak(config::get_translation_func()("Error saving task file."));
    return false;
}

// The file a record stands for: the one it was read from, when it was read from the store,
// else the file of its name. Nothing when the record names no usable file.
std::optional<fs::path> file_of(const TaskRecord& record, bool& stored) {
    stored = false;
    auto dir = get_user_task_dir();
    if (!dir) return std::nullopt;
    auto it = record.find("original_filename");
    if (it != record.end() && it->is_string() && !it->get<std::string>().empty()) {
        std::string name = it->get<std::string>();
        if (!is_task_filename(name)) {
            logger()->error("Refused the task file name '{}': not a task file of the task folder.", name);
            return std::nullopt;
        }
        stored = true;
        return *dir / name;
    }
    auto name = record.find("task_name");
    if (name == record.end() || !name->is_string()) return std::nullopt;
    return *dir / task_filename(name->get<std::string>());
}

// What lies where a task is about to be written: nothing (an unreadable file is set aside
// first), a task (read into `existing`), or an unreadable file that could not be moved.
enum class Occupant { none, task, stuck };

Occupant occupant_of(const fs::path& path, TaskRecord& existing) {
    switch (read_task(path, existing)) {
        case ReadOutcome::missing:
            return Occupant::none;
        case ReadOutcome::failed: {
            auto moved = fileio::set_aside(path);
            if (!moved.ok()) {
                // Kept where it is: the save is refused rather than written over it.
                logger()->error("Unreadable task file {} could not be set aside.", path.string());
                return Occupant::stuck;
            }
            logger()->warn("Unreadable task file {} was set aside as {}.", path.string(), moved.path.string());
            detail::speak(text::format_braces(
                config::get_translation_func()("The task file {file_name} could not be read. It was kept as {kept_name}."),
                {{"file_name", path.filename().string()}, {"kept_name", moved.path.filename().string()}}));
            return Occupant::none;
        }
        case ReadOutcome::ok:
            break;
    }
    return Occupant::task;
}

// A task with another name whose file name would be the same: saving would destroy it.
bool clashes_with_other_task(const fs::path& path, const std::string& name, const std::optional<std::string>& old_name) {
    TaskRecord existing;
    switch (occupant_of(path, existing)) {
        case Occupant::none: return false;
        case Occupant::stuck: return true;
        case Occupant::task: break;
    }
    auto it = existing.find("task_name");
    if (it == existing.end() || !it->is_string()) return false;
    std::string other = it->get<std::string>();
    if (other == name || (old_name && other == *old_name)) return false;
    logger()->error("Task '{}' was not saved: its file {} holds the task '{}'.", name, path.string(), other);
    return true;
}

bool remove_task_file(const fs::path& path) {
    auto removed = fileio::remove_file(path);
    if (!removed.ok()) logger()->error("Error deleting task file {}: {}", path.string(), removed.error);
    return removed.removed;
}

// Read from the store by load_tasks, so the file it came from is known.
bool from_store(const TaskRecord& record) {
    auto it = record.find("original_filename");
    return it != record.end() && it->is_string() && !it->get<std::string>().empty();
}

// Under the store's lock: reads the record's file anew and hands it, with its path, to
// `change`, which answers whether to write it back.
UpdateResult locked_update(const TaskRecord& task_data,
                           const std::function<bool(TaskRecord&, const fs::path&)>& change) {
    std::lock_guard lock(detail::store_mutex());
    bool stored = false;
    auto path = file_of(task_data, stored);
    if (!path) return UpdateResult::failed;
    TaskRecord fresh;
    switch (read_task(*path, fresh)) {
        case ReadOutcome::missing: return UpdateResult::missing;
        case ReadOutcome::failed: return UpdateResult::failed;
        case ReadOutcome::ok: break;
    }
    // Named after its file, as a loaded record is, before the caller's change.
    if (stored) fresh["original_filename"] = path->filename().string();
    if (!change(fresh, *path)) return UpdateResult::declined;
    return write_task(*path, fresh) ? UpdateResult::written : UpdateResult::failed;
}

// The task folder, or nothing after saying that it cannot be reached.
std::optional<fs::path> task_dir_or_say() {
    auto dir = get_user_task_dir();
    if (!dir) {
        auto _ = config::get_translation_func();
        detail::speak(_("Error: Could not access task directory."));
    }
    return dir;
}

bool has_subtasks(const TaskRecord& record) {
    auto it = record.find("subtasks");
    return it != record.end() && it->is_array() && !it->empty();
}

bool has_first_save(const TaskRecord& record) { return !json::string_or(record, "created_at_utc", "").empty(); }

// A creation time to the microsecond, as the editor gives it (tasks made by hand share whole
// seconds).
bool precise_creation(const TaskRecord& record) {
    return json::string_or(record, "created_at", "").find('.') != std::string::npos;
}

// A creation that tells the task from every other: the stamp of its first save, or a precise
// creation time.
bool knows_creation(const TaskRecord& record) { return has_first_save(record) || precise_creation(record); }

// Under the store's lock: the file of `dir`, other than `except`, that holds the task `seen`
// (one of its name first, should a copy have made two), read into `found`.
std::optional<fs::path> find_elsewhere(const fs::path& dir, const TaskRecord& seen, const fs::path& except,
                                       TaskRecord& found) {
    if (!knows_creation(seen)) return std::nullopt;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (is_task_filename(name) && name != except.filename().string()) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<TaskRecord> read;
    std::vector<const fs::path*> read_from;
    for (const fs::path& file : files) {
        // Quietly: a file that does not read is no match, and is told where it is looked for.
        json::ObjectFile r = json::read_object_file(file);
        if (!r.ok() || !same_record(seen, r.value)) continue;
        read.push_back(std::move(r.value));
        read_from.push_back(&file);
    }
    auto at = find_record(seen, read);
    if (!at) return std::nullopt;
    found = std::move(read[*at]);
    found["original_filename"] = read_from[*at]->filename().string();
    return *read_from[*at];
}

// Under the store's lock: the task `seen` where it is now. Its own file `path` while it holds
// it; else the file that holds it since, `path` set to that. `now` is what was read: the task,
// or what its own file holds when no file holds the task.
enum class Where { here, elsewhere, other, gone, unreadable };
Where where_now(const TaskRecord& seen, fs::path& path, TaskRecord& now) {
    const ReadOutcome read = read_task(path, now);
    if (read == ReadOutcome::failed) return Where::unreadable;
    if (read == ReadOutcome::ok && same_record(seen, now)) return Where::here;
    TaskRecord found;
    if (auto elsewhere = find_elsewhere(path.parent_path(), seen, path, found)) {
        path = *elsewhere;
        now = std::move(found);
        return Where::elsewhere;
    }
    return read == ReadOutcome::ok ? Where::other : Where::gone;
}

}  // namespace

bool same_record(const TaskRecord& seen, const TaskRecord& now) {
    // A copy taken before the first save was stamped lacks the stamp: its creation time decides.
    if (has_first_save(seen) && has_first_save(now))
        return store::same_fields(seen, now, {"created_at", "created_at_utc"});
    if (precise_creation(seen)) return store::same_fields(seen, now, {"created_at"});
    return store::same_fields(seen, now, {"task_name", "created_at"});
}

std::optional<size_t> find_record(const TaskRecord& seen, const std::vector<TaskRecord>& among) {
    std::optional<size_t> only;
    size_t count = 0;
    for (size_t i = 0; i < among.size(); ++i) {
        if (!same_record(seen, among[i])) continue;
        if (detail::display_name(among[i]) == detail::display_name(seen)) return i;
        ++count;
        only = i;
    }
    // Several of that creation and none of its name: which one it became is not known.
    return count == 1 ? only : std::nullopt;
}

std::optional<TaskRecord> locate_task(const TaskRecord& seen) {
    std::lock_guard lock(detail::store_mutex());
    bool stored = false;
    auto path = file_of(seen, stored);
    if (!path) return std::nullopt;
    TaskRecord now;
    switch (where_now(seen, *path, now)) {
        case Where::here:
        case Where::elsewhere:
            now["original_filename"] = path->filename().string();
            return now;
        case Where::other:
        case Where::gone:
        case Where::unreadable:
            break;
    }
    return std::nullopt;
}

// ---- store operations --------------------------------------------------------------------------------
bool save_task(TaskRecord& task_data, const std::optional<std::string>& original_task_name_for_editing) {
    auto _ = config::get_translation_func();
    std::lock_guard lock(detail::store_mutex());
    auto dir = task_dir_or_say();
    if (!dir) return false;
    auto name_it = task_data.is_object() ? task_data.find("task_name") : task_data.end();
    if (!task_data.is_object() || name_it == task_data.end() || !name_it->is_string()) {
        logger()->error("Cannot save a task without a name.");
        detail::speak(_("Error: Could not determine task file path."));
        return false;
    }
    std::string name = name_it->get<std::string>();
    fs::path path = *dir / task_filename(name);
    std::optional<fs::path> old_path;
    const auto& old_name = original_task_name_for_editing;
    if (old_name && !old_name->empty() && *old_name != name) old_path = *dir / task_filename(*old_name);

    if (path != old_path && clashes_with_other_task(path, name, old_name)) {
        detail::speak(_("Error saving task file."));
        return false;
    }
    if (!write_task(path, task_data)) return false;

    if (old_path && *old_path != path) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(*old_path, ec)) && !fs::equivalent(*old_path, path, ec)) {
            fs::remove(*old_path, ec);
            if (ec)
                logger()->warn("Could not remove old task file {} after renaming: {}", old_path->string(),
                                  ec.message());
        }
    }
    return true;
}

namespace {

// The tasks read last, in the folder's order, with their files' stamps then. The folder is
// watched, so while nothing in it changes a look lists and stats nothing; it is swept anyway
// every few minutes.
struct LoadedTasks {
    struct Entry {
        std::string name;
        // Kept: a record read from a file of this stamp; otherwise the file is read at every
        // look (one that could not be read, or not stamped), as it was before.
        bool kept = false;
        // The file does not read (cut or emptied mid-write); kept, with its stamp, so that it
        // is read and logged again only once it changed.
        bool unreadable = false;
        fileio::WatchedFolder::Kept stamp;
        TaskRecord record;
    };
    std::mutex mutex;
    fs::path dir;
    std::vector<Entry> listed;
    fileio::WatchedFolder folder{std::chrono::minutes(5)};
};

LoadedTasks& loaded_tasks() {
    static auto* loaded = new LoadedTasks;  // never destroyed: a pass left running at exit reads it
    return *loaded;
}

bool has_task_extension(std::string_view name) {
    return name.size() >= REMINDER_FILE_EXT.size() &&
           name.compare(name.size() - REMINDER_FILE_EXT.size(), REMINDER_FILE_EXT.size(), REMINDER_FILE_EXT) == 0;
}

// The task of the file `name` of `dir`, as the loads give it.
std::optional<TaskRecord> read_named(const fs::path& dir, const std::string& name) {
    TaskRecord record;
    if (read_task(dir / name, record) != ReadOutcome::ok) return std::nullopt;
    record["original_filename"] = name;
    return record;
}

// Reads the entry's file into it; false when it cannot be used.
bool read_entry(const fs::path& dir, LoadedTasks::Entry& entry) {
    TaskRecord record;
    const ReadOutcome read = read_task(dir / entry.name, record);
    entry.unreadable = read == ReadOutcome::failed;
    if (read != ReadOutcome::ok) return false;
    record["original_filename"] = entry.name;
    entry.record = std::move(record);
    return true;
}

// Lists the folder again: files whose stamp tells they did not change keep their records,
// the others are read. False when a stop request ended it: nothing listed is kept.
bool sweep(LoadedTasks& cache, const fs::path& dir, const std::stop_token& stop) {
    std::unordered_map<std::string_view, LoadedTasks::Entry*> before;
    before.reserve(cache.listed.size());
    for (auto& entry : cache.listed) before.emplace(entry.name, &entry);
    std::vector<LoadedTasks::Entry> listed;
    listed.reserve(cache.listed.size());
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) {
        logger()->error("Could not list the task directory {}: {}", dir.string(), std::strerror(errno));
        cache.listed.clear();
        return true;
    }
    for (;;) {
        if (stop.stop_requested()) {
            ::closedir(folder);
            cache.listed.clear();
            cache.folder.forget();
            return false;
        }
        errno = 0;
        const dirent* item = ::readdir(folder);
        if (!item) break;
        if (!has_task_extension(item->d_name)) continue;
        LoadedTasks::Entry entry;
        entry.name = item->d_name;
        // Stamped before the read.
        const auto stamp = fileio::stamp_of(::dirfd(folder), item->d_name);
        const bool unseen = stamp && fileio::changes_unseen(::dirfd(folder), item->d_name, item->d_type, *stamp);
        auto known = before.find(entry.name);
        if (stamp && known != before.end() && known->second->kept &&
            cache.folder.unchanged(entry.name, known->second->stamp, *stamp)) {
            entry = std::move(*known->second);
        } else if ((read_entry(dir, entry) || entry.unreadable) && stamp) {
            entry.kept = true;
            entry.stamp = cache.folder.keep(dir, *stamp, unseen);
        }
        if (entry.kept && unseen) cache.folder.follow(entry.name, entry.stamp);
        listed.push_back(std::move(entry));
    }
    if (errno != 0) logger()->error("Could not list the task directory {}: {}", dir.string(), std::strerror(errno));
    ::closedir(folder);
    cache.listed = std::move(listed);
    return true;
}

}  // namespace

namespace detail {

void visit_tasks(const std::function<void(const TaskRecord&)>& visit, const std::stop_token& stop) {
    auto dir = get_user_task_dir();
    if (!dir) return;
    LoadedTasks& cache = loaded_tasks();
    std::lock_guard lock(cache.mutex);
    if (cache.dir != *dir) {
        cache.listed.clear();
        cache.folder.forget();
    }
    cache.dir = *dir;
    if (cache.folder.due(*dir)) {
        if (!sweep(cache, *dir, stop)) return;
        cache.folder.listed(*dir);
        for (const auto& entry : cache.listed)
            if (!entry.record.is_null()) visit(entry.record);
        // What was read but cannot be kept is not held on to.
        for (auto& entry : cache.listed)
            if (!entry.kept) entry.record = TaskRecord();
        return;
    }
    for (auto& entry : cache.listed) {
        if (entry.kept) {
            if (!entry.unreadable) visit(entry.record);
        } else if (read_entry(*dir, entry)) {
            visit(entry.record);
            entry.record = TaskRecord();
        }
    }
}

}  // namespace detail

std::vector<std::string> unreadable_task_files() {
    detail::visit_tasks([](const TaskRecord&) {});
    LoadedTasks& cache = loaded_tasks();
    std::lock_guard lock(cache.mutex);
    std::vector<std::string> names;
    for (const auto& entry : cache.listed)
        if (entry.unreadable) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string unreadable_tasks_text(const std::vector<std::string>& files) {
    if (files.empty()) return {};
    auto _ = config::get_translation_func();
    std::string names;
    for (const auto& name : files) names += (names.empty() ? "" : ", ") + name;
    return text::format_braces(
        files.size() == 1 ? _("The task file {files} cannot be read, so its task is left out until it reads again. It "
                              "is kept as it is.")
                          : _("The task files {files} cannot be read, so their tasks are left out until they read "
                              "again. They are kept as they are."),
        {{"files", names}});
}

std::vector<TaskRecord> load_tasks() {
    std::vector<TaskRecord> tasks;
    detail::visit_tasks([&](const TaskRecord& task) { tasks.push_back(task); });
    return tasks;
}

std::optional<TaskRecord> load_task(const std::string& task_filename) {
    if (!is_task_filename(task_filename)) return std::nullopt;
    auto dir = get_user_task_dir();
    if (!dir) return std::nullopt;
    return read_named(*dir, task_filename);
}

bool delete_task_by_filename(const std::string& task_filename_to_delete) {
    std::lock_guard lock(detail::store_mutex());
    auto dir = task_dir_or_say();
    if (!dir) return false;
    if (!is_task_filename(task_filename_to_delete)) {
        logger()->error("Refused to delete '{}': not a task file name.", task_filename_to_delete);
        return false;
    }
    return remove_task_file(*dir / task_filename_to_delete);
}

bool task_file_gone(const TaskRecord& task_data) {
    const std::string name = json::string_or(task_data, "original_filename", "");
    if (!is_task_filename(name)) return false;
    auto dir = get_user_task_dir();
    if (!dir) return false;
    std::error_code ec;
    return fs::symlink_status(*dir / name, ec).type() == fs::file_type::not_found;
}

namespace {

// A file no task has for a task of its own: the one of its name, else that name with "_2", "_3"...
std::optional<fs::path> free_file_for(const fs::path& dir, const std::string& name) {
    const std::string first = task_filename(name);
    const std::string stem = first.substr(0, first.size() - REMINDER_FILE_EXT.size());
    std::string file = first;
    std::error_code ec;
    for (int n = 2; n < 10000; ++n) {
        if (fs::symlink_status(dir / file, ec).type() == fs::file_type::not_found) return dir / file;
        file = stem + "_" + std::to_string(n) + REMINDER_FILE_EXT;
    }
    return std::nullopt;
}

}  // namespace

EditorSave save_task_from_editor(const TaskRecord& original,
                                 const std::function<std::optional<TaskRecord>(const TaskRecord* current)>& build,
                                 const bool* beside, std::string* saved_file) {
    auto _ = config::get_translation_func();
    std::lock_guard lock(detail::store_mutex());
    auto dir = task_dir_or_say();
    if (!dir) return EditorSave::failed;
    const bool is_new = !original.is_object() || original.empty();
    TaskRecord base = TaskRecord::object();
    bool there = is_new;
    // The file the edited task is in now; it goes once the task is written elsewhere.
    std::optional<fs::path> own;
    bool other = false;
    if (!is_new) {
        bool stored = false;
        own = file_of(original, stored);
        switch (own ? where_now(original, *own, base) : Where::gone) {
            case Where::elsewhere:
                stored = true;
                [[fallthrough]];
            case Where::other:
                other = true;
                [[fallthrough]];
            case Where::here:
                if (stored) base["original_filename"] = own->filename().string();
                there = true;
                break;
            case Where::unreadable:
                return EditorSave::unreadable;
            case Where::gone:
                own.reset();
                break;
        }
    }
    std::optional<TaskRecord> built = build(there ? &base : nullptr);
    if (!built) return EditorSave::declined;
    TaskRecord& record = *built;
    auto name_it = record.is_object() ? record.find("task_name") : record.end();
    if (!record.is_object() || name_it == record.end() || !name_it->is_string()) {
        logger()->error("Cannot save a task without a name.");
        detail::speak(_("Error: Could not determine task file path."));
        return EditorSave::failed;
    }
    std::string name = name_it->get<std::string>();
    fs::path path = *dir / task_filename(name);
    if (other && beside && *beside) {
        // Beside the other task, which keeps its file as it is.
        own.reset();
        auto free = free_file_for(*dir, name);
        if (!free) {
            logger()->error("Task '{}' was not saved: no free file for it in {}.", name, dir->string());
            detail::speak(_("Error saving task file."));
            return EditorSave::failed;
        }
        path = *free;
        record["original_filename"] = path.filename().string();
        logger()->info("Task '{}' was saved as it was edited, as a task of its own in {}.", name,
                       path.filename().string());
    } else if (path != own) {
        TaskRecord existing;
        switch (occupant_of(path, existing)) {
            case Occupant::none: break;
            case Occupant::stuck:
                detail::speak(_("Error saving task file."));
                return EditorSave::failed;
            case Occupant::task:
                // Kept under another file's name (its own beside another task): saved there.
                if (own && !other && name == json::string_or(base, "task_name", "")) {
                    path = *own;
                    break;
                }
                logger()->error("Task '{}' was not saved: its file {} holds the task '{}'.", name, path.string(),
                                json::string_or(existing, "task_name", "None"));
                return EditorSave::name_taken;
        }
    }
    if (!write_task(path, record)) return EditorSave::failed;
    if (saved_file) *saved_file = path.filename().string();
    if (own && *own != path) {
        auto removed = fileio::remove_file(*own);
        if (!removed.ok())
            logger()->warn("Could not remove old task file {} after renaming: {}", own->string(), removed.error);
    }
    return EditorSave::saved;
}

UpdateResult update_task_file(const TaskRecord& task_data, const std::function<bool(TaskRecord&)>& change) {
    return locked_update(task_data, [&](TaskRecord& fresh, const fs::path&) { return change(fresh); });
}

namespace {

using store::Outcome;

// What a change of the file since `seen` means for an act on the task: nothing (the act goes
// on), or the outcome it is refused with.
using Judge = std::function<std::optional<Outcome>(const TaskRecord& seen, const TaskRecord& now)>;

bool renamed(const TaskRecord& seen, const TaskRecord& now) {
    return detail::display_name(seen) != detail::display_name(now);
}

// Under the store's lock: the task `seen` where it is now, judged, then changed by `change`
// (false: the change is made without a write, as a removal is) and written back. A task
// renamed elsewhere is acted on in its file and the act ends `moved`.
TaskAct act_on_seen(const TaskRecord& seen, const Judge& judge,
                    const std::function<bool(TaskRecord&, const fs::path&)>& change) {
    TaskAct act;
    std::lock_guard lock(detail::store_mutex());
    bool stored = false;
    auto path = file_of(seen, stored);
    if (!path) {
        act.result = store::ActResult::of(Outcome::gone);
        return act;
    }
    switch (where_now(seen, *path, act.now)) {
        case Where::gone:
            act.now = nullptr;
            act.result = store::ActResult::of(Outcome::gone);
            return act;
        case Where::unreadable:
            act.now = nullptr;
            act.result = store::ActResult::of(Outcome::unreadable);
            return act;
        case Where::other:
            act.result = store::ActResult::of(Outcome::other, detail::display_name(act.now));
            return act;
        case Where::elsewhere:
            stored = true;
            break;
        case Where::here:
            break;
    }
    if (stored) act.now["original_filename"] = path->filename().string();
    const Outcome refused = judge(seen, act.now).value_or(Outcome::done);
    if (refused != Outcome::done) {
        act.result = store::ActResult::of(refused, detail::display_name(act.now));
        act.result.where = path->filename().string();
        return act;
    }
    TaskRecord changed = act.now;
    if (change(changed, *path) && !write_task(*path, changed)) {
        act.result = store::ActResult::of(Outcome::failed);
        act.result.error = "the task file could not be written";
        return act;
    }
    act.now = std::move(changed);
    act.result = store::ActResult::of(renamed(seen, act.now) ? Outcome::moved : Outcome::done,
                                      detail::display_name(act.now));
    act.result.where = path->filename().string();
    return act;
}

// What a reminder's action depends on: one-time or repeating, its date and time, and a status
// that still lets it act (completed elsewhere, or abandoned where the act may not touch that).
std::optional<Outcome> reminder_changed(const TaskRecord& seen, const TaskRecord& now, bool abandoned_ok) {
    if (detail::repetition_type(seen) != detail::repetition_type(now)) return Outcome::changed;
    if (!store::same_fields(seen, now, {"target_date", "time"})) return Outcome::changed;
    const std::string status = get_task_status(now);
    if (status != get_task_status(seen) &&
        (status == STATUS_COMPLETED || (status == STATUS_ABANDONED && !abandoned_ok)))
        return Outcome::changed;
    return std::nullopt;
}

}  // namespace

TaskAct mark_task_as_done(const TaskRecord& seen) {
    if (detail::repetition_type(seen) != "none" || get_task_status(seen) == STATUS_ABANDONED) {
        TaskAct act;
        act.result = store::ActResult::of(Outcome::changed, detail::display_name(seen));
        act.now = seen;
        return act;
    }
    bool removal_failed = false;
    TaskAct act = act_on_seen(
        seen, [](const TaskRecord& s, const TaskRecord& now) { return reminder_changed(s, now, false); },
        [&](TaskRecord& now, const fs::path& path) {
            // Steps added since the notice: the project is completed, nothing the user did not
            // see is deleted.
            if (!has_subtasks(now)) {
                removal_failed = !remove_task_file(path);
                return false;
            }
            now["status"] = STATUS_COMPLETED;
            return true;
        });
    if (removal_failed) act.result = store::ActResult::of(Outcome::failed);
    return act;
}

TaskAct snooze_task(const TaskRecord& seen, int minutes) {
    LocalTime snoozed = local_now() + std::chrono::minutes(minutes);
    auto day = std::chrono::floor<std::chrono::days>(snoozed);
    std::string time = format_time_of_day(std::chrono::floor<std::chrono::seconds>(snoozed - day));
    // The day of the snoozed moment, so a snooze shortly before midnight is not lost.
    std::string date = dates::iso_text(std::chrono::year_month_day{day});
    TaskAct act = act_on_seen(
        seen, [](const TaskRecord& s, const TaskRecord& now) { return reminder_changed(s, now, true); },
        [&](TaskRecord& r, const fs::path&) {
            r["time"] = time;
            if (detail::repetition_type(r) == "none") {
                r["target_date"] = date;
                r["notified_final"] = false;
            }
            r["last_notified_date"] = "";
            return true;
        });
    if (!act.result.done())
        logger()->info("Snooze of task '{}' refused: {}", json::string_or(seen, "task_name", "None"),
                       act.result.error.empty() ? std::string("its file changed or is gone") : act.result.error);
    return act;
}

TaskAct delete_task(const TaskRecord& seen) {
    bool removal_failed = false;
    TaskAct act = act_on_seen(
        seen,
        [](const TaskRecord& s, const TaskRecord& now) -> std::optional<Outcome> {
            // Deleted only by the name the user heard.
            if (renamed(s, now)) return Outcome::moved;
            if (!store::same_fields(s, now, {"subtasks"})) return Outcome::changed;
            return std::nullopt;
        },
        [&](TaskRecord&, const fs::path& path) {
            removal_failed = !remove_task_file(path);
            return false;
        });
    if (removal_failed) act.result = store::ActResult::of(Outcome::failed);
    return act;
}

std::string refusal_text(const TaskRecord& seen, const TaskAct& act) {
    auto _ = config::get_translation_func();
    const std::string name = detail::display_name(seen);
    auto say = [&](const char* text, std::initializer_list<std::pair<const std::string, std::string>> more = {}) {
        std::map<std::string, std::string> values{{"name", name}, {"now", act.result.now}};
        for (const auto& v : more) values.insert(v);
        return text::format_braces(_(text), values);
    };
    switch (act.result.outcome) {
        case Outcome::done:
            return {};
        case Outcome::gone:
            return say("The task '{name}' no longer exists; nothing was changed.");
        case Outcome::unreadable:
            return say("The task '{name}' cannot be read now; nothing was changed.");
        case Outcome::failed:
            return say("The task '{name}' could not be changed.");
        case Outcome::other:
            return say("The file of the task '{name}' now holds the task '{now}'; nothing was changed.");
        case Outcome::moved:
            return say("The task '{name}' was renamed elsewhere to '{now}'; nothing was changed.");
        case Outcome::changed:
            break;
    }
    const TaskRecord& now = act.now;
    if (!now.is_object()) return say("The task '{name}' was changed elsewhere; nothing was changed.");
    const std::string status = get_task_status(now);
    if (status == STATUS_ABANDONED) return _("Cannot change status of an abandoned task.");
    if (detail::repetition_type(now) != "none")
        return say("The task '{name}' now repeats; it was changed elsewhere and nothing was changed.");
    if (status == STATUS_COMPLETED) return say("The task '{name}' was completed elsewhere; nothing was changed.");
    std::string when = json::string_or(now, "target_date", "");
    const std::string time = json::string_or(now, "time", "");
    if (!time.empty()) when += (when.empty() ? "" : " ") + time;
    return say("The task '{name}' was moved elsewhere to {when}; nothing was changed.", {{"when", when}});
}

// ---- status ---------------------------------------------------------------------------------------
std::string get_task_status(const TaskRecord& task_data) {
    if (!task_data.is_object()) return STATUS_PENDING;
    auto it = task_data.find("status");
    if (it == task_data.end()) return STATUS_PENDING;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

int calculate_progress(const TaskRecord& task_data) {
    auto it = task_data.find("subtasks");
    if (it == task_data.end() || !it->is_array() || it->empty())
        return get_task_status(task_data) == STATUS_COMPLETED ? 100 : 0;
    size_t total = it->size(), done = 0;
    for (const auto& sub : *it) {
        if (!sub.is_object()) continue;
        auto s = sub.find("status");
        if (s != sub.end() && s->is_string() && s->get<std::string>() == STATUS_COMPLETED) ++done;
    }
    return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

namespace {

// The deadline as a date when the task has one that parses; throws for a value that is no text.
std::optional<std::chrono::year_month_day> deadline_of(const TaskRecord& record) {
    auto it = record.find("deadline");
    if (it == record.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::runtime_error("deadline is not text: " + text::for_log(it->dump()));
    return dates::parse_iso_date(it->get<std::string>());
}

}  // namespace

bool detail::abandonment_due(const TaskRecord& record, std::chrono::local_days today) {
    std::string status = get_task_status(record);
    if (status == STATUS_COMPLETED || status == STATUS_ABANDONED) return false;
    auto deadline = deadline_of(record);
    return deadline && std::chrono::local_days(*deadline) < today;
}

bool check_abandoned_status(TaskRecord& task_data) {
    auto today = std::chrono::floor<std::chrono::days>(local_now());
    if (!detail::abandonment_due(task_data, today)) return false;
    task_data["status"] = STATUS_ABANDONED;
    // Only the status changes, and only while the file still calls for it; the line says what
    // the store did.
    const bool marked = !from_store(task_data) ? save_task(task_data)
                                               : update_task_file(task_data, [&](TaskRecord& fresh) {
                                                     if (!detail::abandonment_due(fresh, today)) return false;
                                                     fresh["status"] = STATUS_ABANDONED;
                                                     return true;
                                                 }) == UpdateResult::written;
    if (marked)
        logger()->info("Task '{}' marked as ABANDONED (Deadline: {})", json::string_or(task_data, "task_name", "None"),
                       json::string_or(task_data, "deadline"));
    return marked;
}

}  // namespace orvane::reminders
