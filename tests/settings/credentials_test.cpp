// credential.enc: its bytes, what loading makes of damaged files, and the credentials cipher.
#include "settings/settings.h"

#include <regex>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/crypto.h"
#include "diary_env.h"
#include "log_capture.h"

namespace fs = std::filesystem;
using namespace orvane;
using orvane::testing::DiaryEnv;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::write_text;

namespace {

// A bcrypt hash as the diary password's hash is stored (60 bytes).
const std::string kHash = "$2b$12$R9h/cIPz0gi.URNNX3kh2OPST9/PgBkqquzi.Ss7KIUgO2t0jWMUW";

// Finds the copies of damaged files by name. rfind with position 0 can match at the start alone,
// so it is a prefix test, and credential.enc itself is not listed.
std::vector<fs::path> backups(const DiaryEnv& env) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(env.data_dir()))
        if (e.path().filename().string().rfind("credential.enc.corrupted.", 0) == 0) out.push_back(e.path());
    return out;
}

class Credentials : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(env.data_dir()); }
    // Declared before logs, so the environment exists before capturing starts and outlasts it.
    DiaryEnv env;
    LogCapture logs;
};

}  // namespace

TEST_F(Credentials, TheFileIsOneTokenOfTheOneLineRecord) {
    ASSERT_EQ(kHash.size(), 60u);
    ASSERT_TRUE(settings::save_diary_credentials(kHash));
    EXPECT_TRUE(logs.contains("Diary credentials saved to " + env.credentials_file().string()));
    const std::string token = read_text(env.credentials_file());
    // 60 hash bytes make 80 base64 characters, and with the 29 characters of JSON around them the
    // record is 109 bytes. Fernet pads that to 112, puts 25 bytes before and 32 after, and base64
    // turns the 169 bytes into 228 characters.
    EXPECT_EQ(token.size(), 228u);
    const std::string expected =
        "{\"diary_hashed_password\": \"" + crypto::base64_encode(kHash) + "\"}";
    EXPECT_EQ(expected.size(), 109u);
    EXPECT_EQ(DiaryEnv::open(env.credentials_file()), expected);
    struct stat st {};
    ASSERT_EQ(stat(env.credentials_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    DiaryEnv::forget();  // a restart
    logs.clear();
    EXPECT_EQ(settings::load_diary_credentials(), kHash);
    EXPECT_TRUE(logs.contains("Diary credentials loaded and decrypted successfully."));
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("R9h/cIPz0gi"), std::string::npos) << line;

    // An empty hash makes a valid file, which loads as the empty text (not as nothing).
    ASSERT_TRUE(settings::save_diary_credentials(""));
    EXPECT_EQ(DiaryEnv::open(env.credentials_file()), "{\"diary_hashed_password\": \"\"}");
    EXPECT_EQ(settings::load_diary_credentials(), "");
}

// A file that is not there and one of zero bytes hold nothing worth keeping, so each gets its own
// log line and neither is treated as damage.
TEST_F(Credentials, MissingAndEmptyFilesGiveNothingWithoutABackup) {
    EXPECT_EQ(settings::load_diary_credentials(), std::nullopt);
    EXPECT_TRUE(logs.contains("Credentials file '" + env.credentials_file().string() + "' not found."));
    write_text(env.credentials_file(), "");
    EXPECT_EQ(settings::load_diary_credentials(), std::nullopt);
    EXPECT_TRUE(logs.contains("Credentials file '" + env.credentials_file().string() + "' is empty."));
    EXPECT_TRUE(backups(env).empty());
}

TEST_F(Credentials, UndecryptableFilesAreCopiedAsideAndKept) {
    struct Case {
        const char* what;
        std::function<void()> make;
        // Null where the token decrypts to valid JSON that lacks the member; no line from the
        // cipher is looked for then, just the loader's own.
        const char* cipher_line;  // what the cipher logs first
    };
    const fs::path file = env.credentials_file();
    const Case cases[] = {
        {"random bytes", [&] { write_text(file, std::string("\x01\x02\xfe\xff", 4)); }, "Invalid token."},
        {"a line end", [&] { write_text(file, "\n"); }, "Invalid token."},
        {"another key", [&] { write_text(file, crypto::fernet_encrypt("{}", std::string(32, 'z')).value()); },
         "Invalid token."},
        {"an empty object", [&] { DiaryEnv::seal(file, "{}"); }, nullptr},
        {"another member", [&] { DiaryEnv::seal(file, R"({"password": "x"})"); }, nullptr},
        {"not JSON", [&] { DiaryEnv::seal(file, "diary_hashed_password"); }, "Failed to decrypt or parse credentials: "},
        {"a list", [&] { DiaryEnv::seal(file, R"(["diary_hashed_password"])"); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies from earlier rows are removed first, so the single copy expected below belongs to
        // this row.
        for (const auto& b : backups(env)) fs::remove(b);
        c.make();
        const std::string bytes = read_text(file);
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        logs.clear();
        EXPECT_EQ(settings::load_diary_credentials(), std::nullopt);
        if (c.cipher_line) { EXPECT_TRUE(logs.contains(c.cipher_line)); }
        EXPECT_TRUE(logs.contains("Failed to load/decrypt credentials or 'diary_hashed_password' key missing."));
        auto copies = backups(env);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(std::regex_match(copies[0].filename().string(),
                                     std::regex(R"(credential\.enc\.corrupted\.\d{14})")));
        EXPECT_TRUE(logs.contains("Backed up corrupted credentials file to " + copies[0].string()));
        EXPECT_EQ(read_text(copies[0]), bytes);
        struct stat copy {};
        ASSERT_EQ(stat(copies[0].c_str(), &copy), 0);
        // The copy keeps the time and mode of the damaged file, so it still tells when that file
        // was last written and is no more widely readable.
        EXPECT_EQ(copy.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(copy.st_mode, before.st_mode);
        EXPECT_EQ(read_text(file), bytes);  // the damaged file stays
    }

    // Loaded again (a later start), the same damage is not copied again; other damage is.
    const fs::path copy = backups(env).at(0);
    // The copy left by the last row gets another stamp and must still be recognised, so a known
    // copy counts whatever stamp it bears. The fixed name also makes the log line below
    // predictable and keeps it apart from a copy made during this run.
    fs::rename(copy, file.string() + ".corrupted.20260101000000");
    logs.clear();
    EXPECT_EQ(settings::load_diary_credentials(), std::nullopt);
    EXPECT_EQ(backups(env).size(), 1u);
    EXPECT_TRUE(logs.contains("Corrupted credentials file already backed up as " + file.string() +
                              ".corrupted.20260101000000"));
    write_text(file, "other damage");
    EXPECT_EQ(settings::load_diary_credentials(), std::nullopt);
    EXPECT_EQ(backups(env).size(), 2u);
}

// Here the token opens and the member is present, so the success line is logged; the failure comes
// in the later step that turns the stored value back into the hash. "abc" is no complete base64
// group of four characters, and 12 is no text.
TEST_F(Credentials, StoredValuesThatAreNoBase64AreUnexpectedAndNotCopied) {
    for (const char* record : {R"({"diary_hashed_password": "abc"})", R"({"diary_hashed_password": 12})"}) {
        SCOPED_TRACE(record);
        DiaryEnv::seal(env.credentials_file(), record);
        logs.clear();
        EXPECT_EQ(settings::load_diary_credentials(), std::nullopt);
        EXPECT_TRUE(logs.contains("Diary credentials loaded and decrypted successfully."));
        EXPECT_TRUE(logs.contains("Unexpected error loading credentials from " + env.credentials_file().string()));
    }
    // Further members are ignored.
    DiaryEnv::seal(env.credentials_file(),
                   R"({"version": 2, "diary_hashed_password": ")" + crypto::base64_encode(kHash) + R"("})");
    EXPECT_EQ(settings::load_diary_credentials(), kHash);
    EXPECT_TRUE(backups(env).empty());
}

TEST_F(Credentials, DeletingRemovesTheFileOrSaysWhyNot) {
    settings::delete_diary_credentials();
    EXPECT_TRUE(logs.lines().empty());
    ASSERT_TRUE(settings::save_diary_credentials(kHash));
    settings::delete_diary_credentials();
    EXPECT_FALSE(fs::exists(env.credentials_file()));
    EXPECT_TRUE(logs.contains("Deleted credentials file: " + env.credentials_file().string()));
    // A folder at the path makes the deletion fail: the reason is logged, and the folder stays
    // although it is empty.
    fs::create_directory(env.credentials_file());
    settings::delete_diary_credentials();
    EXPECT_TRUE(logs.contains("Error deleting credentials file " + env.credentials_file().string() + ": "));
    EXPECT_TRUE(fs::is_directory(env.credentials_file()));
}

// The false result is how the caller learns that the hash was not stored, so it must not go on as
// if the password were set.
TEST_F(Credentials, ASaveThatCannotBeWrittenIsFalseAndLeavesTheFile) {
    fs::create_directory(env.credentials_file());  // a folder where the file must go
    EXPECT_FALSE(settings::save_diary_credentials(kHash));
    EXPECT_TRUE(logs.contains("Error saving diary credentials to " + env.credentials_file().string() + ": "));
    EXPECT_TRUE(fs::is_directory(env.credentials_file()));
}

TEST(CredentialsCipher, MadeOnceFromTheDiaryKeyOrTheFallbackThatRefusesEverything) {
    {
        // The inner block ends this environment before the second one, with its unusable key, is
        // set up.
        DiaryEnv env;
        LogCapture logs;
        const auto& cipher = settings::get_settings_cipher();
        EXPECT_FALSE(cipher.is_fallback());
        // The same address on the second call means one shared cipher, and the single log line
        // confirms that it was built once.
        EXPECT_EQ(&settings::get_settings_cipher(), &cipher);
        EXPECT_EQ(logs.count("Fernet cipher initialized successfully for settings credentials."), 1u);
        // Its tokens are the diary's: the same key.
        std::string error;
        auto token = settings::_encrypt_credentials_data({{"a", "\xc3\xa9"}}, error).value();
        EXPECT_EQ(crypto::fernet_decrypt(token, DiaryEnv::key()), "{\"a\": \"\\u00e9\"}");
        EXPECT_EQ(settings::_decrypt_credentials_data(token), (nlohmann::ordered_json{{"a", "\xc3\xa9"}}));
    }
    DiaryEnv env(std::string(44, 'A'));  // not a Fernet key: the diary has none
    ASSERT_TRUE(settings::save_diary_credentials(kHash) == false);
    LogCapture logs;
    // The save above ran before capturing began. Forgetting makes the next request build the
    // cipher again, so that its messages land in the capture.
    DiaryEnv::forget();
    EXPECT_TRUE(settings::get_settings_cipher().is_fallback());
    EXPECT_TRUE(logs.contains("ENCRYPTION_KEY for settings is invalid or not set correctly."));
    EXPECT_TRUE(logs.contains("Failed to initialize Fernet cipher for settings. Key might be invalid. Error: "
                              "Encryption key is invalid or missing."));
    EXPECT_TRUE(logs.contains("CRITICAL: Settings credentials will NOT be encrypted/decrypted properly."));
    std::string error;
    // The fallback gives no token at all instead of plain text, and says why in error. The save
    // below can therefore return false and leave the file as it was.
    EXPECT_EQ(settings::_encrypt_credentials_data({{"a", 1}}, error), std::nullopt);
    EXPECT_FALSE(error.empty());
    write_text(env.credentials_file(), "kept as it is");
    EXPECT_FALSE(settings::save_diary_credentials(kHash));
    EXPECT_EQ(read_text(env.credentials_file()), "kept as it is");
    // Even a sound token, made with the usual test key, is refused by the fallback.
    EXPECT_EQ(settings::_decrypt_credentials_data(crypto::fernet_encrypt("{}", DiaryEnv::key()).value()),
              std::nullopt);
    EXPECT_TRUE(logs.contains("Failed to decrypt credentials: Invalid token."));
    // The messages complain about the key, so the key text itself is looked for in them and must
    // be absent.
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find(std::string(44, 'A')), std::string::npos) << line;
}
