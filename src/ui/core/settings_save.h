#pragma once
// Every change of a setting the user asks for goes one way: made and stored in one act, and
// said as done only when config.ini holds it; otherwise the failure is said and the old value
// stays in effect.
#include <functional>
#include <string>

#include "config/config.h"

namespace orvane::ui {

// How the answer reaches the user: the program's own speech and sounds when empty; the
// dialogs that speak through a handle of their own pass it.
struct SettingsVoice {
    std::function<void(const std::string&)> speak;
    std::function<void(const std::string&)> play;
};

// Says that the settings could not be saved, and what is in effect: the previous settings, or
// `in_effect` (translated) where the change could not simply be undone.
void say_settings_not_saved(const config::TranslateFn& _, const SettingsVoice& voice = {},
                            const std::string& in_effect = {});

// Makes `change` (it only assigns settings) and stores it (config::change_settings): true when
// stored; otherwise the failure is said (with `in_effect`, as above), every setting keeps its old
// value, and false.
bool save_settings(const std::function<void()>& change, const config::TranslateFn& _,
                   const SettingsVoice& voice = {}, const std::string& in_effect = {});

}  // namespace orvane::ui
