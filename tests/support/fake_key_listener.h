#pragma once
// A system-wide key listener for tests: keeps the combinations it was given and presses them
// on demand (on the calling thread, as the listener's thread would).
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/key_listener.h"

namespace orvane::platform {

class FakeKeyListenerFacility : public KeyListenerFacility {
public:
    struct Shared {
        std::mutex mutex;
        std::vector<KeyBinding> bindings;
        bool alive = false;
        int listens = 0;
    };

    bool available() override { return present; }
    bool can_press(const KeyCombination& combination) override {
        return combination.key.empty() || !unpressable.count(combination.key[0]);
    }
    std::unique_ptr<KeyListener> listen(std::vector<KeyBinding> bindings) override {
        std::lock_guard lock(shared_->mutex);
        ++shared_->listens;
        if (failure) throw std::runtime_error(*failure);
        shared_->bindings = std::move(bindings);
        shared_->alive = true;
        return std::make_unique<Listener>(shared_);
    }

    // Presses the combination; false when the listener does not watch for it.
    bool press(const std::string& text) {
        auto combo = parse_key_combination(text);
        std::vector<KeyBinding> hits;
        {
            std::lock_guard lock(shared_->mutex);
            if (!combo || !shared_->alive) return false;
            for (const auto& b : shared_->bindings)
                if (b.combination == *combo) hits.push_back(b);
        }
        for (const auto& b : hits) b.callback();
        return !hits.empty();
    }
    bool alive() {
        std::lock_guard lock(shared_->mutex);
        return shared_->alive;
    }
    int listens() {
        std::lock_guard lock(shared_->mutex);
        return shared_->listens;
    }
    // The listener's thread ends by itself (the display went away).
    void end() {
        std::lock_guard lock(shared_->mutex);
        shared_->alive = false;
    }

    bool present = true;
    std::set<char> unpressable;  // keys no key of the layout makes
    std::optional<std::string> failure;

private:
    class Listener : public KeyListener {
    public:
        explicit Listener(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
        ~Listener() override { stop(); }
        void stop() override {
            std::lock_guard lock(shared_->mutex);
            shared_->alive = false;
            shared_->bindings.clear();
        }
        bool alive() override {
            std::lock_guard lock(shared_->mutex);
            return shared_->alive;
        }

    private:
        std::shared_ptr<Shared> shared_;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace orvane::platform
