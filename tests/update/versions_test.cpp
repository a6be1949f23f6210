// The two version grammars: the updater's dotted integers and the published program versions.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "update/versions.h"

using namespace orvane;

TEST(DottedVersions, AcceptedTextsAndTheirNumbers) {
    struct Case {
        const char* text;
        std::vector<long long> parts;
    };
    // Each part between the dots is read as a number of its own, with white space around it and a
    // sign allowed: "1. 2 .+3" gives 1, 2, 3. Leading zeros vanish, so 1.02 becomes 1, 2.
    for (const Case& c : std::vector<Case>{
             {"1.10.2", {1, 10, 2}},
             {" 1.8.0\n", {1, 8, 0}},
             {"1.02", {1, 2}},
             {"0", {0}},
             {"1. 2 .+3", {1, 2, 3}},
             {"-1.5", {-1, 5}},
             {"1.2.3.4.5", {1, 2, 3, 4, 5}},
         })
        EXPECT_EQ(filedater::parse_version(c.text), c.parts) << c.text;
}

TEST(DottedVersions, RejectedTexts) {
    // Twenty nines do not fit into a 64-bit number, and the text has to be refused rather than
    // wrapped to some other value.
    for (const char* text : {"", "   ", "1.8.0-beta", "1..2", "1.2.", ".1", "v1.2", "1,2", "+", "-", "++1", "1.2a",
                             "1 2", "99999999999999999999"}) {
        try {
            filedater::parse_version(text);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

TEST(DottedVersions, OrderIsNumericAndAPrefixIsLower) {
    using filedater::parse_version;
    EXPECT_GT(parse_version("1.10"), parse_version("1.9"));
    // The parts compare as plain lists, so a trailing zero counts. The release versions below
    // differ in this: there 1.7 and 1.7.0 are equal.
    EXPECT_GT(parse_version("1.2.0"), parse_version("1.2"));
    EXPECT_EQ(parse_version("1.02"), parse_version("1.2"));
    EXPECT_GT(parse_version("0.0.0.1"), parse_version("0.0.0"));
    EXPECT_FALSE(parse_version("0") > parse_version("0.0.0"));
}

namespace {
updater::ReleaseVersion v(const char* text) { return updater::parse_release_version(text); }
}  // namespace

TEST(ReleaseVersions, EachListIsInStrictlyRisingOrder) {
    // For one release the order is dev, a, b, rc, the plain version, local, post; a dev suffix
    // puts a version just before the one it belongs to. Local parts compare as numbers where they
    // are numbers, and a number ranks above a word, so 1.0+abc.10 is below 1.0+1. An epoch
    // outweighs everything after it: 1!0.1 is above 9.9.
    const std::vector<std::vector<const char*>> chains = {
        {"1.9", "1.10", "1.10.1", "2"},
        {"1.0.dev0", "1.0a1", "1.0a2.dev1", "1.0a2", "1.0a2.post1", "1.0b1", "1.0rc1", "1.0", "1.0+local",
         "1.0.post1.dev1", "1.0.post1", "1.1.dev1"},
        {"1.0+abc", "1.0+abc.1", "1.0+abc.2", "1.0+abc.10", "1.0+1"},
        {"1.0+a", "1.0+a.b", "1.0+b"},
        {"9.9", "1!0.1"},
    };
    for (const auto& chain : chains)
        for (size_t i = 1; i < chain.size(); ++i)
            EXPECT_TRUE(updater::compare(v(chain[i - 1]), v(chain[i])) < 0) << chain[i - 1] << " < " << chain[i];
}

TEST(ReleaseVersions, SpellingsOfOneVersionAreEqual) {
    // A suffix without a number counts as number 0, so 1.0alpha is 1.0a0, and a bare "-1" means
    // post1.
    const std::vector<std::pair<const char*, const char*>> same = {
        {"1.7", "1.7.0"}, {"V1.7.0", "1.7"}, {" 1.7.0 \n", "1.7"}, {"1.8.0rc1", "1.8-RC.1"},
        {"1.0alpha", "1.0a0"}, {"1.0beta2", "1.0b2"}, {"1.0c1", "1.0rc1"}, {"1.0pre1", "1.0rc1"},
        {"1.0preview1", "1.0rc1"}, {"1.0-1", "1.0.post1"}, {"1.0rev", "1.0post0"}, {"1.0r2", "1.0_post2"},
        {"1.0dev", "1.0.dev0"}, {"0!1.0", "1.0"}, {"1.0+ABC", "1.0+abc"}, {"1.0+a-b_c", "1.0+a.b.c"},
    };
    for (const auto& [a, b] : same) EXPECT_TRUE(updater::compare(v(a), v(b)) == 0) << a << " = " << b;
}

TEST(ReleaseVersions, RejectedTextsNameThemselves) {
    for (const char* text : {"", "latest", "1.7 1.8", "1.0.", ".1", "1..0", "1.0-", "1.0+", "1.0+a..b", "1.0gamma",
                             "<html>1.8</html>", "1.0-rc1-", "vv1.0"}) {
        try {
            v(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::invalid_argument& e) {
            // Looks for the text in quotes, which also proves that the message holds the whole of
            // it.
            EXPECT_NE(std::string(e.what()).find(std::string("'") + text + "'"), std::string::npos) << e.what();
        }
    }
}

// Stored and served texts of any length and content: each is a version or refused, never a crash.
TEST(VersionReaders, SurviveLongAndRandomTexts) {
    // Only std::invalid_argument counts as a refusal. Another exception, such as std::out_of_range
    // from a number conversion, would escape and fail the test.
    const auto reads_or_refuses = [](const std::string& text) {
        try {
            (void)updater::parse_release_version(text);
        } catch (const std::invalid_argument&) {
        }
        try {
            (void)filedater::parse_version(text);
        } catch (const std::invalid_argument&) {
        }
    };
    // The second text is numerically just 1.0, so its refusal is owed to its length. Only the
    // release grammar has to refuse these texts; the dotted reader may accept one.
    for (const std::string& text : {std::string(100000, '9') + ".1", "1." + std::string(100000, '0'),
                                    "1.0+" + std::string(100000, 'a'), std::string(50000, '.') + "1"}) {
        SCOPED_TRACE(text.size());
        reads_or_refuses(text);
        EXPECT_THROW(v(text.c_str()), std::invalid_argument);
    }
    // Near the limit the grammar still reads a version.
    EXPECT_EQ(v(("1." + std::string(250, '0')).c_str()).release, std::vector<std::uint64_t>{1});

    // The fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(58);
    const std::string alphabet = "0123456789.!+-_vVabcdeilmnoprstvw \n\xff";
    for (int round = 0; round < 2000; ++round) {
        // Every tenth round allows up to 5000 characters, the others up to 40, where a valid
        // version is likelier to turn up.
        std::string text(std::uniform_int_distribution<std::size_t>(0, round % 10 == 0 ? 5000 : 40)(random), ' ');
        for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        reads_or_refuses(text);
    }
}
