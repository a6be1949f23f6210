/*
 * Switches the diary password on, over or off, moving the stored credentials, the setting and the
 * hash in memory in an order that keeps them in step. The three acts that change a password first
 * look for one stored by someone else and, if there is one, adopt it and stop. After that the
 * order depends on the direction: turning on writes credentials before the setting, turning off
 * writes the setting before removing them.
 */
#include "settings/diary_protection.h"

#include "common/log.h"
#include "config/config.h"
#include "settings/auth.h"
#include "settings/settings.h"

namespace orvane::settings {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("settings"); }

bool store_protection(bool on) {
    const store::ActResult stored = config::change_settings([on] { config::DIARY_PASSWORD_ENABLED = on; });
    if (!stored.done()) logger()->error("Diary protection not stored as {}: {}", on ? "on" : "off", stored.error);
    return stored.done();
}

// The password another copy set: held, with the setting as config.ini has it now.
ProtectionChange take_password_set_elsewhere(std::string hashed) {
    logger()->warn("credential.enc holds a diary password set elsewhere; it is kept and nothing is changed.");
    // Only memory is brought up to date here: the outside settings are read again and the found
    // hash is held, while the stored credentials stay as they are.
    config::read_outside_changes();
    config::diary_hashed_password = std::move(hashed);
    return ProtectionChange::set_elsewhere;
}

std::optional<std::string> stored_password() {
    std::optional<std::string> hashed = load_diary_credentials();
    // An empty hash counts as no password, so it does not block setting a new one.
    if (hashed && hashed->empty()) hashed.reset();
    return hashed;
}

}  // namespace

ProtectionChange turn_diary_protection_on(std::string_view password) {
    if (auto elsewhere = stored_password()) return take_password_set_elsewhere(std::move(*elsewhere));
    std::optional<std::string> hashed = auth::hash_password(password);
    // Saving is tried only with a usable hash. Any failure takes all three to the off state, so no
    // half-made protection is left behind.
    if (!hashed || hashed->empty() || !save_diary_credentials(*hashed)) {
        config::diary_hashed_password = std::nullopt;
        delete_diary_credentials();
        store_protection(false);
        return ProtectionChange::no_credentials;
    }
    if (!store_protection(true)) {
        // A start that reads "off" deletes credential.enc: it must not hold a password then.
        delete_diary_credentials();
        return ProtectionChange::settings_not_saved;
    }
    // Held last, once both writes have succeeded.
    config::diary_hashed_password = hashed;
    return ProtectionChange::done;
}

ProtectionChange replace_diary_password(std::string_view password) {
    if (auto elsewhere = stored_password()) return take_password_set_elsewhere(std::move(*elsewhere));
    std::optional<std::string> hashed = auth::hash_password(password);
    // Unlike turning on, a failure here returns at once and leaves setting and memory alone, so
    // protection remains on.
    if (!hashed || hashed->empty() || !save_diary_credentials(*hashed)) return ProtectionChange::no_credentials;
    // Already on in config.ini; held on for this run whatever the store says.
    store_protection(true);
    config::DIARY_PASSWORD_ENABLED = true;
    config::diary_hashed_password = hashed;
    return ProtectionChange::done;
}

ProtectionChange turn_diary_protection_off(const std::optional<std::string>& checked) {
    // If the user was checked against hash A and A is still stored, the act goes on. If B is
    // stored, B is kept. Credentials that have vanished do not stop it.
    if (auto now = stored_password(); now && now != checked) return take_password_set_elsewhere(std::move(*now));
    // The setting goes first: if it cannot be stored, hash and credentials are still in place and
    // protection goes on working.
    if (!store_protection(false)) return ProtectionChange::settings_not_saved;
    config::diary_hashed_password = std::nullopt;
    delete_diary_credentials();
    return ProtectionChange::done;
}

bool keep_diary_protection_off() {
    // Cleared even when the setting cannot be stored; the result tells of the setting alone.
    config::diary_hashed_password = std::nullopt;
    return store_protection(false);
}

}  // namespace orvane::settings
