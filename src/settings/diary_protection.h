#pragma once
// Diary password protection as three things that must agree: the setting
// DIARY_PASSWORD_ENABLED in config.ini, the hash held in memory and credential.enc. These are
// the only writers of all three together.
#include <string_view>

namespace orvane::settings {

enum class ProtectionChange {
    done,
    // The password could not be hashed or credential.enc not written; protection is off.
    no_credentials,
    // config.ini could not be written. Turning on, everything is put back to off, so that a
    // start which reads "off" from config.ini never deletes credentials it should keep.
    settings_not_saved,
};

// Hashes the password, writes credential.enc, then the setting and the hash, then config.ini.
ProtectionChange turn_diary_protection_on(std::string_view password);

// Protection is on but its password could not be read: a new password replaces
// credential.enc and is held. When it cannot be hashed or written nothing changes
// (no_credentials): protection is never turned off on the way.
ProtectionChange replace_diary_password(std::string_view password);

// Clears the setting and the hash, removes credential.enc, writes config.ini.
ProtectionChange turn_diary_protection_off();

// Writes the off state again (setting and hash cleared) without touching credential.enc;
// false when config.ini could not be written.
bool keep_diary_protection_off();

}  // namespace orvane::settings
