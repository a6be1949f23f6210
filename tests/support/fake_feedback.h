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
    void play(const std::string& sound) override;

    std::vector<std::string> spoken() const;
    std::vector<std::string> played() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> spoken_, played_;
};

}  // namespace orvane::testing
