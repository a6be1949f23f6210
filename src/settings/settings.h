#pragma once
// The diary password file credential.enc: one Fernet token, under the diary key, of the record
// {"diary_hashed_password": "<the bcrypt hash in standard base64>"}. None of these operations
// lets a failure through; they report only to the log, and never log a key or a hash.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane::settings {

inline constexpr const char* CREDENTIALS_FILENAME = "credential.enc";

// The credentials cipher: Fernet under the diary key, or, when that key is unusable, the
// fallback whose every operation fails.
class CredentialsCipher {
public:
    // `key`: the raw 32-byte Fernet key; nothing makes the fallback.
    explicit CredentialsCipher(std::optional<std::string> key) : key_(std::move(key)) {}
    bool is_fallback() const { return !key_; }
    // The token of `data`; nothing, with `error` set, when it cannot be made.
    std::optional<std::string> encrypt(std::string_view data, std::string& error) const;
    // The plaintext; nothing when the token does not verify (another key, altered or cut
    // short, not a token, or the fallback).
    std::optional<std::string> decrypt(std::string_view token) const;

private:
    std::optional<std::string> key_;
};

// Made from the diary key on the first call (which logs how that went) and the same object
// afterwards; never fails.
const CredentialsCipher& get_settings_cipher();

// The token of a record's one-line JSON text; nothing, with `error` set, when it cannot be made.
std::optional<std::string> _encrypt_credentials_data(const nlohmann::ordered_json& data_dict, std::string& error);
// The JSON value inside a token; nothing (logged) when it does not decrypt or is not JSON.
std::optional<nlohmann::ordered_json> _decrypt_credentials_data(std::string_view encrypted_data_bytes);

// Writes credential.enc whole (atomically); false when no usable file was written.
bool save_diary_credentials(const std::string& hashed_password_bytes);
// The stored hash; nothing when there is no file, it is empty, or it cannot be read (a file
// that does not decrypt is first copied aside as "credential.enc.corrupted.<YYYYmmddHHMMSS>").
std::optional<std::string> load_diary_credentials();
// Removes credential.enc when it exists.
void delete_diary_credentials();

// Forgets the cipher, so the next use makes it anew (tests).
void forget_settings_cipher_for_tests();

}  // namespace orvane::settings
