#pragma once
// The routine files: one JSON object per routine in the "routines" folder beside "data",
// named after the routine. Writes are atomic and go one at a time (one lock for the folder);
// a save never replaces another routine's file.
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/folder_watch.h"
#include "common/record_act.h"
#include "routines/routine_types.h"

namespace orvane::feedback {
class Feedback;
}

namespace orvane::routines {

inline const std::string ROUTINE_FILE_EXT = ".json";
// The file name of a routine whose name leaves nothing for a file name.
inline const std::string UNNAMED_ROUTINE_FILENAME = "unnamed_routine.json";

// The routines folder, created (with its parents) when missing; nothing, logged, when it
// cannot be.
std::optional<std::filesystem::path> get_routines_dir();

// The file stem of a routine name: "unnamed_routine" for an empty name; otherwise only word
// characters of any script, white space and "-" are kept, the ends trimmed, each space made
// "_" and the rest lower-cased. May be empty.
std::string sanitize_filename(const std::string& name);
// The file name a routine of that name is stored under (never the bare extension).
std::string routine_filename(const std::string& name);
// The file name of a record: its "name", or "unnamed" when it has none.
std::string routine_filename_of(const RoutineRecord& record);
// A plain name of a routine file of the folder: no folder part, ends in ".json".
bool is_routine_filename(const std::string& name);

// Only a stored JSON true switches a routine on; any other value (a text, a number) leaves it
// off, as the manager lists it.
bool is_enabled(const RoutineRecord& record);

// Every routine file of the folder that holds a JSON object, in listing order, each with
// "original_filename" set to its file's name. Other files are logged and left out.
std::vector<RoutineRecord> load_routines();

// A routine file that is there but cannot be read: it never runs and is never written over
// (a save under its name sets it aside first), but it is listed, so it can be seen and deleted.
struct DamagedRoutineFile {
    std::string filename;
    std::string error;
};
struct RoutineListing {
    std::vector<RoutineRecord> routines;     // as load_routines gives them
    std::vector<DamagedRoutineFile> damaged;  // in listing order
};
RoutineListing list_routines();

// load_routines for a reader that comes back every few seconds: a file whose stamp (inode,
// size, times; fileio::stamp_of) is unchanged and had settled at the last call is not read and
// parsed again (its record is the very same object), and an unusable one is logged once until it changes. A file
// that turns unusable is said once, by its name. The folder is watched, so while nothing in it
// changes a call lists nothing and stats only the files the watch cannot follow (links); it is
// swept anyway once a minute, and whenever the watch cannot be kept.
class RoutineFolderReader {
public:
    RoutineFolderReader();
    ~RoutineFolderReader();
    RoutineFolderReader(const RoutineFolderReader&) = delete;
    RoutineFolderReader& operator=(const RoutineFolderReader&) = delete;

    std::vector<std::shared_ptr<const RoutineRecord>> load();
    // Whether `record`, as the last load gave it for `filename`, is what that file holds now:
    // one stat of the file, and the folder's notices so far.
    bool holds(const std::string& filename, const RoutineRecord* record);

private:
    struct Seen {
        std::optional<fileio::WatchedFolder::Kept> stamp;  // nothing: the file was not stamped
        std::shared_ptr<const RoutineRecord> record;       // null: the file could not be used
        bool damaged = false;                               // there, but not readable as a routine
    };
    std::vector<std::shared_ptr<const RoutineRecord>> sweep(const std::filesystem::path& dir);

    std::map<std::string, Seen> seen_;
    std::vector<std::shared_ptr<const RoutineRecord>> last_;
    std::filesystem::path dir_;  // of the last load
    fileio::WatchedFolder folder_;
};

// Why a routine of this name cannot be stored, asked before a save so the user can choose
// another: its file name is longer than the folder allows, or its file holds another routine
// (whose name is given). Nothing when it can be (also when the file is the routine's own,
// `own_filename`, or the routine renamed there from it elsewhere, or cannot be read: a save sets that aside; and when the name is unchanged in
// `own_filename`, which the save keeps).
struct RefusedName {
    enum class Why { too_long, taken } why;
    std::string other_name;
};
std::optional<RefusedName> refused_name(const std::string& name, const std::optional<std::string>& own_filename);

// Writes the whole record to the file of its name. With `original_filename` (the file it was
// loaded from) a rename removes that file afterwards. Refused when the file of the new name
// holds another routine. False, spoken and logged, on failure.
bool save_routine(const RoutineRecord& routine_data, const std::optional<std::string>& original_filename = std::nullopt);
// Removes one routine file; false when there is none or it cannot be removed (logged).
bool delete_routine(const std::string& routine_filename);

// A copy for the duplicate command: named "<name> (Copy)" (or "(Copy 2)", "(Copy 3)"... when
// that file is taken), disabled, without "original_filename". Not saved.
RoutineRecord make_duplicate(const RoutineRecord& source);

// Reads one routine file under the folder's lock, lets `change` edit the record and writes
// it back in the same layout, so that two writers never interleave.
enum class UpdateResult { written, missing, unreadable, failed };
UpdateResult update_routine_file(const std::string& routine_filename, const std::function<void(RoutineRecord&)>& change,
                                 std::string* error = nullptr);

// The acts of the routine manager and editor, each on the routine as the user saw it: `seen`
// is the record as listed, with its "original_filename". A routine is known by the file it
// came from and its name: in the file it was listed from, the routine of its name; elsewhere,
// a file that records it was saved from that file (renamed by a second copy), or one of its
// name that holds what was seen (a file renamed outside). Under the folder's lock it is found
// as the folder holds it now, and the act is made only on that routine and only when it still
// holds what the act depends on. A rename is followed: the act is made there and answers
// `moved` (`now` its name, `where` its file). Otherwise it is refused, and nothing is written:
// `changed` (`now` names it as it is now), `other` (its file holds another routine, `now`),
// `gone` (no file holds it), or `unreadable` (the file is kept as it is). A refusal is logged;
// the caller says it.
//
// Delete: the whole routine as seen (nothing the user did not see is deleted).
store::ActResult delete_seen_routine(const RoutineRecord& seen);
// A damaged file as listed: deleted only while it still cannot be read; one that now reads
// as a routine is `changed`, naming it.
store::ActResult delete_damaged_routine_file(const std::string& filename);
// Run Now and Duplicate read the routine as its file holds it now; `current` gets it (with its
// file) when it still holds what the act takes from it (Run Now: its actions; Duplicate:
// everything but its state, which a copy does not keep).
enum class SeenAct { run, duplicate };
store::ActResult read_seen_routine(const RoutineRecord& seen, SeenAct act, RoutineRecord* current);
// Duplicate: a copy of the routine as its file holds it, saved under a free name (make_duplicate),
// written under the same lock; `copy_name` gets the copy's name.
store::ActResult duplicate_seen_routine(const RoutineRecord& seen, std::string* copy_name = nullptr);
// The routine `seen` as the folder holds it now, with its file; nothing when no file holds it.
std::optional<RoutineRecord> find_routine(const RoutineRecord& seen);
// The Toggle Routine action: the routine of `name` listed from `filename` (the file alone
// without a name), found as above, gets `enabled` = `state` and nothing else.
store::ActResult switch_routine(const std::string& filename, const std::string& name, bool state);

// The user's answers to a save's questions so far.
struct SaveAnswer {
    std::vector<std::string> answered;  // the fields asked about, answered with `mine_wins`
    bool mine_wins = false;
    std::string onto;    // a `moved` answered: save onto the routine in this file
    bool whole = false;  // `other` or `gone` answered: store the user's routine whole, on its own
};
// The editor's save of a stored routine. On the same routine, only the fields the user changed
// (`edited` against `opened`, the editor's record as it opened on `seen`) are written onto what
// its file holds now, the others stay as the file holds them; a rename moves the file as
// save_routine does, and without one the file stays where it is. A field changed in the file
// since `seen` to another value than the user's is a conflict: the save is refused as
// `changed` with the conflicts until the user has answered every one, and then those fields
// are the file's, or the user's with `mine_wins`. Renamed elsewhere: `moved` until the user
// answered to save onto it. Its file holding another routine (`other`), or none (`gone`): with
// `whole`, the user's routine as edited is stored in a file of its own (`where`) and the other
// left as it is; never a mix of the two. `saved` gets what was stored, with its file.
store::ActResult save_edited_routine(const RoutineRecord& seen, const RoutineRecord& opened, const RoutineRecord& edited,
                                     const SaveAnswer& answer = {}, RoutineRecord* saved = nullptr);

// The exact text of a routine file: 4-space indent, ASCII escapes, CR LF, no final break.
std::string routine_file_text(const RoutineRecord& record);

// Where the component's texts are spoken (handed in at start-up).
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

}  // namespace orvane::routines
