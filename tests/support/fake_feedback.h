#pragma once
// A Feedback that records what a component said and played, in order, from any thread.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "feedback/feedback.h"

namespace orvane::testing {

class FakeFeedback : public feedback::Feedback {
public:
    void speak(const std::string& text) override;
    void speak_notice(const std::string& text) override;
    void play(const std::string& sound) override;
    // Heard at once; each wait is recorded by the number of texts said before it.
    bool wait_until_heard(std::chrono::milliseconds bound) override;

    // Every text in order, answers and notices alike.
    std::vector<std::string> spoken() const;
    // Only the texts said as notices.
    std::vector<std::string> notices() const;
    std::vector<std::string> played() const;
    std::vector<size_t> heard_waits() const;
    // Runs at each wait to be heard (the test's stop, say); empty: nothing.
    void on_wait_until_heard(std::function<void()> hook);
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> spoken_, notices_, played_;
    std::vector<size_t> heard_waits_;
    std::function<void()> on_wait_;
};

}  // namespace orvane::testing
