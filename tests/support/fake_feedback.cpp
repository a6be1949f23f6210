/*
 * Keeps an in-memory log of texts and sounds under one mutex and hands out copies, so a test can
 * inspect them while other threads go on recording. Waiting returns at once, after noting how far
 * the log had got.
 */
#include "fake_feedback.h"

namespace orvane::testing {

void FakeFeedback::speak(const std::string& text) {
    std::lock_guard lock(mutex_);
    spoken_.push_back(text);
}

void FakeFeedback::speak_notice(const std::string& text) {
    std::lock_guard lock(mutex_);
    spoken_.push_back(text);
    notices_.push_back(text);
}

void FakeFeedback::play(const std::string& sound) {
    std::lock_guard lock(mutex_);
    played_.push_back(sound);
}

bool FakeFeedback::wait_until_heard(std::chrono::milliseconds) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // After two speak() calls and one speak_notice() this appends 3, because notices count as
        // spoken too.
        heard_waits_.push_back(spoken_.size());
        hook = on_wait_;
    }
    // Runs with the mutex released, because a hook that calls speak() or clear() would otherwise
    // lock it twice.
    if (hook) hook();
    return true;
}

void FakeFeedback::on_wait_until_heard(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_wait_ = std::move(hook);
}

std::vector<size_t> FakeFeedback::heard_waits() const {
    std::lock_guard lock(mutex_);
    return heard_waits_;
}

std::vector<std::string> FakeFeedback::spoken() const {
    std::lock_guard lock(mutex_);
    return spoken_;
}

std::vector<std::string> FakeFeedback::notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<std::string> FakeFeedback::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

void FakeFeedback::clear() {
    std::lock_guard lock(mutex_);
    spoken_.clear();
    notices_.clear();
    played_.clear();
    heard_waits_.clear();
}

}  // namespace orvane::testing
