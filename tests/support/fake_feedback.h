#pragma once
// A Feedback that records what a component said and played, in order, from any thread.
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

    // Every text in order, answers and notices alike.
    std::vector<std::string> spoken() const;
    // Only the texts said as notices.
    std::vector<std::string> notices() const;
    std::vector<std::string> played() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> spoken_, notices_, played_;
};

}  // namespace orvane::testing
