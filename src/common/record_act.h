#pragma once
// Every act on a stored record goes one way: the store's act takes the record as the user saw
// it and the change, and, under the store's lock, reads the file as it is now and then makes the
// change on that, merges a save field by field, or refuses. Dialogs hold copies only to show
// them; they never write a store file or decide an act from their copy.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::store {

// How an act on a record ended.
enum class Outcome {
    done,        // made on what the file holds now
    changed,     // refused: the record changed elsewhere in what the act depends on
    gone,        // refused: no file holds the record any more
    moved,       // the record was renamed or moved elsewhere: `now` is its name there, `where` its file
    other,       // refused: the record's file now holds another record, named by `now`
    unreadable,  // refused: the store cannot be read at this moment; it is kept as it is
    failed,      // the write failed
};

struct ActResult {
    Outcome outcome = Outcome::failed;
    // With `changed`: what the record is called in the file now, for the user to be told.
    std::string now;
    // With `moved`: the file that holds the record now.
    std::string where;
    // With a merged save: the fields changed on both sides (kept as the file holds them
    // unless the user chose their own).
    std::vector<std::string> conflicts;
    std::string error;  // the reason, for the log

    bool done() const { return outcome == Outcome::done; }
    static ActResult of(Outcome o, std::string now_name = {}) {
        ActResult r;
        r.outcome = o;
        r.now = std::move(now_name);
        return r;
    }
};

// A save merged field by field onto what the file holds now. A field is the user's change where
// `edited` differs from `opened` (the record as the dialog opened with it); only those fields are
// taken from `edited`, the others stay as `current` holds them. A field that `current` changed
// since `seen` (what was read when the dialog opened) to another value than the user's is a
// conflict: kept as `current` holds it unless `mine_wins`. `keys` names the fields that may be
// merged; empty, every key of the four records. A field missing from `edited` is removed.
struct FieldMerge {
    nlohmann::ordered_json record;
    std::vector<std::string> conflicts;  // in the order of `keys` (or of first appearance)
};
FieldMerge merge_fields(const nlohmann::ordered_json& seen, const nlohmann::ordered_json& opened,
                        const nlohmann::ordered_json& edited, const nlohmann::ordered_json& current,
                        const std::vector<std::string>& keys = {}, bool mine_wins = false);

// The same where the dialog opened with the record as it was read.
inline FieldMerge merge_fields(const nlohmann::ordered_json& seen, const nlohmann::ordered_json& edited,
                               const nlohmann::ordered_json& current, bool mine_wins = false) {
    return merge_fields(seen, seen, edited, current, {}, mine_wins);
}

// Whether the fields `keys` hold the same values in both records (a missing field equals only
// a missing field): what an act depends on is still as the user saw it.
bool same_fields(const nlohmann::ordered_json& seen, const nlohmann::ordered_json& now,
                 const std::vector<std::string>& keys);

}  // namespace orvane::store
