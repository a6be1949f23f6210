#pragma once
// What the task editor and the task tree share: where they speak, play and score, and the
// guard around their handlers.
#include <memory>
#include <string>

#include <wx/string.h>

#include "common/guard.h"


namespace orvane::feedback {
class Feedback;
}
namespace orvane::gamification {
class GamificationManager;
}

namespace orvane::ui {

struct TaskDialogServices {
    std::shared_ptr<feedback::Feedback> feedback;         // empty: the program's speech and sounds
    gamification::GamificationManager* points = nullptr;  // empty: the program's experience points

    feedback::Feedback& say() const;
    gamification::GamificationManager& score() const;
};


// A label shown as written: '&' is not a mnemonic here.
wxString task_label(const std::string& text);

// Runs a handler's work; what it throws is logged, never left to reach the event loop.
template <class Fn>
void task_guarded(const char* what, Fn fn) {
    guard::call("ui", guard::Failure(std::string("Error in ") + what), fn);
}

}  // namespace orvane::ui
