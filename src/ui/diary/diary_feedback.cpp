#include "ui/diary/diary_feedback.h"

namespace orvane::ui::diary {
namespace {

feedback::Handle& handle() {
    static auto* h = new feedback::Handle("ui");
    return *h;
}

}  // namespace

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { handle().set(std::move(feedback)); }
void speak(const std::string& text) { handle().speak(text); }
void play(const std::string& sound) { handle().play(sound); }

}  // namespace orvane::ui::diary
