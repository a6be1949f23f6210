// Turning diary protection on and off keeps the setting, the hash in memory, credential.enc and
// config.ini in agreement, also when one of the files cannot be written.
#include "settings/diary_protection.h"

#include <gtest/gtest.h>

#include "diary_env.h"
#include "settings/auth.h"

namespace fs = std::filesystem;
using namespace orvane;
using orvane::testing::DiaryEnv;
using orvane::testing::read_text;
using settings::ProtectionChange;

namespace {

class DiaryProtection : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(env.data_dir()); }
    std::string ini() const { return read_text(config::CONFIG_FILE.get()); }
    bool stored_on() const { return ini().find("passwordenabled = True") != std::string::npos; }
    // A folder where the file must go makes its write fail.
    static void block(const fs::path& file) { fs::create_directories(file / "blocked"); }
    DiaryEnv env;
};

}  // namespace

TEST_F(DiaryProtection, OnStoresTheHashEverywhereAndOffTakesItAway) {
    ASSERT_EQ(settings::turn_diary_protection_on(" pass word "), ProtectionChange::done);
    EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED);
    EXPECT_TRUE(auth::check_password(" pass word ", config::diary_hashed_password.get()));
    EXPECT_TRUE(stored_on());
    DiaryEnv::forget();  // as after a restart
    EXPECT_EQ(settings::load_diary_credentials(), config::diary_hashed_password.get());

    ASSERT_EQ(settings::turn_diary_protection_off(settings::load_diary_credentials()), ProtectionChange::done);
    EXPECT_FALSE(config::DIARY_PASSWORD_ENABLED);
    EXPECT_FALSE(config::diary_hashed_password.get());
    EXPECT_FALSE(fs::exists(env.credentials_file()));
    EXPECT_FALSE(stored_on());
}

TEST_F(DiaryProtection, OnUndoesItselfWhenTheSettingsCannotBeSaved) {
    block(config::CONFIG_FILE.get());
    EXPECT_EQ(settings::turn_diary_protection_on("secret"), ProtectionChange::settings_not_saved);
    EXPECT_FALSE(config::DIARY_PASSWORD_ENABLED);
    EXPECT_FALSE(config::diary_hashed_password.get());
    EXPECT_FALSE(fs::exists(env.credentials_file()));
}

TEST_F(DiaryProtection, OnWithoutCredentialsStaysOffAndSaysSoInConfig) {
    config::DIARY_PASSWORD_ENABLED = true;  // a stale value must not survive the failure
    block(env.credentials_file());
    EXPECT_EQ(settings::turn_diary_protection_on("secret"), ProtectionChange::no_credentials);
    EXPECT_FALSE(config::DIARY_PASSWORD_ENABLED);
    EXPECT_FALSE(config::diary_hashed_password.get());
    EXPECT_FALSE(stored_on());
}

TEST_F(DiaryProtection, OffThatCannotBeSavedChangesNothing) {
    ASSERT_EQ(settings::turn_diary_protection_on("secret"), ProtectionChange::done);
    fs::remove(config::CONFIG_FILE.get());
    block(config::CONFIG_FILE.get());
    EXPECT_EQ(settings::turn_diary_protection_off(config::diary_hashed_password.get()),
              ProtectionChange::settings_not_saved);
    EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED) << "the password is kept, so protection stays on";
    EXPECT_TRUE(auth::check_password("secret", settings::load_diary_credentials()));
}

// Two copies of the program: the other one set its password after this one last looked.
TEST_F(DiaryProtection, APasswordSetElsewhereIsNeitherReplacedNorDeletedUnchecked) {
    // This copy holds protection off, as its Notes page shows it; the other writes its files.
    ASSERT_TRUE(settings::keep_diary_protection_off());
    const auto theirs = auth::hash_password("theirs");
    ASSERT_TRUE(settings::save_diary_credentials(*theirs));
    std::string text = ini();
    text.replace(text.find("passwordenabled = False"), 23, "passwordenabled = True");
    orvane::testing::write_text(config::CONFIG_FILE.get(), text);

    EXPECT_EQ(settings::turn_diary_protection_on("mine"), ProtectionChange::set_elsewhere);
    EXPECT_EQ(settings::load_diary_credentials(), theirs) << "their credential.enc is not replaced";
    EXPECT_EQ(config::diary_hashed_password.get(), theirs) << "their password is what the diary asks for now";
    EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED) << "as config.ini has it now";

    // Off, checked against a hash that is no longer the one stored (this copy's memory).
    const std::string mine = *auth::hash_password("mine");
    EXPECT_EQ(settings::turn_diary_protection_off(mine), ProtectionChange::set_elsewhere);
    EXPECT_EQ(settings::turn_diary_protection_off(std::nullopt), ProtectionChange::set_elsewhere);
    EXPECT_EQ(settings::load_diary_credentials(), theirs) << "never deleted unchecked";
    EXPECT_TRUE(stored_on());
    EXPECT_EQ(settings::replace_diary_password("mine"), ProtectionChange::set_elsewhere);
    EXPECT_EQ(settings::load_diary_credentials(), theirs);

    EXPECT_EQ(settings::turn_diary_protection_off(theirs), ProtectionChange::done);
    EXPECT_FALSE(fs::exists(env.credentials_file()));
    EXPECT_FALSE(stored_on());
}

TEST_F(DiaryProtection, KeepingItOffWritesTheOffState) {
    config::DIARY_PASSWORD_ENABLED = true;
    config::diary_hashed_password = std::string("x");
    EXPECT_TRUE(settings::keep_diary_protection_off());
    EXPECT_FALSE(config::DIARY_PASSWORD_ENABLED);
    EXPECT_FALSE(config::diary_hashed_password.get());
    EXPECT_FALSE(stored_on());
}
