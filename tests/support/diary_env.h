#pragma once
// A fresh home for diary tests: its own data folder, the diary key given by the installation
// (the published Fernet test key, so a test can open what was written) or left to the user's
// own key file, and the diary's cached key and ciphers forgotten.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/crypto.h"
#include "common/installation.h"
#include "config/config.h"
#include "data/notes.h"
#include "settings/settings.h"
#include "test_env.h"

namespace orvane::testing {

inline const std::string kDiaryKeyText = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";

class DiaryEnv {
public:
    // `key_text`: the installation's NOTES_ENCRYPTION_KEY; nothing leaves it unset.
    explicit DiaryEnv(std::optional<std::string> key_text = kDiaryKeyText) {
        std::string json = "{}";
        if (key_text) json = R"({"NOTES_ENCRYPTION_KEY": ")" + *key_text + R"("})";
        installation_.emplace(home_.root() / "installation.json", json);
        config::setup();
        forget();
    }
    ~DiaryEnv() { forget(); }
    DiaryEnv(const DiaryEnv&) = delete;
    DiaryEnv& operator=(const DiaryEnv&) = delete;

    // As after a restart: the key and the ciphers are obtained again.
    static void forget() {
        notes::forget_key_for_tests();
        settings::forget_settings_cipher_for_tests();
    }

    std::filesystem::path data_dir() const { return config::REMINDERS_DATA_PATH.get(); }
    std::filesystem::path notes_file() const { return data_dir() / "notes.dat"; }
    std::filesystem::path credentials_file() const { return data_dir() / "credential.enc"; }
    static std::string key() { return crypto::fernet_key_from_text(kDiaryKeyText).value(); }
    // The plaintext of a file written under the test key, or nothing.
    static std::optional<std::string> open(const std::filesystem::path& file) {
        return crypto::fernet_decrypt(read_text(file), key());
    }
    static void seal(const std::filesystem::path& file, const std::string& plaintext) {
        write_text(file, crypto::fernet_encrypt(plaintext, key()).value());
    }
    const TempHome& home() const { return home_; }

private:
    TempHome home_;
    std::optional<InstallationSettings> installation_;
};

}  // namespace orvane::testing
