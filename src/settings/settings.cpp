#include "settings/settings.h"

#include <filesystem>

#include "common/log.h"
#include "common/unavailable.h"
#include "config/config.h"

namespace orvane::settings {

bool get_settings_cipher() {
    log_not_yet_available("settings", "The diary password");
    return false;
}

std::optional<std::string> load_diary_credentials() { return std::nullopt; }

void delete_diary_credentials() {
    auto path = config::get_credentials_filepath();
    if (!path) return;
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec)) return;
    if (std::filesystem::remove(*path, ec)) log::get("settings")->info("Deleted credentials file: {}", path->string());
    else log::get("settings")->error("Error deleting credentials file {}: {}", path->string(), ec.message());
}

}  // namespace orvane::settings
