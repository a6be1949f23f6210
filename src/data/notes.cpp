/*
 * Keeps a diary as one JSON tree in memory and one encrypted token on disk, and settles edits
 * against changes made to the file by other programs. The tree is shared as an immutable snapshot:
 * a change copies it, edits the copy, saves that and then swaps the pointer, so readers need no
 * lock while they walk it. Before each change the file is looked at again and, if it differs from
 * what was last read or written, reloaded. The key and cipher are process-wide and made on first
 * use. One mutex puts loads, changes and saves in sequence, and a second covers just the pointer
 * swap.
 */
#include "data/notes.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "common/crypto.h"
#include "common/fileio.h"
#include "common/guard.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/key_file.h"
#include "common/log.h"
#include "common/text_format.h"
#include "config/config.h"

namespace fs = std::filesystem;

namespace orvane::notes {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("notes"); }

// The key and the cipher, once made, for the life of the process.
struct KeyState {
    // Guards both fields below. It is not recursive, so code that holds it must not call
    // ENCRYPTION_KEY() or _get_cipher().
    std::mutex mutex;
    std::string key_text;                    // empty until a usable key was obtained
    std::optional<std::string> cipher_key;  // _CIPHER_SUITE
};

// The state is allocated once and not deleted, so a thread still running while statics are
// destroyed at exit can go on using it.
KeyState& key_state() {
    static auto* s = new KeyState;
    return *s;
}

std::string path_text(const std::optional<fs::path>& path) { return path ? path->string() : "None"; }

// The object under `key`, or null when there is none.
const Tree* child(const Tree& parent, const std::string& key) {
    if (!parent.is_object()) return nullptr;
    auto it = parent.find(key);
    return it == parent.end() ? nullptr : &*it;
}

// Returns a pointer into `tree`, or null as soon as one level is missing. An ordered_json object
// stores its members in a vector, so adding or erasing members can leave the pointer dangling: use
// it before changing the tree.
const Tree* find_note(const Tree& tree, const std::string& y, const std::string& m, const std::string& d,
                      const std::string& t) {
    const Tree* year = child(tree, y);
    const Tree* month = year ? child(*year, m) : nullptr;
    const Tree* day = month ? child(*month, d) : nullptr;
    return day ? child(*day, t) : nullptr;
}

// Why a parsed document is not a notes tree, or empty when it is one.
std::string shape_error(const Tree& tree) {
    // Stops at the first fault and names its place: {"2024": {"02": []}} gives "the month 2024/02
    // is not an object". migrate() and mood_counts_in() walk the levels without checking them, so
    // a parsed tree has to pass here first.
    if (!tree.is_object()) return "the notes data is not a JSON object";
    for (const auto& [y, year] : tree.items()) {
        if (!year.is_object()) return "the year " + y + " is not an object";
        for (const auto& [m, month] : year.items()) {
            if (!month.is_object()) return "the month " + y + "/" + m + " is not an object";
            for (const auto& [d, day] : month.items()) {
                if (!day.is_object()) return "the day " + y + "/" + m + "/" + d + " is not an object";
                for (const auto& [t, note] : day.items())
                    if (!note.is_object() && !note.is_string())
                        return "the note " + y + "/" + m + "/" + d + "/" + t + " is neither an object nor a text";
            }
        }
    }
    return {};
}

// Older notes are a bare text: they become a note of the default mood.
bool migrate(Tree& tree) {
    bool migrated = false;
    for (auto& [y, year] : tree.items())
        for (auto& [m, month] : year.items())
            for (auto& [d, day] : month.items())
                for (auto& [t, note] : day.items())
                    if (note.is_string()) {
                        // A day entry "09:15:00.000000": "Rain" becomes {"text": "Rain", "mood":
                        // "ordinary"} under the same time key, so the note keeps its identity.
                        note = Tree{{"text", note.get<std::string>()}, {"mood", "ordinary"}};
                        migrated = true;
                    }
    return migrated;
}

std::optional<std::string> decrypt_data(const std::string& encrypted_data_bytes) {
    // The failures share one log line below, told apart by `error`. `plain` is declared inside the
    // else-if chain and stays in scope for the later branches, which is why the success return
    // sits in the last one.
    auto key = _get_cipher();
    std::string error;
    if (!key) {
        error = "no cipher";
    } else if (auto plain = crypto::fernet_decrypt(encrypted_data_bytes, *key); !plain) {
        error = "Invalid token";
    } else if (!text::is_valid_utf8(*plain)) {
        error = "the decrypted data is not UTF-8 text";
    } else {
        return plain;
    }
    logger()->error("Failed to decrypt notes data: {}. Data might be corrupted or key changed.", error);
    return std::nullopt;
}

}  // namespace

std::string ENCRYPTION_KEY() {
    KeyState& s = key_state();
    std::lock_guard lock(s.mutex);
    // An empty text means that no key has been obtained yet, so after a failure the next call goes
    // through the whole search again, while a success is answered from here.
    if (!s.key_text.empty()) return s.key_text;
    const fs::path folder = config::REMINDERS_DATA_PATH.get();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path key_file = folder / NOTES_KEY_FILE;
    keyfile::Key key = keyfile::obtain(installation::get(installation::NOTES_ENCRYPTION_KEY), key_file,
                                       crypto::FERNET_KEY_SIZE, keyfile::KeyText::url_safe_base64);
    // The switch does no more than log where the key came from or why there is none; whether it is
    // kept is decided by usable() after it.
    switch (key.source) {
        case keyfile::Source::supplied:
        case keyfile::Source::from_file: break;
        case keyfile::Source::made: logger()->info("Made a new diary key in {}.", key_file.string()); break;
        case keyfile::Source::supplied_invalid:
            logger()->error("The installation's NOTES_ENCRYPTION_KEY is not a Fernet key (32 bytes in URL-safe base64).");
            break;
        case keyfile::Source::file_damaged:
            logger()->error("The diary key file {} is damaged; it is left as it is.", key_file.string());
            break;
        case keyfile::Source::file_unreadable:
            logger()->error("Could not read the diary key file {}: {}", key_file.string(), key.error);
            break;
        case keyfile::Source::not_made: logger()->error("Could not make a diary key."); break;
        case keyfile::Source::not_stored:
            logger()->error("Could not store the diary key in {}: {}", key_file.string(), key.error);
            break;
    }
    // The text is made again from the raw bytes, so callers get one uniform form whatever the
    // source looked like. The return value is copied while the lock is still held.
    if (key.usable()) s.key_text = keyfile::to_text(key.bytes, keyfile::KeyText::url_safe_base64);
    return s.key_text;
}

std::optional<fs::path> get_notes_filepath() {
    const fs::path folder = config::REMINDERS_DATA_PATH.get();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Catches a path that exists but is something else, such as a regular file with the folder's
    // name, in case creating the directories reported no error for it.
    if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        logger()->error("Could not create notes directory {}: {}", folder.string(), ec.message());
        return std::nullopt;
    }
    return folder / NOTES_DATA_FILE;
}

std::optional<std::string> _get_cipher() {
    {
        // The inner block releases the mutex before ENCRYPTION_KEY() is called below; that
        // function locks the same mutex, and holding it across the call would deadlock.
        KeyState& s = key_state();
        std::lock_guard lock(s.mutex);
        if (s.cipher_key) return s.cipher_key;
    }
    std::string key_text = ENCRYPTION_KEY();
    auto key = crypto::fernet_key_from_text(key_text);
    if (!key) {
        logger()->critical("Failed to initialize Fernet cipher. The key may be invalid: {}",
                           key_text.empty() ? "no diary key is available"
                                            : "Fernet key must be 32 url-safe base64-encoded bytes.");
        logger()->error("CRITICAL: Notes will NOT be encrypted/decrypted properly due to Fernet key error.");
        return std::nullopt;
    }
    KeyState& s = key_state();
    std::lock_guard lock(s.mutex);
    // Another thread may have stored the cipher while the lock was free. The first one stored
    // stays, and both callers return that one.
    if (!s.cipher_key) s.cipher_key = std::move(key);
    return s.cipher_key;
}

Moment now_local() {
    using namespace std::chrono;
    const auto now = time_point_cast<microseconds>(system_clock::now());
    // localtime_r works in whole seconds, so the fraction is split off here and added back at the
    // end as `now - whole_seconds`.
    const auto whole_seconds = floor<seconds>(now);
    const std::time_t secs = system_clock::to_time_t(whole_seconds);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // std::tm counts years from 1900 and months from zero: tm_year 124 with tm_mon 1 is February
    // 2024.
    const year_month_day ymd{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                             day(static_cast<unsigned>(tm.tm_mday))};
    return local_days(ymd) + hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec) + (now - whole_seconds);
}

NoteKeys keys_of(const Moment& moment) {
    using namespace std::chrono;
    // Splits the moment at midnight: the date gives three keys and the remainder the fourth. 8
    // February 2024, 42 microseconds after 09:05:03, gives "2024", "02", "08" and
    // "09:05:03.000042". The zero padding makes text order equal time order; unpadded, day "9"
    // would sort after day "10".
    const auto day_start = floor<days>(moment);
    const year_month_day ymd{day_start};
    const hh_mm_ss<microseconds> t{moment - day_start};
    char buf[32];
    NoteKeys k;
    std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(ymd.year()));
    k.year = buf;
    std::snprintf(buf, sizeof buf, "%02u", static_cast<unsigned>(ymd.month()));
    k.month = buf;
    std::snprintf(buf, sizeof buf, "%02u", static_cast<unsigned>(ymd.day()));
    k.day = buf;
    // The casts give each argument the exact type its format specifier expects, since the count
    // types of the chrono units are left to the library.
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02lld.%06lld", static_cast<long>(t.hours().count()),
                  static_cast<long>(t.minutes().count()), static_cast<long long>(t.seconds().count()),
                  static_cast<long long>(t.subseconds().count()));
    k.time = buf;
    return k;
}

std::string strip(std::string_view s) { return text::trim(s); }

std::string notes_json_text(const Tree& tree) {
    json::Layout layout = json::Layout::indented(4);
    // The tree keeps its members in insertion order, so without sorting a note filed late for an
    // early date would be written after the newer ones. Sorting makes the text depend on the
    // content alone.
    layout.sort_keys = true;
    return json::dump(tree, layout);
}

// ---- the store ------------------------------------------------------------------------------------

NoteManager::NoteManager() : notes_data_(std::make_shared<const Tree>(Tree::object())) {
    // Must come before load_notes(), which reads through filepath_. Without a path the load counts
    // the file as missing and the diary starts empty, while save_tree() refuses to write.
    filepath_ = get_notes_filepath();
    if (!filepath_)
        logger()->error("NoteManager initialized without a valid filepath. Notes functionality will be impaired.");
    // The result is dropped on purpose: the call makes the key or logs the trouble at start-up,
    // even when there is no notes file to decrypt.
    _get_cipher();
    load_notes();
}

void NoteManager::replace_tree(std::shared_ptr<const Tree> tree) {
    // Covers the swap alone. A reader that took the former pointer keeps its tree alive and
    // unchanged until it lets go. Callers hold write_mutex_ as well, so no two replacements
    // compete.
    std::lock_guard lock(snapshot_mutex_);
    notes_data_ = std::move(tree);
}

std::shared_ptr<const Tree> NoteManager::get_all_notes_structured() const {
    std::lock_guard lock(snapshot_mutex_);
    return notes_data_;
}

// What notes.dat holds now: a tree, nothing (missing or empty), or a failure (logged).
struct NoteManager::FileRead {
    // A default FileRead therefore describes a file that is not there, which
    // take_outside_changes() uses when it skips the read.
    fileio::ReadStatus status = fileio::ReadStatus::missing;
    std::shared_ptr<const Tree> tree;  // when ok
    std::optional<fileio::FileStamp> stamp;
    // The encrypted content as it was on disk, not the decrypted text; it becomes bytes_, against
    // which the file is later compared.
    std::string bytes;  // when ok
};

NoteManager::FileRead NoteManager::read_notes_file() const {
    const std::string path = path_text(filepath_);
    FileRead out;
    const bool read_through = guard::call(logger(), "Unexpected error loading notes from '" + path + "'", [&] {
        // Taken before the read, so that a write during it is seen at the next look.
        if (filepath_) out.stamp = fileio::stamp_of(*filepath_);
        fileio::ReadResult read =
            filepath_ ? fileio::read_file(*filepath_) : fileio::ReadResult{fileio::ReadStatus::missing, {}, {}};
        if (read.status == fileio::ReadStatus::missing) {
            logger()->info("Notes file '{}' not found. Starting with empty notes.", path);
            return;
        }
        // Set ahead of the checks, so that each early return below leaves the file marked as
        // unreadable unless it says otherwise. That mark keeps save_tree() from replacing data
        // that could not be understood.
        out.status = fileio::ReadStatus::unreadable;
        if (!read.ok()) {
            logger()->error("Error loading or parsing notes from '{}': {}", path, read.error);
            return;
        }
        // A file of zero bytes holds nothing to lose, so it is treated as missing and may be
        // written over.
        if (read.data.empty()) {
            logger()->info("Notes file '{}' is empty. Starting with empty notes.", path);
            out.status = fileio::ReadStatus::missing;
            return;
        }
        auto plain = decrypt_data(read.data);
        // An empty plaintext is refused too: even a diary without notes is stored as a JSON
        // object, so an empty text cannot be a saved tree.
        if (!plain || plain->empty()) {
            logger()->error("Notes data from '{}' could not be loaded due to decryption error. Backup the file if it "
                            "contains important data.",
                            path);
            return;
        }
        auto parsed = json::parse(*plain);
        if (!parsed) {
            logger()->error("Error loading or parsing notes from '{}': the notes data is not valid JSON", path);
            return;
        }
        if (std::string why = shape_error(*parsed); !why.empty()) {
            logger()->error("Unexpected error loading notes from '{}': {}", path, why);
            return;
        }
        // `bytes` still takes the file's old content, so the migration does not look like an
        // outside change; the new form reaches the disk with the next save.
        if (migrate(*parsed))
            logger()->info("Migrated old note formats to new structure in memory. Changes will be saved on the next "
                           "write.");
        out.tree = std::make_shared<const Tree>(std::move(*parsed));
        out.bytes = std::move(read.data);
        out.status = fileio::ReadStatus::ok;
        logger()->info("Notes loaded successfully from '{}'.", path);
    });
    // An exception can strike before the status was set above, when it still says missing. Left
    // so, the next save would be free to write over a file that was not read.
    if (!read_through) out.status = fileio::ReadStatus::unreadable;
    return out;
}

void NoteManager::load_notes() {
    std::lock_guard lock(write_mutex_);
    FileRead read = read_notes_file();
    // After a failed read the diary shows an empty tree, and this flag stops that emptiness from
    // being saved over the file. take_outside_changes() differs: it keeps the tree it has.
    file_unreadable_ = read.status == fileio::ReadStatus::unreadable;
    replace_tree(read.tree ? std::move(read.tree) : std::make_shared<const Tree>(Tree::object()));
    stamp_ = read.stamp;
    bytes_ = std::move(read.bytes);
}

void NoteManager::read_if_changed() {
    std::lock_guard lock(write_mutex_);
    take_outside_changes();
}

bool NoteManager::take_outside_changes() {
    // The caller holds write_mutex_. True means that the change may go on; with no path there is
    // nothing to compare, and save_tree() then reports the failure.
    if (!filepath_) return true;
    const auto now = fileio::stamp_of(*filepath_);
    // Returning here leaves file_unreadable_ as it was, so a file that failed to load and has not
    // changed since is still refused by save_tree().
    if (fileio::unchanged_since(*filepath_, now, stamp_, &bytes_)) return true;
    FileRead read = fileio::may_be_there(*filepath_, now) ? read_notes_file() : FileRead{};
    switch (read.status) {
        case fileio::ReadStatus::ok:
            replace_tree(std::move(read.tree));
            file_unreadable_ = false;
            stamp_ = read.stamp;
            bytes_ = std::move(read.bytes);
            return true;
        case fileio::ReadStatus::missing:
            // A file gone is no record of deletions: the notes held are written back with the change.
            file_unreadable_ = false;
            stamp_ = read.stamp;
            return true;
        case fileio::ReadStatus::unreadable:
            // Kept as it is, and read again at the next change.
            if (!file_unreadable_)
                logger()->error("Error saving notes to '{}': the file changed since it was read and cannot be read "
                                "now; it is kept as it is.",
                                path_text(filepath_));
            // stamp_ and bytes_ keep describing the last good state, so the next look still finds
            // a difference and reads again. The message above is logged just on the step from
            // readable to unreadable.
            file_unreadable_ = true;
            return false;
    }
    return false;
}

bool NoteManager::save_notes() {
    std::lock_guard lock(write_mutex_);
    // Writes the held tree without calling take_outside_changes() first, unlike change_and_save().
    // The temporary snapshot pointer lives until the end of the statement, so the tree outlasts
    // the save.
    return save_tree(*get_all_notes_structured());
}

bool NoteManager::save_tree(const Tree& tree) {
    // The caller holds write_mutex_, because stamp_ and bytes_ are set at the end. The tree in
    // memory is not touched: publishing what was saved is left to the caller.
    if (!filepath_) {
        logger()->error("Cannot save notes: filepath is not set.");
        return false;
    }
    const std::string path = filepath_->string();
    // Without this check, a failed load followed by one new note would replace the whole diary on
    // disk with that single note.
    if (file_unreadable_) {
        logger()->error("Notes file '{}' was not overwritten: it could not be read when the diary was loaded.", path);
        return false;
    }
    std::error_code ec;
    fs::create_directories(filepath_->parent_path(), ec);
    if (ec) {
        logger()->error("Error saving notes to '{}': {}", path, ec.message());
        return false;
    }
    const auto key = _get_cipher();
    if (!key) {
        logger()->error("Unexpected error saving notes to '{}': no cipher for the diary key", path);
        return false;
    }
    // An exception while dumping or encrypting yields the empty fallback, so it ends in the same
    // refusal as a failed encryption, before the file is touched.
    const auto token = guard::call(logger(), "Unexpected error saving notes to '" + path + "'",
                                   std::optional<std::string>(),
                                   [&] { return crypto::fernet_encrypt(notes_json_text(tree), *key); });
    if (!token) {
        logger()->error("Unexpected error saving notes to '{}': the notes could not be encrypted", path);
        return false;
    }
    if (auto written = fileio::write_atomic(*filepath_, *token, 0600); !written.ok()) {
        logger()->error("Error saving notes to '{}': {}", path, written.error);
        return false;
    }
    // Records the program's own write, so that the next look does not take it for an outside
    // change. The token itself must be kept: Fernet uses a fresh random IV and a timestamp, so
    // encrypting the same tree again gives different bytes.
    stamp_ = fileio::stamp_of(*filepath_);
    bytes_ = *token;
    logger()->info("Notes saved successfully to '{}'.", path);
    return true;
}

template <class Change>
store::ActResult NoteManager::change_and_save(Change change) {
    // Held from the look at the file to the swap of the tree, so a second change starts from the
    // result of the first and neither is lost. snapshot_mutex_ is taken inside it; taking the two
    // in the opposite order elsewhere could deadlock.
    std::lock_guard lock(write_mutex_);
    auto failed = [](std::string why) {
        store::ActResult r = store::ActResult::of(store::Outcome::failed);
        r.error = std::move(why);
        return r;
    };
    return guard::call(logger(), "Unexpected error changing the notes", failed("unexpected error"), [&] {
        if (!take_outside_changes()) return store::ActResult::of(store::Outcome::unreadable);
        // A deep copy, so snapshots already handed out stay as they were, and a change that
        // refuses or throws halfway is simply dropped with the copy.
        auto next = std::make_shared<Tree>(*get_all_notes_structured());
        store::ActResult result = change(*next);
        if (!result.done()) return result;
        if (!save_tree(*next)) return failed("the notes could not be saved");
        // Follows the save, so a failed write needs no undoing: the tree in memory has not moved
        // yet.
        replace_tree(std::move(next));
        return result;
    });
}

namespace {

// A note's record compared as the user sees it: its text and its mood.
const std::vector<std::string>& note_fields() {
    // Updates and deletions compare the same list. A field added to the record has to be named
    // here too, or a change to it elsewhere would not count as a conflict.
    static const std::vector<std::string> fields{"text", "mood"};
    return fields;
}

store::ActResult refused_as_changed(const Tree& now) {
    // Carries the text the note has now, so that the caller can show what the refusal is about.
    return store::ActResult::of(store::Outcome::changed, json::string_or(now, "text", ""));
}

void log_missing(const char* act, const SeenNote& seen) {
    logger()->warn("Attempted to {} non-existent note at path: {}/{}/{}/{}", act, seen.year, seen.month, seen.day,
                   seen.time_key);
}

}  // namespace

bool NoteManager::add_note(const Moment& dt_obj, const std::string& note_text, const std::string& mood_key) {
    return change_and_save([&](Tree& tree) {
        // A copy, because it may be moved on. The keys are worked out anew after each step, so the
        // carry is right: if 23:59:59.999999 is taken, the note goes to 00:00:00.000000 of the
        // next day.
        Moment at = dt_obj;
        NoteKeys k = keys_of(at);
        // Another copy of the program may have filed a note at this very moment.
        while (find_note(tree, k.year, k.month, k.day, k.time)) k = keys_of(at += std::chrono::microseconds(1));
        // operator[] creates the year, month and day that do not exist yet, so the first note of a
        // month needs no preparation.
        tree[k.year][k.month][k.day][k.time] = Tree{{"text", strip(note_text)}, {"mood", mood_key}};
        return store::ActResult::of(store::Outcome::done);
    }).done();
}

store::ActResult NoteManager::update_note(const SeenNote& seen, const DiaryNote& opened, const std::string& new_text,
                                          const std::string& new_mood) {
    const Tree edited{{"text", strip(new_text)}, {"mood", new_mood}};
    return change_and_save([&](Tree& tree) {
        const Tree* now = find_note(tree, seen.year, seen.month, seen.day, seen.time_key);
        // Used as it stands just when the note is absent and `seen.note` is null; a note that is
        // present replaces it with the merged record below.
        Tree record = edited;  // filed again: the user heard it was gone
        if (!now && !seen.note.is_null()) {
            log_missing("update", seen);
            return store::ActResult::of(store::Outcome::gone);
        }
        if (now) {
            // Say the user saw and opened "Rain" with mood "sad" and changed the mood to "happy",
            // while the file now says "Rain again", "sad". The result is "Rain again", "happy".
            // When `seen.note` is null there is no earlier state to compare with, so an empty
            // object takes its place.
            store::FieldMerge merge =
                store::merge_fields(seen.note.is_null() ? Tree::object() : seen.note, opened, edited, *now, note_fields());
            // One conflicting field refuses the whole edit; the fields that could have been merged
            // are not written either.
            if (!merge.conflicts.empty()) {
                store::ActResult refused = refused_as_changed(*now);
                refused.conflicts = std::move(merge.conflicts);
                return refused;
            }
            record = std::move(merge.record);
        }
        tree[seen.year][seen.month][seen.day][seen.time_key] = std::move(record);
        return store::ActResult::of(store::Outcome::done);
    });
}

store::ActResult NoteManager::delete_note(const SeenNote& seen) {
    return change_and_save([&](Tree& tree) {
        const Tree* now = find_note(tree, seen.year, seen.month, seen.day, seen.time_key);
        if (!now) {
            log_missing("delete", seen);
            return store::ActResult::of(store::Outcome::gone);
        }
        // Checked before anything is erased, so a note rewritten elsewhere is not deleted on the
        // strength of its older content.
        if (!store::same_fields(seen.note, *now, note_fields())) return refused_as_changed(*now);
        Tree& year = tree[seen.year];
        Tree& month = year[seen.month];
        Tree& day = month[seen.day];
        day.erase(seen.time_key);
        // Works outwards so that no empty level stays behind: deleting the sole note of 2024/02/08
        // removes "08", then "02", then "2024". `day` dangles once it is erased from `month`, so
        // each reference is last used before its own removal.
        if (day.empty()) month.erase(seen.day);
        if (month.empty()) year.erase(seen.month);
        if (year.empty()) tree.erase(seen.year);
        return store::ActResult::of(store::Outcome::done);
    });
}

std::optional<DiaryNote> NoteManager::get_note_by_path(const std::string& year_str, const std::string& month_str,
                                                       const std::string& day_str, const std::string& time_key) const {
    // The local pointer keeps the snapshot alive while `note` points into it; the caller gets a
    // copy that does not depend on it.
    auto tree = get_all_notes_structured();
    const Tree* note = find_note(*tree, year_str, month_str, day_str, time_key);
    if (!note) return std::nullopt;
    return *note;
}

std::vector<std::pair<std::string, int>> mood_counts_in(const Tree& tree, int year, int month) {
    std::vector<std::pair<std::string, int>> counts;
    char month_key[16];
    // The keys are zero-padded, so February has to be looked up as "02"; "2" would find nothing.
    std::snprintf(month_key, sizeof month_key, "%02d", month);
    const Tree* year_map = child(tree, std::to_string(year));
    const Tree* month_map = year_map ? child(*year_map, month_key) : nullptr;
    if (!month_map) return counts;
    for (const auto& [day_key, day] : month_map->items()) {
        // Starts afresh for each day, so a mood counts once a day however many notes carry it.
        // "sad", "sad", "happy" on one day and "sad" on the next give sad 2, happy 1.
        std::set<std::string> counted;
        for (const auto& [time_key, note] : day.items()) {
            const std::string mood = json::string_or(note, "mood");
            if (mood.empty() || !counted.insert(mood).second) continue;
            // A search through a vector rather than a map, because the result keeps the order in
            // which the moods first appear.
            auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == mood; });
            if (it == counts.end()) counts.emplace_back(mood, 1);
            else ++it->second;
        }
    }
    return counts;
}

std::map<std::string, int> NoteManager::get_mood_counts_for_month(int year, int month) const {
    const auto counts = mood_counts_in(*get_all_notes_structured(), year, month);
    // The map sorts by mood key, so the order of first appearance is lost here; callers that need
    // it use mood_counts_in().
    return {counts.begin(), counts.end()};
}

void forget_key_for_tests() {
    KeyState& s = key_state();
    std::lock_guard lock(s.mutex);
    // Both have to go: _get_cipher() answers from the cipher alone, and with just that cleared it
    // would be rebuilt from the remembered text.
    s.key_text.clear();
    s.cipher_key.reset();
}

}  // namespace orvane::notes
