#pragma once
// The way model components reach the user: they are handed a Feedback at start-up and speak
// and play through it, never through speech or sound themselves, so that their tests hear
// them through a fake.
#include <memory>
#include <mutex>
#include <string>

namespace orvane::feedback {

class Feedback {
public:
    virtual ~Feedback() = default;
    // Says a text (already translated). Returns at once; any thread.
    virtual void speak(const std::string& text) = 0;
    // Plays a sound by its theme name ("confirm.wav") or file path. Returns at once; any thread.
    virtual void play(const std::string& sound) = 0;
};

// What a component keeps of the facade it was handed. Until one is handed, texts and sounds
// go nowhere (a debug line under the component's logger names them).
class Handle {
public:
    explicit Handle(std::string component) : component_(std::move(component)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // Any thread; null takes it back.
    void set(std::shared_ptr<Feedback> feedback);
    std::shared_ptr<Feedback> get() const;

    void speak(const std::string& text) const;
    void play(const std::string& sound) const;

private:
    std::string component_;
    mutable std::mutex mutex_;
    std::shared_ptr<Feedback> feedback_;
};

}  // namespace orvane::feedback
