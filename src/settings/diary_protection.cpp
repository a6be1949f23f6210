#include "settings/diary_protection.h"

#include <optional>
#include <string>

#include "common/log.h"
#include "config/config.h"
#include "settings/auth.h"
#include "settings/settings.h"

namespace orvane::settings {
namespace {

void clear_in_memory() {
    config::DIARY_PASSWORD_ENABLED = false;
    config::diary_hashed_password = std::nullopt;
}

}  // namespace

ProtectionChange turn_diary_protection_on(std::string_view password) {
    std::optional<std::string> hashed = auth::hash_password(password);
    if (!hashed || hashed->empty() || !save_diary_credentials(*hashed)) {
        clear_in_memory();
        delete_diary_credentials();
        config::save_config();
        return ProtectionChange::no_credentials;
    }
    config::DIARY_PASSWORD_ENABLED = true;
    config::diary_hashed_password = hashed;
    if (config::save_config()) return ProtectionChange::done;
    log::get("settings")->error("Diary protection not turned on: the settings could not be saved.");
    clear_in_memory();
    delete_diary_credentials();
    return ProtectionChange::settings_not_saved;
}

ProtectionChange replace_diary_password(std::string_view password) {
    std::optional<std::string> hashed = auth::hash_password(password);
    if (!hashed || hashed->empty() || !save_diary_credentials(*hashed)) return ProtectionChange::no_credentials;
    config::DIARY_PASSWORD_ENABLED = true;
    config::diary_hashed_password = hashed;
    return ProtectionChange::done;
}

ProtectionChange turn_diary_protection_off() {
    clear_in_memory();
    delete_diary_credentials();
    return config::save_config() ? ProtectionChange::done : ProtectionChange::settings_not_saved;
}

bool keep_diary_protection_off() {
    clear_in_memory();
    return config::save_config();
}

}  // namespace orvane::settings
