// Radios from rfkill: a radio is on when neither its soft nor its hard block is set.
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/command.h"
#include "platform/radios.h"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

// nmcli's terse fields: ':' separates them, and a ':' or '\' inside one is escaped with '\'.
std::vector<std::string> terse_fields(std::string_view line) {
    // Starts with one empty field, so back() is valid from the first character. "yes:my\:net"
    // gives "yes" and "my:net"; "a::b" gives three fields, the middle one empty.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // A lone backslash at the end has nothing to escape and is kept as it is.
        if (c == '\\' && i + 1 < line.size()) fields.back() += line[++i];
        else if (c == ':') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// Calls fn with each line, without its "\n" or "\r\n". The last line may lack the line break, and
// a line break at the very end adds no empty line.
template <class Fn>
void each_line(std::string_view text, Fn fn) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(line);
        start = end + 1;
    }
}

// The first line of the file, or an empty text when it cannot be read. In radio_on() that matches
// neither a type nor "0", so a radio with an unreadable block counts as off.
std::string read_value(const fs::path& file) {
    std::ifstream in(file);
    std::string v;
    std::getline(in, v);
    return v;
}

class LinuxRadios : public Radios {
public:
    LinuxRadios(fs::path root, std::chrono::milliseconds timeout) : root_(std::move(root)), timeout_(timeout) {}

    bool available() override {
        std::error_code ec;
        return fs::is_directory(root_, ec);
    }

    bool radio_on(RadioKind kind) override {
        const std::string wanted = kind == RadioKind::wifi ? "wlan" : "bluetooth";
        std::error_code ec;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
        // A failure to open the directory and one in the middle of reading it both end the loop
        // with ec set. Either throws, so an incomplete list is not taken for "no such radio".
        if (ec) throw std::runtime_error(ec.message());
        // rfkill0, rfkill1 … rfkill10 in the kernel's order
        std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
            // The shorter name goes first, which puts rfkill2 before rfkill10; comparing the text
            // alone would turn them round.
            auto an = a.filename().string(), bn = b.filename().string();
            return an.size() != bn.size() ? an.size() < bn.size() : an < bn;
        });
        for (const auto& dir : entries) {
            if (read_value(dir / "type") != wanted) continue;
            // The first radio of the kind decides, even if it is off and a later one is on.
            return read_value(dir / "soft") == "0" && read_value(dir / "hard") == "0";
        }
        return false;
    }

    WifiStatus wifi() override {
        // Each of the two commands has its own time-out, so a call can take about twice timeout_.
        CommandResult status = run({"nmcli", "-t", "-f", "TYPE,STATE", "device", "status"});
        // NetworkManager not running: no network is known to be connected.
        if (status.exit_code != 0) return {"disabled", std::nullopt};
        WifiStatus result{parse_nmcli_wifi_state(status.output), std::nullopt};
        if (result.state == "connected") {
            // "--rescan no" takes the networks already known instead of waiting for a new scan. If
            // this command ends with an error, the state stays "connected" and only the name is
            // missing.
            CommandResult list = run({"nmcli", "-t", "-f", "ACTIVE,SSID", "device", "wifi", "list", "--rescan", "no"});
            if (list.exit_code == 0) result.ssid = parse_nmcli_active_ssid(list.output);
        }
        return result;
    }

private:
    // Throws for a command that did not start or ran out of time, so the callers have only the
    // exit code left to look at.
    CommandResult run(const std::vector<std::string>& argv) {
        CommandResult r = run_command(argv, timeout_);
        if (!r.started) throw std::runtime_error("nmcli could not be started: " + r.error);
        if (r.timed_out) throw std::runtime_error("nmcli did not answer in time");
        return r;
    }

    fs::path root_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

const char* radio_kind_name(RadioKind kind) { return kind == RadioKind::wifi ? "WiFi" : "Bluetooth"; }

std::string parse_nmcli_wifi_state(std::string_view device_status) {
    bool connected = false, present = false;
    each_line(device_status, [&](std::string_view line) {
        auto f = terse_fields(line);
        if (f.size() < 2 || f[0] != "wifi") return;
        // Only the beginning is compared, as nmcli can add a remark, as in "connected
        // (externally)" or "connecting (getting IP configuration)".
        if (f[1].starts_with("connected")) connected = true;
        else if (f[1] == "disconnected" || f[1].starts_with("connecting") || f[1] == "deactivating") present = true;
    });
    // With several Wi-Fi devices one connected is enough, and a disconnected one comes before
    // "disabled". States not named above, such as "unavailable" or "unmanaged", set neither flag
    // and so give "disabled".
    return connected ? "connected" : present ? "disconnected" : "disabled";
}

std::optional<std::string> parse_nmcli_active_ssid(std::string_view wifi_list) {
    std::optional<std::string> ssid;
    each_line(wifi_list, [&](std::string_view line) {
        auto f = terse_fields(line);
        // Keeps the first active network that has a name. each_line() cannot be stopped early, so
        // the test of ssid makes the later lines pass without effect.
        if (!ssid && f.size() >= 2 && f[0] == "yes" && !f[1].empty()) ssid = f[1];
    });
    return ssid;
}

std::shared_ptr<Radios> make_linux_radios(std::filesystem::path rfkill_root, std::chrono::milliseconds command_timeout) {
    return std::make_shared<LinuxRadios>(std::move(rfkill_root), command_timeout);
}

}  // namespace orvane::platform
