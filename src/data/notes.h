#pragma once
// The diary: notes with a mood, held in memory as one tree (year, month, day, time of day)
// and on disk as notes.dat, one Fernet token of the tree's JSON text. The diary key also
// locks the diary password file of the settings component.
//
//   notes::NoteManager diary;                      // loads notes.dat
//   diary.add_note(notes::now_local(), "Rain again.", "sad");
//   auto tree = diary.get_all_notes_structured();  // an immutable snapshot, any thread
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fileio.h"
#include "common/record_act.h"

namespace orvane::notes {

inline constexpr const char* NOTES_DATA_FILE = "notes.dat";
// The user's own diary key when the installation supplies none (beside notes.dat, 0600).
inline constexpr const char* NOTES_KEY_FILE = "notes.key";

// The diary key in its Fernet text form (44 URL-safe base64 characters): the installation's
// NOTES_ENCRYPTION_KEY, else the user's key file, made at first use and never changed.
// Empty when there is none (logged, never with the key); the next call tries again.
std::string ENCRYPTION_KEY();

// The data folder (made when missing) joined with notes.dat; nothing when the folder cannot
// be made (logged).
std::optional<std::filesystem::path> get_notes_filepath();

// The raw key of the shared notes cipher, made on the first call that succeeds and kept for
// the life of the process; nothing when no cipher can be made (logged every time).
std::optional<std::string> _get_cipher();
// Forgets the key and the cipher, so the next use reads them anew (tests with a fresh home).
void forget_key_for_tests();

// year "%Y" -> month "%m" -> day "%d" -> time "%H:%M:%S.%f" -> DiaryNote {"mood", "text"}.
using Tree = nlohmann::ordered_json;
using DiaryNote = nlohmann::ordered_json;
// A local date and time of day, to the microsecond.
using Moment = std::chrono::local_time<std::chrono::microseconds>;
Moment now_local();

// The four keys a note is filed under.
struct NoteKeys {
    std::string year, month, day, time;
};
NoteKeys keys_of(const Moment& moment);

// Without white space at either end (every character Unicode counts as white space).
std::string strip(std::string_view text);

// The exact plaintext of notes.dat: indented by four, keys sorted, ASCII escapes, no final
// line break.
std::string notes_json_text(const Tree& tree);

// A note as the user saw it: the keys it is filed under (its identity) and its record as read;
// a null record stands for a note the user heard was gone.
struct SeenNote {
    std::string year, month, day, time_key;
    DiaryNote note;
};

// Mood key -> the number of days of that month of `tree` on which it occurs, in the order the
// moods first appear (days in the tree's order).
std::vector<std::pair<std::string, int>> mood_counts_in(const Tree& tree, int year, int month);

class NoteManager {
public:
    // Loads notes.dat; a missing, empty or unreadable file leaves the diary empty.
    NoteManager();
    NoteManager(const NoteManager&) = delete;
    NoteManager& operator=(const NoteManager&) = delete;

    // Each change is made under the store's lock on what notes.dat holds now (read again when it
    // changed) and written at once; on a failed save it is taken back, so memory and disk agree.
    // A file that cannot be read now is kept as it is and the change refused (file_unreadable()
    // tells). A note already filed at that moment elsewhere is never replaced: the new one takes
    // the next free microsecond. True when the note is stored and saved.
    bool add_note(const Moment& dt_obj, const std::string& note_text, const std::string& mood_key);
    // The user's edit of the note they saw, merged onto the note as the file holds it now: only
    // what the user changed (where the edit differs from `opened`, the note the editor opened
    // with) is written, the rest stays as the file has it. Refused, nothing written: `changed`
    // when a field the user changed was changed elsewhere since `seen` to another value (`now`:
    // the note's text now); `gone` when no note is under its keys now, unless the user heard it
    // was gone (a null `seen.note`): then it is filed there again as edited.
    store::ActResult update_note(const SeenNote& seen, const DiaryNote& opened, const std::string& new_text,
                                 const std::string& new_mood);
    // Deletes the note the user saw; refused: `changed` when its text or mood is no longer as
    // seen (`now`: its text now), `gone` when it is no longer there.
    store::ActResult delete_note(const SeenNote& seen);

    std::optional<DiaryNote> get_note_by_path(const std::string& year_str, const std::string& month_str,
                                              const std::string& day_str, const std::string& time_key) const;
    // The whole tree as it stands now; it never changes afterwards, so any thread may walk it.
    std::shared_ptr<const Tree> get_all_notes_structured() const;
    // Mood key -> the number of days of that month on which it occurs.
    std::map<std::string, int> get_mood_counts_for_month(int year, int month) const;

    // Loads notes.dat into the tree (the constructor does).
    void load_notes();
    // Reads notes.dat again when it changed since it was last read or written (as the diary
    // opens, and at each look of its view); one that cannot be read then keeps the tree and
    // makes file_unreadable() true.
    void read_if_changed();
    // Writes the current tree; false when it is not on disk.
    bool save_notes();

    const std::optional<std::filesystem::path>& filepath() const { return filepath_; }
    // notes.dat exists but could not be read: it is never written over while the program runs.
    bool file_unreadable() const { return file_unreadable_; }

private:
    struct FileRead;
    FileRead read_notes_file() const;
    // Reads notes.dat again when it changed since it was last read or written; false when it
    // cannot be read now.
    bool take_outside_changes();
    bool save_tree(const Tree& tree);
    // Applies `change` to a copy of the tree as the file holds it now and keeps the copy only
    // when it is saved; a change that answers anything but `done` writes nothing.
    template <class Change>
    store::ActResult change_and_save(Change change);
    void replace_tree(std::shared_ptr<const Tree> tree);

    std::optional<std::filesystem::path> filepath_;
    std::atomic<bool> file_unreadable_{false};
    std::mutex write_mutex_;             // one change at a time, its save included
    mutable std::mutex snapshot_mutex_;  // guards the pointer only
    std::shared_ptr<const Tree> notes_data_;
    // The file as last read or written; under write_mutex_.
    std::optional<fileio::FileStamp> stamp_;
    std::string bytes_;
};

}  // namespace orvane::notes
