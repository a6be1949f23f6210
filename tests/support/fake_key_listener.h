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
        if (combination.function_key) return !missing_function_keys.count(combination.function_key);
        return combination.key.empty() || !unpressable.count(combination.key[0]);
    }
    std::unique_ptr<KeyListener> listen(std::vector<KeyBinding> bindings) override {
        std::lock_guard lock(shared_->mutex);
        ++shared_->listens;
        if (failure) throw std::runtime_error(*failure);
        std::vector<KeyCombination> refused;
        shared_->bindings.clear();
        for (auto& b : bindings) {
            if (held_elsewhere.count(b.combination.key))
                refused.push_back(b.combination);
            else
                shared_->bindings.push_back(std::move(b));
        }
        shared_->alive = true;
        return std::make_unique<Listener>(shared_, std::move(refused));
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
    std::set<int> missing_function_keys;
    std::set<std::string> held_elsewhere;  // keys whose combinations another program grabbed
    std::optional<std::string> failure;

private:
    class Listener : public KeyListener {
    public:
        Listener(std::shared_ptr<Shared> s, std::vector<KeyCombination> refused)
            : shared_(std::move(s)), refused_(std::move(refused)) {}
        std::vector<KeyCombination> refused() override { return refused_; }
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
        std::vector<KeyCombination> refused_;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace orvane::platform
