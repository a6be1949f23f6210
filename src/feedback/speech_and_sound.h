#pragma once
// The program's own Feedback: speech through nvda::speak, sounds through sounds::play.
// Only the window layer hands it out; model components see the interface alone.
#include <memory>

#include "feedback/feedback.h"

namespace orvane::feedback {

// One instance for the life of the process.
std::shared_ptr<Feedback> speech_and_sound();

}  // namespace orvane::feedback
