#pragma once
// Reading a routine record as the routine dialogs show it; a hand-edited file may hold any
// kind of value, and none of them fails.
#include <string>

#include "routines/routine_types.h"

namespace orvane::ui::routine_fields {

using routines::RoutineRecord;

inline const RoutineRecord& no_items() {
    static const RoutineRecord empty = RoutineRecord::array();
    return empty;
}

// The record's list under `key`; an empty one when it has none.
inline const RoutineRecord& list_or_none(const RoutineRecord& routine, const char* key) {
    if (!routine.is_object()) return no_items();
    auto it = routine.find(key);
    return it != routine.end() && it->is_array() ? *it : no_items();
}

// Only a stored true counts.
inline bool switched_on(const RoutineRecord& routine, const char* key) {
    if (!routine.is_object()) return false;
    auto it = routine.find(key);
    return it != routine.end() && it->is_boolean() && it->get<bool>();
}

inline bool has(const RoutineRecord& routine, const char* key) {
    return routine.is_object() && routine.contains(key) && !routine[key].is_null();
}

// A text as stored, any other value in its JSON form; empty when missing.
inline std::string text_of(const RoutineRecord& routine, const char* key) {
    if (!has(routine, key)) return {};
    const RoutineRecord& v = routine[key];
    return v.is_string() ? v.get<std::string>() : v.dump();
}

}  // namespace orvane::ui::routine_fields
