#pragma once
// The registries that tie the stored type keys of conditions and actions to their checkers,
// runners and labels, and the English weekday names routines store.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "routines/routine_types.h"

namespace orvane::routines {

inline constexpr int CHECK_INTERVAL_SECONDS = 1;

// English weekday names, Monday first: the keys of a weekday condition's days, whatever the
// language of the interface.
inline const std::vector<std::string> WEEKDAYS_EN{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
// The same names in the active language, at the moment of the call.
std::vector<std::string> get_translated_weekdays();

// Condition type key to checker, and action type key to runner; built once, read from any
// thread. A type that is not there counts as a false condition and as an action to skip.
const ConditionCheckers& CONDITION_CHECKERS();
const ActionRunners& ACTION_RUNNERS();

// A type as the routine editor offers it: its key and its label, translated at each call.
struct TypeMeta {
    std::string key;
    std::string english;
    std::string label() const;
};
// In the order the editor lists them.
const std::vector<TypeMeta>& CONDITION_META();
const std::vector<TypeMeta>& ACTION_META();
// The label of a type key, looked up among the conditions first, then the actions.
std::optional<std::string> type_label(std::string_view key);

// Hotkey conditions are fired by the routine hotkey service, never by the check loop.
bool check_global_hotkey(const Params& params, const ConditionContext& ctx);

}  // namespace orvane::routines
