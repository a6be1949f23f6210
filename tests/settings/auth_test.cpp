// bcrypt hashing and checking of the diary password.
#include "settings/auth.h"

#include <regex>

#include <gtest/gtest.h>

#include "log_capture.h"

using namespace orvane;
using orvane::testing::LogCapture;

TEST(Auth, HashesAre2bAtCost12WithAFreshSaltAndCheckTrue) {
    LogCapture logs;
    const std::string password = "kata sandi \xc3\xa9t\xc3\xa9";  // letters outside ASCII: their UTF-8 bytes
    auto a = auth::hash_password(password), b = auth::hash_password(password);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 60u);
    EXPECT_TRUE(std::regex_match(*a, std::regex(R"(\$2b\$12\$[./A-Za-z0-9]{53})"))) << *a;
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(auth::check_password(password, a));
    EXPECT_TRUE(auth::check_password(password, b));
    for (const char* other : {"KATA SANDI \xc3\xa9t\xc3\xa9", "kata sandi \xc3\xa9t\xc3\xa9 ", "kata sandi ete"})
        EXPECT_FALSE(auth::check_password(other, a)) << other;
    // A hash made by another bcrypt (the crypt_blowfish test vector for "U*U") checks as well.
    const std::string foreign = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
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
        logs.clear();
        EXPECT_FALSE(auth::check_password("secret", bad)) << bad;
        EXPECT_TRUE(logs.contains("Error checking password: ")) << bad;
    }
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}
