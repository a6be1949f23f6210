/*
 * Carries what components say and play to the speech queue and the sound player. A Handle copies
 * its facade pointer under its mutex and calls through the copy; without a facade it writes a
 * debug line instead. The production facade holds no state and is one instance shared by its
 * callers.
 */
#include "feedback/feedback.h"

#include "common/log.h"
#include "common/text_format.h"
#include "config/config.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "feedback/speech_and_sound.h"

namespace orvane::feedback {
namespace {

class SpeechAndSound final : public Feedback {
public:
    void speak(const std::string& text) override { nvda::speak(text); }
    void speak_notice(const std::string& text) override { nvda::speak_notice(text); }
    void speak_paced_notice(const std::string& text) override { nvda::speak_paced_notice(text); }
    void speak_announcement(const std::string& text) override { nvda::speak(text, nvda::Kind::announcement); }
    // Overridden so that the number itself reaches nvda: a held count of 5 then weighs as five
    // texts, not one, if a burst holds this notice back too.
    void speak_held_count(int count) override { nvda::speak_held_count(count); }
    void play(const std::string& sound) override { sounds::play(sound); }
    bool wait_until_heard(std::chrono::milliseconds bound) override { return nvda::wait_until_heard(bound); }
};

}  // namespace

// One has a sentence of its own, since the other is plural; 5 gives "And 5 more messages.", put in
// after translation so that the translated text can place the number.
std::string more_messages(int count) {
    if (count == 1) return config::_("And 1 more message.");
    return text::format_braces(config::_("And {count} more messages."), {{"count", std::to_string(count)}});
}

// For a facade that does no counting of its own: the number goes out as an ordinary notice.
void Feedback::speak_held_count(int count) { speak_notice(more_messages(count)); }

void Handle::set(std::shared_ptr<Feedback> feedback) {
    std::lock_guard lock(mutex_);
    feedback_ = std::move(feedback);
}

// Returns a shared owner, so a facade replaced by set() during a call lives until that call ends.
std::shared_ptr<Feedback> Handle::get() const {
    std::lock_guard lock(mutex_);
    return feedback_;
}

// The facade is called outside the lock: it may take its time or hand back to this handle.
void Handle::speak(const std::string& text) const {
    // A single get() serves both the test and the call, so a set(nullptr) in between cannot leave
    // f null.
    if (auto f = get()) f->speak(text);
    else log::get(component_)->debug("Not spoken (no feedback handed over): {}", text);
}

void Handle::speak_notice(const std::string& text) const {
    if (auto f = get()) f->speak_notice(text);
    else log::get(component_)->debug("Not spoken (no feedback handed over): {}", text);
}

void Handle::speak_paced_notice(const std::string& text) const {
    if (auto f = get()) f->speak_paced_notice(text);
    else log::get(component_)->debug("Not spoken (no feedback handed over): {}", text);
}

void Handle::speak_announcement(const std::string& text) const {
    if (auto f = get()) f->speak_announcement(text);
    else log::get(component_)->debug("Not spoken (no feedback handed over): {}", text);
}

void Handle::speak_held_count(int count) const {
    if (auto f = get()) f->speak_held_count(count);
    else log::get(component_)->debug("Not spoken (no feedback handed over): {}", more_messages(count));
}

void Handle::play(const std::string& sound) const {
    if (auto f = get()) f->play(sound);
    else log::get(component_)->debug("Not played (no feedback handed over): {}", sound);
}

bool Handle::wait_until_heard(std::chrono::milliseconds bound) const {
    auto f = get();
    // Without a facade the bound is not waited out.
    return !f || f->wait_until_heard(bound);
}

std::shared_ptr<Feedback> speech_and_sound() {
    static const std::shared_ptr<Feedback> instance = std::make_shared<SpeechAndSound>();
    return instance;
}

}  // namespace orvane::feedback
