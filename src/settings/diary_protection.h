#pragma once
// Diary password protection as three things that must agree: the setting
// DIARY_PASSWORD_ENABLED in config.ini, the hash held in memory and credential.enc. These are
// the only writers of all three together. Each act judges credential.enc as it is now: another
// copy of the program may have set or changed the password since this one looked.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::settings {

enum class ProtectionChange {
    done,
    // The password could not be hashed or credential.enc not written; protection is off.
    no_credentials,
    // config.ini could not be written: nothing changed.
    settings_not_saved,
    // credential.enc now holds a password set elsewhere: nothing changed; that password is held
    // and protection is as config.ini has it now.
    set_elsewhere,
};

// Hashes the password, writes credential.enc, then stores the setting and holds the hash.
// Refused (set_elsewhere) when credential.enc already holds a password.
ProtectionChange turn_diary_protection_on(std::string_view password);

// Protection is on but its password could not be read: a new password replaces
// credential.enc and is held. When it cannot be hashed or written nothing changes
// (no_credentials): protection is never turned off on the way. Refused (set_elsewhere) when
// credential.enc reads again, with a password set elsewhere.
ProtectionChange replace_diary_password(std::string_view password);

// Stores the setting off, then clears the hash and removes credential.enc. `checked`: the hash
// the user's password was checked against (nothing when credential.enc held none); refused
// (set_elsewhere) when credential.enc now holds another.
ProtectionChange turn_diary_protection_off(const std::optional<std::string>& checked);

// Stores the off state again (setting and hash cleared) without touching credential.enc;
// false when config.ini could not be written.
bool keep_diary_protection_off();

}  // namespace orvane::settings
