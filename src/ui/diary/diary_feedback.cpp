/*
 * Passes the diary's speech and sounds to one shared handle, whose facade set_feedback can replace
 * at any time.
 */
#include "ui/diary/diary_feedback.h"

namespace orvane::ui::diary {
namespace {

feedback::Handle& handle() {
    // Made at first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static auto* h = new feedback::Handle("ui");
    return *h;
}

}  // namespace

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { handle().set(std::move(feedback)); }
void speak(const std::string& text) { handle().speak(text); }
void play(const std::string& sound) { handle().play(sound); }

std::string unreadable_text(const config::TranslateFn& _) {
    return _("Your diary file could not be read, so it has been left as it is. New notes cannot be saved until it "
             "can be read again.");
}

}  // namespace orvane::ui::diary
