/*
 * Stands in for the desktop with plain memory: tests set public fields as the state or the failure
 * to meet, run the code, and read back what it asked for. Most acting calls leave a short text in
 * the fake's own CallJournal, while FakeLauncher keeps argument lists and targets instead. Each
 * fake has a separate journal, so order is known within one fake but not between two. Queries
 * leave no entry.
 */
#pragma once
// Desktop facilities for tests of the window, keyboard, program, power and volume actions:
// each records what it was asked to do and answers what the test set.
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/power_profiles.h"
#include "platform/process_control.h"
#include "platform/programs.h"
#include "platform/volume.h"
#include "platform/windows.h"

namespace orvane::platform {

// A journal of the calls made, in order, as short texts ("minimize 2", "click").
struct CallJournal {
    // Guards the journal, and in FakeLauncher its two lists. The other fields are read without it,
    // so set them before another thread makes calls.
    mutable std::mutex mutex;
    std::vector<std::string> calls;
    void note(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> journal() const {
        std::lock_guard lock(mutex);
        return calls;
    }
};

struct FakeWindow {
    WindowId id = 0;
    std::string title;
    std::optional<long> pid;
    WindowRect rect{10, 20, 300, 200};
    bool refuses_focus = false;  // activate() throws, as when it closed meanwhile
};

// A call that names a window throws if its id is not in `list`, so taking an entry out plays a
// window that closed after it was listed.
class FakeWindowControl : public WindowControl, public CallJournal {
public:
    bool present = true;
    std::vector<FakeWindow> list;  // in the order the desktop lists them
    WindowId focused = 0;

    bool available() override { return present; }
    std::vector<WindowId> windows() override {
        std::vector<WindowId> ids;
        for (const auto& w : list) ids.push_back(w.id);
        return ids;
    }
    std::string title(WindowId w) override { return find(w).title; }
    std::optional<long> pid(WindowId w) override { return find(w).pid; }
    WindowId active() override { return focused; }
    // These leave the state alone: after close(2) the journal has "close 2", but window 2 is still
    // in `list` and `focused` is unchanged.
    void minimize(WindowId w) override { act("minimize", w); }
    void maximize(WindowId w) override { act("maximize", w); }
    void restore(WindowId w) override { act("restore", w); }
    void close(WindowId w) override { act("close", w); }
    WindowRect rect(WindowId w) override { return find(w).rect; }
    // The new rectangle is kept, so a later rect() returns it. The entry reads like "move 2 10,20
    // 300x200".
    void move_resize(WindowId w, const WindowRect& r) override {
        find(w).rect = r;
        note("move " + std::to_string(w) + " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
             std::to_string(r.width) + "x" + std::to_string(r.height));
    }
    void set_above(WindowId w, bool above) override { act(above ? "above" : "not-above", w); }
    // The value comes before the window: alpha 128 on window 2 gives "opacity 128 2".
    void set_opacity(WindowId w, unsigned alpha) override { act("opacity " + std::to_string(alpha), w); }
    void activate(WindowId w) override {
        // Thrown before anything is recorded, so `focused` still names the earlier window.
        if (find(w).refuses_focus) throw std::runtime_error("the window has closed");
        act("activate", w);
        focused = w;
    }

private:
    // The reference points into `list` and must not be kept across a change to it.
    FakeWindow& find(WindowId w) {
        for (auto& window : list)
            if (window.id == w) return window;
        throw std::runtime_error("no window " + std::to_string(w));
    }
    void act(const std::string& what, WindowId w) {
        // Called only for its exception: an unknown window must leave no entry.
        find(w);
        note(what + " " + std::to_string(w));
    }
};

class FakeInput : public InputSynthesis, public CallJournal {
public:
    bool present = true;
    bool pointer_in_corner = false;  // the fail-safe trips while it is on
    std::optional<std::string> failure;  // thrown by the next input
    bool fail_safe = true;

    bool available() override { return present; }
    // Not guarded, so the fail-safe can be turned off while the pointer is in the corner, and
    // later input then goes through.
    void set_fail_safe(bool on) override {
        fail_safe = on;
        note(on ? "fail-safe on" : "fail-safe off");
    }
    void click() override {
        guard();
        note("click");
    }
    // The duration and the stop token are ignored: the whole text is recorded at once, as one
    // entry.
    void type(const std::vector<KeySymbol>& keys, std::chrono::milliseconds, std::stop_token) override {
        guard();
        note("type " + text_of(keys));
    }
    void press_combination(const std::vector<KeySymbol>& keys) override {
        guard();
        note("keys " + text_of(keys));
    }

    // Printable keys as their characters, others as <hex>.
    static std::string text_of(const std::vector<KeySymbol>& keys) {
        std::string s;
        for (KeySymbol k : keys) {
            if (k >= 0x20 && k <= 0x7e) s += static_cast<char>(k);
            else {
                char hex[16];
                std::snprintf(hex, sizeof hex, "<%lx>", k);
                s += hex;
            }
        }
        return s;
    }

private:
    // Runs before the entry is made, so refused input is not recorded. With both causes set, the
    // fail-safe error wins. `failure` is not cleared by being thrown and stops further input until
    // the test resets it.
    void guard() {
        if (fail_safe && pointer_in_corner) throw FailSafeError("the pointer is in a corner");
        if (failure) throw std::runtime_error(*failure);
    }
};

// Processes are matched by pid alone, and ending one does not take it out of `entries`, so list()
// goes on showing it.
class FakeProcessControl : public ProcessControl, public CallJournal {
public:
    struct Entry {
        RunningProcess process;
        std::optional<std::string> path;  // none: may not be read
        EndRequest answer = EndRequest::sent;
        bool stubborn = false;  // ignores the request to end
        Ownership owner = Ownership::own;
    };
    bool present = true;
    std::vector<Entry> entries;
    std::string failure_text = "Input/output error";

    bool available() override { return present; }
    std::vector<RunningProcess> list() override {
        std::vector<RunningProcess> all;
        for (const auto& e : entries) all.push_back(e.process);
        return all;
    }
    // An unknown pid and an unreadable path give the same answer.
    std::optional<std::string> executable_path(long pid) override {
        for (const auto& e : entries)
            if (e.process.pid == pid) return e.path;
        return std::nullopt;
    }
    Ownership ownership(const RunningProcess& p) override {
        for (const auto& e : entries)
            if (e.process.pid == p.pid) return e.owner;
        return Ownership::gone;
    }
    EndRequest ask_to_end(const RunningProcess& p, std::string* error) override {
        // Noted before the look-up, so a request to a process that is already gone is recorded
        // too.
        note("term " + std::to_string(p.pid));
        for (const auto& e : entries)
            if (e.process.pid == p.pid) {
                if (e.answer == EndRequest::failed && error) *error = failure_text;
                return e.answer;
            }
        return EndRequest::gone;
    }
    // Returns without waiting. If 5 and 6 were asked and only 6 is stubborn, it notes "kill 6" and
    // returns 6 alone; a stubborn process that was not asked is left out.
    std::vector<RunningProcess> end_stragglers(const std::vector<RunningProcess>& asked, std::chrono::milliseconds,
                                               std::stop_token) override {
        std::vector<RunningProcess> killed;
        for (const auto& p : asked)
            for (const auto& e : entries)
                if (e.process.pid == p.pid && e.stubborn) {
                    note("kill " + std::to_string(p.pid));
                    killed.push_back(p);
                }
        return killed;
    }
};

class FakeLauncher : public ProgramLauncher, public CallJournal {
public:
    std::set<std::string> installed;  // the programs start() finds
    std::string open_failure;         // what open() answers

    // Records failed starts as well. Only argv[0] is looked up, by its exact text, so a full path
    // is not found under the bare name. The lock is the journal's and is not recursive: do not
    // call note() while holding it.
    StartResult start(const std::vector<std::string>& argv) override {
        std::lock_guard lock(mutex);
        started.push_back(argv);
        if (!argv.empty() && installed.count(argv[0])) return {StartResult::Outcome::started, {}};
        return {StartResult::Outcome::not_found, "No such file or directory"};
    }
    std::string open(const std::string& target) override {
        std::lock_guard lock(mutex);
        opened.push_back(target);
        return open_failure;
    }
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> opened;
};

class FakePowerProfiles : public PowerProfiles, public CallJournal {
public:
    bool present = true;
    std::optional<std::vector<PowerProfile>> profiles;  // none: the daemon cannot be asked
    std::string activate_failure;

    bool available() override { return present; }
    // An empty list is an answer with no profiles and sets no error; only a missing one does.
    std::optional<std::vector<PowerProfile>> list(std::string* error) override {
        if (!profiles && error) *error = "powerprofilesctl ended with status 1";
        return profiles;
    }
    std::string activate(const std::string& name) override {
        // Noted even when activate_failure is set, and `profiles` stays as the test gave it.
        note("set " + name);
        return activate_failure;
    }
};

class FakeVolume : public VolumeControl, public CallJournal {
public:
    bool present = true;
    std::vector<AudioStream> playing;
    std::optional<std::string> failure;

    bool available() override { return present; }
    // A failing call throws before its entry is made. The percentage is recorded as given, with no
    // limit applied.
    void set_master(int percent) override {
        fail();
        note("master " + std::to_string(percent));
    }
    std::vector<AudioStream> streams() override {
        fail();
        return playing;
    }
    // Does not change `playing`, so streams() still returns the test's values, and any index is
    // accepted.
    void set_stream(long index, int percent) override {
        fail();
        note("stream " + std::to_string(index) + " " + std::to_string(percent));
    }

private:
    void fail() {
        if (failure) throw std::runtime_error(*failure);
    }
};

}  // namespace orvane::platform
