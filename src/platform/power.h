#pragma once
// The battery: its charge and whether external power is plugged in.
#include <filesystem>
#include <memory>
#include <optional>

namespace orvane::platform {

struct BatteryState {
    double percent = 0;           // may have a fraction
    std::optional<bool> plugged;  // none: the system cannot tell
};

class PowerSource {
public:
    virtual ~PowerSource() = default;
    // False when this system offers no way to read the power supply.
    virtual bool available() = 0;
    // None when the computer reports no battery.
    virtual std::optional<BatteryState> battery() = 0;
};

// /sys/class/power_supply (the root is given for tests).
std::shared_ptr<PowerSource> make_sysfs_power_source(std::filesystem::path root = "/sys/class/power_supply");

}  // namespace orvane::platform
