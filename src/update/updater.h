#pragma once
namespace orvane::updater {
void start_updater_service();
void stop_updater_service();
}  // namespace orvane::updater
