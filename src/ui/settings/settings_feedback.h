#pragma once
// What the settings dialog and its pages say and play goes through here: the program's own
// speech and sounds once the main window hands them out, a fake in tests.
#include <functional>
#include <memory>
#include <string>

#include <wx/string.h>

#include "config/config.h"
#include "feedback/feedback.h"
#include "ui/core/settings_save.h"

class wxWindow;

namespace orvane::ui::settings_ui {

void set_feedback(std::shared_ptr<feedback::Feedback> feedback);
void speak(const std::string& text);
// Said on the program's own (an end that came while its window was closed): no key drops it.
void speak_notice(const std::string& text);
void play(const std::string& sound);

// A translated template with its one "{}" filled in.
std::string fill(const std::string& tmpl, const std::string& value);

// A modal error box with one OK button, over `parent`.
void show_error(wxWindow* parent, const std::string& message, const std::string& caption);

// The settings pages' voice for the answers of ui::save_settings.
SettingsVoice voice();
// config.ini could not be written: said as a failure, never as "saved".
void report_settings_not_saved(const config::TranslateFn& _);
// ui::save_settings in the pages' voice.
bool save(const std::function<void()>& change, const config::TranslateFn& _);

}  // namespace orvane::ui::settings_ui
