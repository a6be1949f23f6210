#pragma once
// The Wi-Fi and Bluetooth radios, and the Wi-Fi network the computer is connected to.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

enum class RadioKind { wifi, bluetooth };
const char* radio_kind_name(RadioKind kind);

struct WifiStatus {
    std::string state;                // "connected", "disconnected" or "disabled"
    std::optional<std::string> ssid;  // only when connected and the name is known
};

class Radios {
public:
    virtual ~Radios() = default;
    // False when the radios cannot be read on this system.
    virtual bool available() = 0;
    // Whether the first radio of the kind is switched on; false when there is none. Throws
    // when the radios cannot be read.
    virtual bool radio_on(RadioKind kind) = 0;
    // "disabled" when NetworkManager does not answer; throws when nmcli cannot be run or is too slow.
    virtual WifiStatus wifi() = 0;
};

// /sys/class/rfkill for the radios, NetworkManager's nmcli (with a time-out) for the network.
std::shared_ptr<Radios> make_linux_radios(std::filesystem::path rfkill_root = "/sys/class/rfkill",
                                          std::chrono::milliseconds command_timeout = std::chrono::seconds(3));

// The readers of nmcli's terse output, for `nmcli -t -f TYPE,STATE device status` and
// `nmcli -t -f ACTIVE,SSID device wifi list --rescan no`.
std::string parse_nmcli_wifi_state(std::string_view device_status);
std::optional<std::string> parse_nmcli_active_ssid(std::string_view wifi_list);

}  // namespace orvane::platform
