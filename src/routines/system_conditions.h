#pragma once
// The condition checkers that look at the computer: battery and charging, idle time,
// running and focused applications, processor and memory load, the clipboard, the active
// window's title, the Wi-Fi network and the radios. They read the desktop through the
// facilities of the environment (routines/environment.h); a missing facility makes its
// conditions false.
#include <chrono>
#include <optional>
#include <string>

#include "routines/routine_types.h"

namespace orvane::routines {

bool check_battery_level(const Params& params, const ConditionContext& ctx);
bool check_is_charging(const Params& params, const ConditionContext& ctx);
bool check_user_idle(const Params& params, const ConditionContext& ctx);
bool check_app_running(const Params& params, const ConditionContext& ctx);
bool check_system_usage(const Params& params, const ConditionContext& ctx);
bool check_monitor_clipboard(const Params& params, const ConditionContext& ctx);
bool check_window_title(const Params& params, const ConditionContext& ctx);
bool check_wifi_specific_network(const Params& params, const ConditionContext& ctx);
bool check_wifi_adapter_status(const Params& params, const ConditionContext& ctx);
bool check_bluetooth_adapter_status(const Params& params, const ConditionContext& ctx);

// Seconds since the last keyboard or mouse input; 0 when the desktop cannot tell.
double get_idle_duration_seconds();

// How long the probes keep their answers.
inline constexpr std::chrono::milliseconds PROCESS_CACHE{1000};
inline constexpr std::chrono::milliseconds WIFI_CACHE{800};
inline constexpr std::chrono::milliseconds ADAPTER_CACHE{2000};

// The Wi-Fi network, at most WIFI_CACHE old at `now`.
struct WifiInfo {
    std::string state;                // "connected", "disconnected" or "disabled"
    std::optional<std::string> ssid;
};
WifiInfo get_wifi_info(SteadyTime now);
// Whether the radio ("wifi" or "bluetooth") is on, at most ADAPTER_CACHE old at `now`.
bool get_adapter_status(const std::string& kind_name, SteadyTime now);

// Forgets every cached answer (the process list, the network, the radios).
void reset_system_probes();

}  // namespace orvane::routines
