// bcrypt hashing and checking of the diary password.
#include "settings/auth.h"

#include <regex>

#include <gtest/gtest.h>

#include "log_capture.h"

using namespace orvane;
using orvane::testing::LogCapture;

// The same password hashed twice gives two texts, as the salt is drawn anew, yet both check
// because the salt is stored in the hash.
TEST(Auth, HashesAre2bAtCost12WithAFreshSaltAndCheckTrue) {
    LogCapture logs;
    const std::string password = "kata sandi \xc3\xa9t\xc3\xa9";  // letters outside ASCII: their UTF-8 bytes
    auto a = auth::hash_password(password), b = auth::hash_password(password);
    ASSERT_TRUE(a && b);
    // "$2b$12$" is 7 characters, and the salt and digest after it take 22 + 31 = 53, together 60.
    EXPECT_EQ(a->size(), 60u);
    EXPECT_TRUE(std::regex_match(*a, std::regex(R"(\$2b\$12\$[./A-Za-z0-9]{53})"))) << *a;
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(auth::check_password(password, a));
    EXPECT_TRUE(auth::check_password(password, b));
    for (const char* other : {"KATA SANDI \xc3\xa9t\xc3\xa9", "kata sandi \xc3\xa9t\xc3\xa9 ", "kata sandi ete"})
        EXPECT_FALSE(auth::check_password(other, a)) << other;
    // A hash made by another bcrypt (the crypt_blowfish test vector for "U*U") checks as well.
    const std::string foreign = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
    // Version 2a and cost 5 differ from what hash_password writes, so checking has to take them
    // from the stored hash.
    EXPECT_TRUE(auth::check_password("U*U", foreign));
    EXPECT_FALSE(auth::check_password("U*V", foreign));
    EXPECT_TRUE(logs.lines().empty());
}

TEST(Auth, EmptyMissingAndForeignInputsAreFalseOrNothing) {
    LogCapture logs;
    EXPECT_EQ(auth::hash_password(""), std::nullopt);
    EXPECT_EQ(logs.count("Attempted to hash an empty password."), 1u);

    const auto hash = auth::hash_password("secret");
    logs.clear();
    EXPECT_FALSE(auth::check_password("", hash));
    EXPECT_FALSE(auth::check_password("secret", std::nullopt));
    EXPECT_FALSE(auth::check_password("secret", std::string()));
    EXPECT_TRUE(logs.lines().empty());  // none of these is logged

    // Not bcrypt: refused and logged, also a hash another scheme would accept.
    for (std::string bad : {std::string("not a hash"), hash->substr(0, 59), std::string("$6$salt$abc"),
                            std::string("$1$abcdefgh$abcdefghijklmnopqrstuv")}) {
        // Cleared for each row, so the error line found must come from this very hash.
        logs.clear();
        EXPECT_FALSE(auth::check_password("secret", bad)) << bad;
        EXPECT_TRUE(logs.contains("Error checking password: ")) << bad;
    }
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// bcrypt takes in at most 72 bytes. Were a longer password hashed, its tail would not count, and
// another password with the same first 72 bytes would check. The limit is on bytes: 37 letters of
// two bytes are 74 and too long, though 72 ASCII letters fit.
TEST(Auth, APasswordLongerThanBcryptReadsIsRefusedByItsBytes) {
    auto repeat = [](const std::string& unit, size_t times) {
        std::string s;
        for (size_t i = 0; i < times; ++i) s += unit;
        return s;
    };
    const struct {
        std::string password;
        bool too_long;
    } cases[] = {
        {repeat("a", 72), false},          {repeat("a", 73), true},
        {repeat("\xc3\xa9", 36), false},   {repeat("\xc3\xa9", 37), true},  // é: two bytes
        {repeat("\xe2\x82\xac", 24), false}, {repeat("\xe2\x82\xac", 25), true},  // €: three bytes
        {repeat("a", 71) + "\xc3\xa9", true},  // 73 bytes in 72 letters
    };
    for (const auto& c : cases) EXPECT_EQ(auth::password_too_long(c.password), c.too_long) << c.password.size();

    LogCapture logs;
    // These 75 bytes are refused whole rather than cut to 72, and the log line names the limit but
    // not the password.
    EXPECT_EQ(auth::hash_password(repeat("a", 72) + "XYZ"), std::nullopt);
    EXPECT_TRUE(logs.contains("Error hashing password: it is longer than 72 bytes"));
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("aaaa"), std::string::npos) << line;
    const auto longest = auth::hash_password(repeat("a", 72));
    ASSERT_TRUE(longest);
    EXPECT_TRUE(auth::check_password(repeat("a", 72), longest));
    // Differs from the hashed password in byte 72 alone, so it shows that the last permitted byte
    // still counts.
    EXPECT_FALSE(auth::check_password(repeat("a", 71) + "b", longest));
}
