/*
 * Keeps the diary's password hash on disk as one encrypted token and reads it back. Saving turns
 * the hash into a small JSON record, encrypts it and writes the file atomically; loading walks the
 * same path backwards and copies a file that yields no usable record aside before giving up. Both
 * directions share one process-wide cipher, made on first use under a mutex. Failures are logged
 * and come back as false or nothing.
 */
#include "settings/settings.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/crypto.h"
#include "common/fileio.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/text_format.h"
#include "config/config.h"
#include "data/notes.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace orvane::settings {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("settings"); }

// The mutex guards making and dropping the cipher, not its use: callers go on using the object
// after the lock is released.
struct CipherState {
    std::mutex mutex;
    std::unique_ptr<CredentialsCipher> cipher;  // _settings_cipher_suite
};

// The state is allocated once and never deleted, so code that still runs while static objects are
// destroyed at exit finds it intact.
CipherState& cipher_state() {
    static auto* s = new CipherState;
    return *s;
}

// Never returns null, since get_settings_cipher dereferences the result at once. Both failures, a
// wrong length and a text that does not decode, fall through to the fallback built without a key.
std::unique_ptr<CredentialsCipher> make_cipher() {
    const std::string key_text = notes::ENCRYPTION_KEY();
    std::string failure;
    if (key_text.size() != crypto::FERNET_KEY_TEXT_SIZE) {
        logger()->critical("ENCRYPTION_KEY for settings is invalid or not set correctly.");
        failure = "Encryption key is invalid or missing.";
    } else if (auto key = crypto::fernet_key_from_text(key_text)) {
        logger()->info("Fernet cipher initialized successfully for settings credentials.");
        return std::make_unique<CredentialsCipher>(std::move(key));
    } else {
        failure = "Fernet key must be 32 url-safe base64-encoded bytes.";
    }
    logger()->critical("Failed to initialize Fernet cipher for settings. Key might be invalid. Error: {}", failure);
    logger()->error("CRITICAL: Settings credentials will NOT be encrypted/decrypted properly.");
    return std::make_unique<CredentialsCipher>(std::nullopt);
}

// The damaged file stays in place, so every later load finds it again: one copy is enough.
std::optional<fs::path> copy_already_made(const fs::path& path) {
    // The whole damaged file is read because copies are matched by content. If it cannot be read,
    // no copy counts as made and back_up goes on to try one.
    const fileio::ReadResult damaged = fileio::read_file(path);
    if (!damaged.ok()) return std::nullopt;
    const std::string prefix = path.filename().string() + ".corrupted.";
    std::error_code ec;
    // The error_code forms keep a listing failure from throwing; it ends the loop as if no copy
    // had been found.
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code size_ec;
        // Comparing sizes first spares reading copies that cannot match. A failed size query sets
        // size_ec and skips that entry only.
        if (fs::file_size(it->path(), size_ec) != damaged.data.size() || size_ec) continue;
        const fileio::ReadResult copy = fileio::read_file(it->path());
        if (copy.ok() && copy.data == damaged.data) return it->path();
    }
    return std::nullopt;
}

// A copy of a damaged file beside it, with its permission bits and times.
void back_up(const fs::path& path) {
    if (auto made = copy_already_made(path)) {
        logger()->info("Corrupted credentials file already backed up as {}", made->string());
        return;
    }
    fs::path backup = path;
    // With the file credential.enc this gives a name like credential.enc.corrupted.20250131140509.
    // Two backups within one second share a name, and overwrite_existing lets the later one win.
    backup += ".corrupted." + config::format_time("%Y%m%d%H%M%S", std::time(nullptr));
    std::error_code ec;
    fs::copy_file(path, backup, fs::copy_options::overwrite_existing, ec);
    struct stat st {};
    if (!ec && ::stat(path.c_str(), &st) == 0) {
        // The mask drops the file type bits and keeps the permissions: a regular file's mode
        // 0100600 becomes 0600.
        fs::permissions(backup, static_cast<fs::perms>(st.st_mode & 07777), ec);
        // utimensat expects the access time first and the modification time second.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (!ec && ::utimensat(AT_FDCWD, backup.c_str(), times, 0) != 0)
            ec = std::error_code(errno, std::generic_category());
    }
    if (ec) {
        logger()->error("Failed to backup corrupted credentials file: {}", ec.message());
        return;
    }
    logger()->info("Backed up corrupted credentials file to {}", backup.string());
}

}  // namespace

// Whenever this returns nothing, `error` must hold text: save_diary_credentials tells success from
// failure by that string alone.
std::optional<std::string> CredentialsCipher::encrypt(std::string_view data, std::string& error) const {
    if (!key_) {
        error = "Dummy encryptor cannot encrypt.";
        return std::nullopt;
    }
    auto token = crypto::fernet_encrypt(data, *key_);
    if (!token) error = "the credentials could not be encrypted";
    return token;
}

// The fallback and a token that does not verify both give nothing, so load_diary_credentials
// treats them alike.
std::optional<std::string> CredentialsCipher::decrypt(std::string_view token) const {
    if (!key_) return std::nullopt;
    return crypto::fernet_decrypt(token, *key_);
}

const CredentialsCipher& get_settings_cipher() {
    CipherState& s = cipher_state();
    std::lock_guard lock(s.mutex);
    // A fallback is kept like a real cipher, so a key that becomes usable later is not picked up
    // until the cipher is forgotten.
    if (!s.cipher) s.cipher = make_cipher();
    return *s.cipher;
}

// References handed out earlier by get_settings_cipher dangle after this, so none may still be in
// use.
void forget_settings_cipher_for_tests() {
    CipherState& s = cipher_state();
    std::lock_guard lock(s.mutex);
    s.cipher.reset();
}

std::optional<std::string> _encrypt_credentials_data(const ordered_json& data_dict, std::string& error) {
    return get_settings_cipher().encrypt(json::dump(data_dict, json::Layout::compact()), error);
}

std::optional<ordered_json> _decrypt_credentials_data(std::string_view encrypted_data_bytes) {
    const CredentialsCipher& cipher = get_settings_cipher();
    auto plain = cipher.decrypt(encrypted_data_bytes);
    if (!plain) {
        logger()->error("Failed to decrypt credentials: Invalid token. Key might have changed or data is corrupt.");
        return std::nullopt;
    }
    std::string failure;
    if (!text::is_valid_utf8(*plain)) {
        failure = "the decrypted data is not UTF-8 text";
    } else if (auto parsed = json::parse(*plain)) {
        return parsed;
    } else {
        failure = "the decrypted data is not valid JSON";
    }
    logger()->error("Failed to decrypt or parse credentials: {}", failure);
    return std::nullopt;
}

bool save_diary_credentials(const std::string& hashed_password_bytes) {
    auto path = config::get_credentials_filepath();
    if (!path || path->empty()) {
        logger()->error("Cannot save credentials, filepath not available.");
        return false;
    }
    // JSON strings must be UTF-8 text; base64 lets arbitrary hash bytes pass through unchanged.
    ordered_json record = {{"diary_hashed_password", crypto::base64_encode(hashed_password_bytes)}};
    std::string error;
    auto token = _encrypt_credentials_data(record, error);
    if (token) {
        std::error_code ec;
        fs::create_directories(path->parent_path(), ec);
        // When the folder cannot be made, its message becomes the error and nothing is written.
        // Mode 0600 leaves reading and writing to the owner alone.
        error = ec ? ec.message() : fileio::write_atomic(*path, *token, 0600).error;
    }
    if (!error.empty()) {
        logger()->error("Error saving diary credentials to {}: {}", path->string(), error);
        return false;
    }
    logger()->info("Diary credentials saved to {}", path->string());
    return true;
}

std::optional<std::string> load_diary_credentials() {
    auto path = config::get_credentials_filepath();
    std::error_code ec;
    if (!path || path->empty() || !fs::exists(*path, ec)) {
        logger()->info("Credentials file '{}' not found.", path && !path->empty() ? path->string() : "None");
        return std::nullopt;
    }
    fileio::ReadResult read = fileio::read_file(*path);
    if (!read.ok()) {
        logger()->error("Unexpected error loading credentials from {}: {}", path->string(),
                        read.status == fileio::ReadStatus::missing ? "No such file or directory" : read.error);
        return std::nullopt;
    }
    // An empty file counts as having no credentials, not as damaged, so it is not copied aside.
    if (read.data.empty()) {
        logger()->info("Credentials file '{}' is empty.", path->string());
        return std::nullopt;
    }
    auto record = _decrypt_credentials_data(read.data);
    // Points into `record`, which therefore has to stay alive and unchanged until the hash is
    // decoded. It stays null when decryption failed, the JSON is no object or the key is absent.
    const ordered_json* member = nullptr;
    if (record && record->is_object()) {
        auto it = record->find("diary_hashed_password");
        if (it != record->end()) member = &*it;
    }
    if (!member) {
        logger()->error("Failed to load/decrypt credentials or 'diary_hashed_password' key missing.");
        if (fs::exists(*path, ec)) back_up(*path);
        return std::nullopt;
    }
    logger()->info("Diary credentials loaded and decrypted successfully.");
    std::optional<std::string> hash;
    // A member that is not text or not base64 ends in the error below, without a backup copy.
    if (member->is_string()) hash = crypto::base64_decode(member->get<std::string>());
    if (!hash) {
        logger()->error("Unexpected error loading credentials from {}: {}", path->string(),
                        member->is_string() ? "the stored hash is not valid base64" : "the stored hash is not text");
        return std::nullopt;
    }
    return hash;
}

void delete_diary_credentials() {
    auto path = config::get_credentials_filepath();
    if (!path || path->empty()) return;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and gets removed.
    if (!fs::exists(fs::symlink_status(*path, ec))) return;
    // fs::remove would delete an empty directory, so a directory at this path is turned into an
    // error first.
    if (fs::is_directory(*path, ec)) ec = std::make_error_code(std::errc::is_a_directory);
    else fs::remove(*path, ec);
    if (ec) {
        logger()->error("Error deleting credentials file {}: {}", path->string(), ec.message());
        return;
    }
    logger()->info("Deleted credentials file: {}", path->string());
}

}  // namespace orvane::settings
