#pragma once
// The components below the window never speak or play by themselves: the window layer hands
// them the facade they use, once at start-up.
#include <memory>

namespace orvane::feedback {
class Feedback;
}

namespace orvane::ui {

// Hands `feedback` to every component that speaks or plays (null takes it back from all).
void hand_out_feedback(const std::shared_ptr<feedback::Feedback>& feedback);

}  // namespace orvane::ui
