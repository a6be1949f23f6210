#pragma once
// The one line that shows a routine condition or action in the routine editor's lists: the
// type's label in the current language and, for most types, ": " and what its parameters say.
// Stored values are shown as they stand (placeholders unexpanded); cuts count characters.
#include <string>

#include "config/config.h"
#include "routines/routine_types.h"

namespace orvane::routines {

// `_` translates the fixed words of the details; the label is translated by the type tables.
// A missing or non-object `params` counts as empty; a missing key takes the line's default.
std::string get_item_display_string(const RoutineItem& item, const config::TranslateFn& _);

// What the type of an item is called: its label, the key in title case for a type the tables do
// not know, and "Item without a type" for an empty key.
std::string shown_type(const std::string& type, const config::TranslateFn& _);

}  // namespace orvane::routines
