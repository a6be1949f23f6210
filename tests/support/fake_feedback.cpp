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
}

}  // namespace orvane::testing
