#pragma once
// What the diary's dialogs and launchers say and play goes through here: the program's own
// speech and sounds once the main window hands them out, a fake in tests.
#include <memory>
#include <string>

#include "feedback/feedback.h"

namespace orvane::ui::diary {

void set_feedback(std::shared_ptr<feedback::Feedback> feedback);
void speak(const std::string& text);
void play(const std::string& sound);

}  // namespace orvane::ui::diary
