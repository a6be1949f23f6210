#pragma once
// The way model components reach the user: they are handed a Feedback at start-up and speak
// and play through it, never through speech or sound themselves, so that their tests hear
// them through a fake.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace orvane::feedback {

class Feedback {
public:
    virtual ~Feedback() = default;
    // Says a text (already translated) in answer to the user's act. Returns at once; any thread.
    virtual void speak(const std::string& text) = 0;
    // Says a text the program gives on its own (a reminder, a routine's text, a warning): the
    // user's next key does not drop it. Returns at once; any thread.
    virtual void speak_notice(const std::string& text) { speak(text); }
    // A notice of a run given ten at a time, each ten once wait_until_heard saw the ones before
    // heard: never summed up among other texts arriving beside it.
    virtual void speak_paced_notice(const std::string& text) { speak_notice(text); }
    // A notice of the start (the offline notice): never held back among other texts.
    virtual void speak_announcement(const std::string& text) { speak_notice(text); }
    // A notice that `count` of the program's own texts were held back ("And 5 more messages.");
    // where speech sums up a burst that holds this notice back too, it counts all of them.
    virtual void speak_held_count(int count);
    // Plays a sound by its theme name ("confirm.wav") or file path. Returns at once; any thread.
    virtual void play(const std::string& sound) = 0;
    // Waits, at most `bound`, until the texts handed over so far were said and the next ones
    // start a burst of their own. True when so. Any thread but the GUI's.
    virtual bool wait_until_heard(std::chrono::milliseconds) { return true; }
};

// What stands for `count` texts held back from a burst: "And 5 more messages." (translated).
std::string more_messages(int count);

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

    const std::string& component() const { return component_; }

    void speak(const std::string& text) const;
    void speak_notice(const std::string& text) const;
    void speak_paced_notice(const std::string& text) const;
    void speak_announcement(const std::string& text) const;
    void speak_held_count(int count) const;
    void play(const std::string& sound) const;
    // True at once when no facade was handed: nothing waits to be heard.
    bool wait_until_heard(std::chrono::milliseconds bound) const;
    bool has_facade() const { return get() != nullptr; }

private:
    std::string component_;
    mutable std::mutex mutex_;
    std::shared_ptr<Feedback> feedback_;
};

}  // namespace orvane::feedback
