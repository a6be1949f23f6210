/*
 * Stores a change of settings and, when that fails, logs the store's error and tells the user by
 * speech and sound. The user hears only the general message, never the error itself.
 */
#include "ui/core/settings_save.h"

#include "common/log.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"

namespace orvane::ui {

void say_settings_not_saved(const config::TranslateFn& _, const SettingsVoice& voice, const std::string& in_effect) {
    const std::string text = in_effect.empty()
                                 ? _("The settings could not be saved. The previous settings stay in effect.")
                                 : _("The settings could not be saved.") + " " + in_effect;
    // Speech and sound fall back separately, so a voice with only `speak` set still plays through
    // the program's own sounds.
    voice.speak ? voice.speak(text) : nvda::speak(text);
    voice.play ? voice.play("error.wav") : sounds::play("error.wav");
}

bool save_settings(const std::function<void()>& change, const config::TranslateFn& _, const SettingsVoice& voice,
                   const std::string& in_effect) {
    const store::ActResult stored = config::change_settings(change);
    if (stored.done()) return true;
    log::get("ui")->warn("A change of settings was not stored: {}", stored.error);
    say_settings_not_saved(_, voice, in_effect);
    return false;
}

}  // namespace orvane::ui
