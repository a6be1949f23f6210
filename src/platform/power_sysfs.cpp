// Battery from the kernel's power-supply class: the first supply of type Battery gives the
// charge; a supply of type Mains, USB or similar that is online means external power.
#include <algorithm>
#include <fstream>
#include <vector>
#include <string>
#include <system_error>

#include "platform/power.h"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

// None means the file could not be opened or read; a blank first line gives an empty string
// instead.
std::optional<std::string> read_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The whole line must be a number: "85" is read, "85%" is refused because characters are left
// over. std::stod throws on text or out-of-range values, and the catch turns that into none.
std::optional<double> read_number(const fs::path& file) {
    auto text = read_line(file);
    if (!text || text->empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        double v = std::stod(*text, &used);
        if (used != text->size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

class SysfsPowerSource : public PowerSource {
public:
    explicit SysfsPowerSource(fs::path root) : root_(std::move(root)) {}

    // Checks only that the root is a directory, so a computer without a battery still answers true
    // and battery() then gives none. The error code keeps a failed check from throwing.
    bool available() override {
        std::error_code ec;
        return fs::is_directory(root_, ec);
    }

    std::optional<BatteryState> battery() override {
        std::error_code ec;
        std::optional<BatteryState> state;
        std::optional<bool> mains;
        std::optional<std::string> battery_status;
        std::vector<fs::path> supplies;
        // An error ends the listing without throwing; the supplies gathered so far are still used.
        for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) supplies.push_back(it->path());
        // Directory order is unspecified, so sorting keeps the choice of battery the same from
        // call to call: BAT0 before BAT1.
        std::sort(supplies.begin(), supplies.end());
        for (const auto& dir : supplies) {
            auto type = read_line(dir / "type");
            if (!type) continue;
            if (*type == "Battery") {
                // Set only once a charge was read, so an absent or unreadable battery leaves the
                // turn to the next one.
                if (state) continue;  // the first battery decides
                if (auto present = read_line(dir / "present"); present && *present == "0") continue;
                std::optional<double> percent = read_number(dir / "capacity");
                if (!percent) {
                    auto now = read_number(dir / "energy_now"), full = read_number(dir / "energy_full");
                    // Replaces both values together, so energy is never divided by charge. With 30
                    // now and 40 full the result is 75 percent.
                    if (!now || !full) now = read_number(dir / "charge_now"), full = read_number(dir / "charge_full");
                    if (now && full && *full > 0) percent = *now * 100.0 / *full;
                }
                if (!percent) continue;
                // Plugged stays open until the loop ends, as a supply sorted after the battery may
                // still report.
                state = BatteryState{*percent, std::nullopt};
                battery_status = read_line(dir / "status");
            } else if (auto online = read_line(dir / "online")) {
                bool on = *online == "1";
                // One online supply is enough, and a later offline one doesn't undo it. Mains
                // stays none when no supply has a readable online file, which differs from false.
                mains = mains.value_or(false) || on;
            }
        }
        if (!state) return std::nullopt;
        // What the supplies report wins over the battery's status, which is only the fallback. Any
        // other status leaves plugged as none.
        if (mains) state->plugged = *mains;
        else if (battery_status == "Charging" || battery_status == "Full") state->plugged = true;
        else if (battery_status == "Discharging") state->plugged = false;
        return state;
    }

private:
    fs::path root_;
};

}  // namespace

std::shared_ptr<PowerSource> make_sysfs_power_source(std::filesystem::path root) {
    return std::make_shared<SysfsPowerSource>(std::move(root));
}

}  // namespace orvane::platform
