#pragma once
// Power profiles of power-profiles-daemon, through its command-line client.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

struct PowerProfile {
    std::string name;  // "performance", "balanced", "power-saver"
    bool active = false;
};

// The profiles of a `powerprofilesctl list` report, in its order.
std::vector<PowerProfile> parse_power_profiles(std::string_view report);

class PowerProfiles {
public:
    virtual ~PowerProfiles() = default;
    // False when the client is not installed.
    virtual bool available() = 0;
    // None, with the reason in `error`, when the daemon could not be asked.
    virtual std::optional<std::vector<PowerProfile>> list(std::string* error) = 0;
    // Empty when the profile is now active, else why not.
    virtual std::string activate(const std::string& name) = 0;
};

// Every call waits at most `timeout` for the client.
std::shared_ptr<PowerProfiles> make_ppd_power_profiles(std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace orvane::platform
