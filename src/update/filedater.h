#pragma once
#include <filesystem>

namespace orvane::filedater {
// Keeps the separate updater program current. Never throws.
void check_and_update_updater(const std::filesystem::path& updater_path, const std::filesystem::path& version_file_path);
}  // namespace orvane::filedater
