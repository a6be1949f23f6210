#pragma once
namespace orvane::nasa_monitor {
void start_monitoring();
void stop_monitoring();
}  // namespace orvane::nasa_monitor
