/*
 * Stands in for the power, process, radio, idle and window facilities with values the test sets.
 * Most questions first pass through FakeFacility::ask, which counts them and may throw, and then
 * read the answer under the same mutex. FakeSystem creates one of each fake, along with the
 * desktop controls, and shares them with the code under test, so a test can change an answer after
 * handing them over.
 */
#pragma once
// Desktop facilities for tests of the system conditions: each answers what the test set,
// counts how often it was asked, and can be made unavailable or failing.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_desktop_control.h"
#include "platform/foreground_window.h"
#include "platform/idle_time.h"
#include "platform/power.h"
#include "platform/processes.h"
#include "platform/radios.h"
#include "routines/environment.h"

namespace orvane::platform {

// Shared by the fakes: availability, and a failure to throw on the next questions.
struct FakeFacility {
    // Read by available() alone; ask() does not check it, so a fake marked absent still answers
    // direct questions.
    std::atomic<bool> present{true};
    std::atomic<int> calls{0};
    mutable std::mutex mutex;
    std::optional<std::string> failure;  // thrown while set
    // Counts before it can throw, so failed questions are included. The lock is released on
    // return, which the callers rely on: they lock the same non-recursive mutex next.
    void ask() {
        ++calls;
        std::lock_guard lock(mutex);
        if (failure) throw std::runtime_error(*failure);
    }
    // The failure stays in force for every later ask() until this is called with nullopt.
    void fail_with(std::optional<std::string> text) {
        std::lock_guard lock(mutex);
        failure = std::move(text);
    }
};

class FakePowerSource : public PowerSource, public FakeFacility {
public:
    bool available() override { return present; }
    std::optional<BatteryState> battery() override {
        ask();
        std::lock_guard lock(mutex);
        return state;
    }
    void set(std::optional<BatteryState> s) {
        std::lock_guard lock(mutex);
        state = s;
    }

private:
    // Empty until set() is called, so a new fake reports no battery state.
    std::optional<BatteryState> state;
};

class FakeProcessTable : public ProcessTable, public FakeFacility {
public:
    bool available() override { return present; }
    std::vector<std::string> names() override {
        ask();
        // Comes after ask(), so only listings that did not throw are counted here, while calls
        // also includes the other questions.
        ++listings;
        std::lock_guard lock(mutex);
        std::vector<std::string> all;
        // Names come out in pid order, and a name held by two pids appears twice.
        for (const auto& [pid, name] : processes) all.push_back(name);
        return all;
    }
    std::optional<std::string> name_of(long pid) override {
        ask();
        std::lock_guard lock(mutex);
        auto it = processes.find(pid);
        if (it == processes.end()) return std::nullopt;
        return it->second;
    }
    double cpu_percent(std::chrono::milliseconds interval) override {
        ask();
        // The interval is only noted for the test to check; the call returns at once without
        // measuring over it.
        last_interval = interval;
        return cpu;
    }
    double memory_percent() override {
        ask();
        return memory;
    }
    void set_processes(std::map<long, std::string> p) {
        std::lock_guard lock(mutex);
        processes = std::move(p);
    }
    // Atomic because tests assign them directly, without the mutex that guards the process map.
    std::atomic<double> cpu{0}, memory{0};
    std::atomic<int> listings{0};
    std::chrono::milliseconds last_interval{0};

private:
    std::map<long, std::string> processes;
};

class FakeRadios : public Radios, public FakeFacility {
public:
    bool available() override { return present; }
    bool radio_on(RadioKind kind) override {
        ask();
        // Slot 0 counts questions about wifi, slot 1 those about the other radio kind.
        ++radio_queries[kind == RadioKind::wifi ? 0 : 1];
        return kind == RadioKind::wifi ? wifi_on.load() : bluetooth_on.load();
    }
    WifiStatus wifi() override {
        // Does not go through ask(), so calls and fail_with() have no bearing on it. It has its
        // own counter, raised even when it throws, and its own failure set by fail_wifi().
        ++wifi_runs;
        std::lock_guard lock(mutex);
        if (wifi_failure) throw std::runtime_error(*wifi_failure);
        return status;
    }
    void set_wifi(WifiStatus s) {
        std::lock_guard lock(mutex);
        status = std::move(s);
    }
    void fail_wifi(std::optional<std::string> text) {
        std::lock_guard lock(mutex);
        wifi_failure = std::move(text);
    }
    std::atomic<bool> wifi_on{false}, bluetooth_on{false};
    std::atomic<int> wifi_runs{0};
    std::atomic<int> radio_queries[2]{0, 0};

private:
    WifiStatus status{"disabled", std::nullopt};
    std::optional<std::string> wifi_failure;
};

class FakeIdleClock : public IdleClock, public FakeFacility {
public:
    bool available() override { return present; }
    std::optional<double> idle_seconds() override {
        ask();
        std::lock_guard lock(mutex);
        return idle;
    }
    void set(std::optional<double> seconds) {
        std::lock_guard lock(mutex);
        idle = seconds;
    }

private:
    // Starts at zero seconds rather than empty, so a new fake already gives a reading.
    std::optional<double> idle{0.0};
};

class FakeWindowProbe : public WindowProbe, public FakeFacility {
public:
    bool available() override { return present; }
    std::optional<ForegroundWindow> foreground() override {
        ask();
        std::lock_guard lock(mutex);
        return window;
    }
    void set(std::optional<ForegroundWindow> w) {
        std::lock_guard lock(mutex);
        window = std::move(w);
    }

private:
    // Empty until set(), so at first there is no foreground window.
    std::optional<ForegroundWindow> window;
};

// All of them, ready to be put into a routines::Environment.
struct FakeSystem {
    std::shared_ptr<FakePowerSource> power = std::make_shared<FakePowerSource>();
    std::shared_ptr<FakeProcessTable> processes = std::make_shared<FakeProcessTable>();
    std::shared_ptr<FakeRadios> radios = std::make_shared<FakeRadios>();
    std::shared_ptr<FakeIdleClock> idle = std::make_shared<FakeIdleClock>();
    std::shared_ptr<FakeWindowProbe> windows = std::make_shared<FakeWindowProbe>();
    std::shared_ptr<FakeWindowControl> window_control = std::make_shared<FakeWindowControl>();
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    std::shared_ptr<FakeProcessControl> process_control = std::make_shared<FakeProcessControl>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<FakePowerProfiles> power_profiles = std::make_shared<FakePowerProfiles>();
    std::shared_ptr<FakeVolume> volume = std::make_shared<FakeVolume>();
    routines::SystemFacilities facilities() const {
        // Copies the shared pointers, so both sides use the same fakes. The values are matched by
        // position and must keep the order that SystemFacilities expects.
        return {power, processes, radios, idle, windows, window_control, input, process_control, launcher,
                power_profiles, volume};
    }
};

}  // namespace orvane::platform
