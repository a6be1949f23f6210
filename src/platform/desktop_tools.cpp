// Power profiles (powerprofilesctl) and volume (pactl): each a command with a time-out.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "common/json_format.h"
#include "platform/command.h"
#include "platform/power_profiles.h"
#include "platform/volume.h"

namespace orvane::platform {
namespace {

// Looks through PATH in order for a regular file this user may execute. An empty entry stands for
// the current directory, and an unset PATH falls back to the two standard directories. The
// error_code overload makes an unreadable directory count as "not here" instead of throwing.
bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::error_code ec;
        const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / program;
        if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Empty when the command ran and ended well, else how it failed (with a little of what it said).
std::string failure_of(const CommandResult& r, const std::string& program) {
    // The order matters: exit_code is still -1 after a failed start or a time-out, so these are
    // told apart before the status is looked at.
    if (!r.started) return program + " could not be started: " + r.error;
    if (r.timed_out) return program + " did not answer in time";
    if (r.exit_code != 0) return program + " ended with status " + std::to_string(r.exit_code);
    return {};
}

// The length is last - first + 1: for "  ab " the kept positions are 2 and 3, which gives 2
// characters. A text of blanks alone has no first position and gives an empty string.
std::string trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t\r") - b + 1));
}

// Reports failures as text to the caller and does not throw for them, unlike the volume control
// below.
class PpdPowerProfiles : public PowerProfiles {
public:
    explicit PpdPowerProfiles(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    bool available() override { return on_path("powerprofilesctl"); }
    std::optional<std::vector<PowerProfile>> list(std::string* error) override {
        CommandResult r = run_command({"powerprofilesctl", "list"}, timeout_);
        // No value means the command failed, with the reason in `error` unless that is null. An
        // empty list means it ran but no line looked like a profile.
        if (std::string why = failure_of(r, "powerprofilesctl"); !why.empty()) {
            if (error) *error = why;
            return std::nullopt;
        }
        return parse_power_profiles(r.output);
    }
    std::string activate(const std::string& name) override {
        return failure_of(run_command({"powerprofilesctl", "set", name}, timeout_), "powerprofilesctl");
    }

private:
    std::chrono::milliseconds timeout_;
};

// Each operation runs one pactl command through run(), which turns a failure into an exception, so
// a normal return means pactl ended with status 0.
class PactlVolume : public VolumeControl {
public:
    explicit PactlVolume(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    bool available() override { return on_path("pactl"); }
    void set_master(int percent) override { run({"pactl", "set-sink-volume", "@DEFAULT_SINK@", level(percent)}); }
    std::vector<AudioStream> streams() override {
        return parse_audio_streams(run({"pactl", "--format=json", "list", "sink-inputs"}));
    }
    void set_stream(long index, int percent) override {
        run({"pactl", "set-sink-input-volume", std::to_string(index), level(percent)});
    }

private:
    static std::string level(int percent) { return std::to_string(percent) + "%"; }
    std::string run(const std::vector<std::string>& argv) {
        CommandResult r = run_command(argv, timeout_);
        if (std::string why = failure_of(r, "pactl"); !why.empty()) throw std::runtime_error(why);
        return r.output;
    }
    std::chrono::milliseconds timeout_;
};

// Takes a JSON integer as it is, or a string of one to nine decimal digits: "4711" gives 4711,
// while "", "-1" and "12a" give none. The length limit keeps std::stol from overflowing.
std::optional<long> whole(const json::ordered_json& v) {
    if (v.is_number_integer()) return v.get<long>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 10) return std::stol(s);
    }
    return std::nullopt;
}

}  // namespace

std::vector<PowerProfile> parse_power_profiles(std::string_view report) {
    // A profile line is "* name:" (the active one) or "  name:"; its details are indented further.
    std::vector<PowerProfile> profiles;
    std::istringstream lines{std::string(report)};
    std::string line;
    while (std::getline(lines, line)) {
        // "* balanced:" passes, since a name starts at position 2; "    Driver: x" is a detail
        // line and fails there on its third blank. The size test comes first because the others
        // index into the line.
        if (line.size() < 4 || (line[0] != '*' && line[0] != ' ') || line[1] != ' ' || line[2] == ' ') continue;
        std::string rest = trimmed(std::string_view(line).substr(2));
        // The first blank or colon must be the last character, so the name is one word: in
        // "performance:" it is found at 11, with size 12. "a b:" is dropped because its blank
        // comes earlier.
        if (rest.size() < 2 || rest.back() != ':' || rest.find_first_of(" \t:") != rest.size() - 1) continue;
        rest.pop_back();
        profiles.push_back({rest, line[0] == '*'});
    }
    return profiles;
}

// Throws when the report is not a JSON array, but is lenient with single entries. One without a
// usable index is skipped, as set_stream could not address it; one without properties is kept with
// pid and binary at their defaults.
std::vector<AudioStream> parse_audio_streams(std::string_view report) {
    auto parsed = json::parse(std::string(report));
    if (!parsed || !parsed->is_array()) throw std::runtime_error("the sound server's stream list is not a list");
    std::vector<AudioStream> streams;
    for (const auto& item : *parsed) {
        if (!item.is_object()) continue;
        auto index = whole(item.value("index", json::ordered_json()));
        if (!index) continue;
        AudioStream s;
        s.index = *index;
        auto props = item.find("properties");
        if (props != item.end() && props->is_object()) {
            s.pid = whole(props->value("application.process.id", json::ordered_json()));
            s.binary = json::string_or(*props, "application.process.binary");
        }
        streams.push_back(std::move(s));
    }
    return streams;
}

std::shared_ptr<PowerProfiles> make_ppd_power_profiles(std::chrono::milliseconds timeout) {
    return std::make_shared<PpdPowerProfiles>(timeout);
}

std::shared_ptr<VolumeControl> make_pactl_volume(std::chrono::milliseconds timeout) {
    return std::make_shared<PactlVolume>(timeout);
}

}  // namespace orvane::platform
