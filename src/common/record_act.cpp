/*
 * Merges an edited record into the current one field by field, and tells whether chosen fields
 * still match. Both rest on same_field, which compares a field's presence and its value. The merge
 * starts from the current record, skips the fields the user left alone, and takes the others from
 * the edited record unless a conflict keeps the current value.
 */
#include "common/record_act.h"

#include <algorithm>

namespace orvane::store {
namespace {

using Json = nlohmann::ordered_json;

const Json& missing() {
    static const Json none;  // null stands for "no such field": stored nulls are compared apart below
    return none;
}

bool has(const Json& record, const std::string& key) { return record.is_object() && record.contains(key); }

const Json& field(const Json& record, const std::string& key) {
    return has(record, key) ? record.at(key) : missing();
}

// Values compared as data: the order of an object's keys is layout, not content.
bool same_value(const Json& a, const Json& b) {
    // ordered_json compares objects in key order; converted to plain json the keys are sorted at
    // every depth, so {"a":1,"b":2} equals {"b":2,"a":1}.
    if (a.is_object() && b.is_object()) return nlohmann::json(a) == nlohmann::json(b);
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!same_value(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

// Presence is compared too, since field gives null both for a missing key and for a stored null.
bool same_field(const Json& a, const Json& b, const std::string& key) {
    return has(a, key) == has(b, key) && same_value(field(a, key), field(b, key));
}

void add_keys(std::vector<std::string>& keys, const Json& record) {
    if (!record.is_object()) return;
    for (const auto& [key, value] : record.items())
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

}  // namespace

FieldMerge merge_fields(const Json& seen, const Json& opened, const Json& edited, const Json& current,
                        const std::vector<std::string>& keys, bool mine_wins) {
    std::vector<std::string> all = keys;
    if (all.empty()) {
        add_keys(all, current);
        add_keys(all, edited);
        add_keys(all, opened);
        add_keys(all, seen);
    }
    FieldMerge merge;
    merge.record = current.is_object() ? current : Json::object();
    for (const std::string& key : all) {
        if (same_field(opened, edited, key)) continue;  // not the user's change
        const bool theirs_changed = !same_field(current, seen, key);
        // With 1 in seen and opened and 2 in edited, a current 3 is a conflict and stays 3 unless
        // mine_wins; a current 2 is none, as both sides agree.
        const bool conflict = theirs_changed && !same_field(current, edited, key);
        if (conflict) merge.conflicts.push_back(key);
        if (conflict && !mine_wins) continue;
        if (has(edited, key)) merge.record[key] = edited.at(key);
        else merge.record.erase(key);
    }
    return merge;
}

bool same_fields(const Json& seen, const Json& now, const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        if (!same_field(seen, now, key)) return false;
    return true;
}

}  // namespace orvane::store
