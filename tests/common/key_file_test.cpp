/*
 * Checks how keyfile::obtain settles on a key. A supplied text is judged first, a blank one falls
 * through to the key file, and a missing file is filled with a newly made key. The tests tell
 * these outcomes apart by the returned source and, where it matters, by what is left on disk
 * afterwards.
 */
#include "common/key_file.h"

#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/crypto.h"
#include "common/text_format.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace orvane;
using keyfile::KeyText;
using keyfile::Source;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {
// Bad hex becomes an empty string, which differs from any 32-byte key.
std::string text_of_hex(const std::string& digits) { return orvane::text::from_hex(digits).value_or(""); }
}  // namespace

TEST(KeyFile, TheInstallationKeyWinsElseTheUsersOwnIsMadeOnceAndKept) {
    TempHome home;
    const fs::path file = home.root() / "diary.key";
    const std::string supplied(44, 'A');  // 33 bytes: no Fernet key
    // 43 characters and one "=" carry 258 bits, which is 32 bytes with two bits spare. The blanks
    // around the text are ignored.
    EXPECT_EQ(keyfile::obtain(" " + std::string(43, 'A') + "= ", file, 32, KeyText::url_safe_base64).source,
              Source::supplied);
    EXPECT_EQ(keyfile::obtain(supplied, file, 32, KeyText::url_safe_base64).source, Source::supplied_invalid);
    // A supplied key, good or bad, leaves the user's file unmade; the next call needs it absent to
    // answer Source::made.
    EXPECT_FALSE(fs::exists(file));

    keyfile::Key made = keyfile::obtain("", file, 32, KeyText::url_safe_base64);
    ASSERT_EQ(made.source, Source::made);
    EXPECT_EQ(made.bytes.size(), 32u);
    EXPECT_EQ(read_text(file), crypto::base64_encode(made.bytes, crypto::Base64::url_safe));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets the owner alone read and write the key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Blanks alone count as no supplied key, so this reads the file made above instead of
    // answering supplied_invalid.
    keyfile::Key again = keyfile::obtain("  ", file, 32, KeyText::url_safe_base64);
    EXPECT_EQ(again.source, Source::from_file);
    EXPECT_EQ(again.bytes, made.bytes);
    for (const auto& e : fs::directory_iterator(home.root()))  // no staged copy left behind
        EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
}

TEST(KeyFile, AKeyFileThatCannotServeIsNeverReplaced) {
    TempHome home;
    const fs::path file = home.root() / "k";
    write_text(file, "not a key");
    keyfile::Key damaged = keyfile::obtain("", file, 32, KeyText::hex);
    EXPECT_EQ(damaged.source, Source::file_damaged);
    EXPECT_FALSE(damaged.usable());
    EXPECT_EQ(read_text(file), "not a key");

    fs::remove(file);
    fs::create_directory(file);  // a folder where the file must be
    EXPECT_EQ(keyfile::obtain("", file, 32, KeyText::hex).source, Source::file_unreadable);

    // With no parent folder the new key cannot be written, so it is reported as unusable, with an
    // error text.
    const fs::path nowhere = home.root() / "missing-folder" / "k";
    keyfile::Key unstored = keyfile::obtain("", nowhere, 32, KeyText::hex);
    EXPECT_EQ(unstored.source, Source::not_stored);
    EXPECT_FALSE(unstored.usable());
    EXPECT_FALSE(unstored.error.empty());
}

TEST(KeyFile, RacingFirstUsesAllEndWithTheOneStoredKey) {
    TempHome home;
    const fs::path file = home.root() / "k";
    std::vector<keyfile::Key> keys(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is not resized meanwhile, so no lock is
    // needed; the joins come before the results are read.
    for (auto& k : keys) threads.emplace_back([&k, &file] { k = keyfile::obtain("", file, 32, KeyText::hex); });
    for (auto& t : threads) t.join();
    const std::string stored = text_of_hex(read_text(file));
    for (const auto& k : keys) EXPECT_EQ(k.bytes, stored);
}
