#pragma once
// What the diary's dialogs and launchers say and play goes through here: the program's own
// speech and sounds once the main window hands them out, a fake in tests.
#include <memory>
#include <string>

#include "config/config.h"
#include "feedback/feedback.h"

namespace orvane::ui::diary {

void set_feedback(std::shared_ptr<feedback::Feedback> feedback);
void speak(const std::string& text);
void play(const std::string& sound);

// What the user is told of a diary file that could not be read (and is kept as it is).
std::string unreadable_text(const config::TranslateFn& _);

}  // namespace orvane::ui::diary
