#include "common/crypto.h"

#include <gtest/gtest.h>

#include "common/text_format.h"

using namespace orvane;
using crypto::Base64;

namespace {

std::string unhex(std::string_view digits) { return text::from_hex(digits).value(); }

// Test cases 13 to 15 of McGrew and Viega, "The Galois/Counter Mode of Operation (GCM)"
// (the AES-256 cases without associated data).
struct GcmVector {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* ciphertext_and_tag;
};
const GcmVector kGcmVectors[] = {
    {"case 13: empty plaintext", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case 14: one zero block", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
    {"case 15: four blocks", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
     "b094dac5d93471bdec1a502270e3cc6c"},
};

}  // namespace

TEST(Aes256Gcm, MatchesThePublishedVectorsBothWays) {
    for (const auto& v : kGcmVectors) {
        SCOPED_TRACE(v.name);
        const std::string key = unhex(v.key), nonce = unhex(v.nonce), plain = unhex(v.plaintext);
        const std::string sealed = unhex(v.ciphertext_and_tag);
        EXPECT_EQ(crypto::aes256gcm_seal_with_nonce(plain, key, nonce), sealed);
        EXPECT_EQ(crypto::aes256gcm_open(nonce, sealed, key), plain);
    }
}

TEST(Aes256Gcm, EachSealDrawsAFreshNonceAndOpensAgain) {
    const std::string key = unhex(kGcmVectors[2].key);
    auto a = crypto::aes256gcm_seal("hello", key).value();
    auto b = crypto::aes256gcm_seal("hello", key).value();
    EXPECT_EQ(a.nonce.size(), crypto::GCM_NONCE_SIZE);
    EXPECT_EQ(a.ciphertext.size(), 5u + crypto::GCM_TAG_SIZE);
    EXPECT_NE(a.nonce, b.nonce);
    EXPECT_NE(a.ciphertext, b.ciphertext);
    EXPECT_EQ(crypto::aes256gcm_open(a.nonce, a.ciphertext, key), "hello");
    EXPECT_EQ(crypto::aes256gcm_open(b.nonce, b.ciphertext, key), "hello");
}

TEST(Aes256Gcm, RefusesAlteredDataOtherKeysAndShortInputWithoutThrowing) {
    const auto& v = kGcmVectors[2];
    const std::string key = unhex(v.key), nonce = unhex(v.nonce), sealed = unhex(v.ciphertext_and_tag);
    auto flipped = [](std::string s, size_t at) {
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    struct Case {
        const char* what;
        std::string nonce, sealed, key;
    };
    const Case cases[] = {
        {"a ciphertext byte", nonce, flipped(sealed, 0), key},
        {"a tag byte", nonce, flipped(sealed, sealed.size() - 1), key},
        {"a nonce byte", flipped(nonce, 11), sealed, key},
        {"another key", nonce, sealed, flipped(key, 31)},
        {"the tag cut off", nonce, sealed.substr(0, sealed.size() - crypto::GCM_TAG_SIZE), key},
        {"one byte short of a tag", nonce, sealed.substr(0, crypto::GCM_TAG_SIZE - 1), key},
        {"nothing", nonce, "", key},
        {"a short nonce", nonce.substr(0, 8), sealed, key},
        {"a short key", nonce, sealed, key.substr(0, 16)},
        {"a long key", nonce, sealed, key + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(crypto::aes256gcm_open(c.nonce, c.sealed, c.key), std::nullopt);
    }
    EXPECT_FALSE(crypto::aes256gcm_seal("x", "short"));
    EXPECT_FALSE(crypto::aes256gcm_seal_with_nonce("x", key, "short"));
}

TEST(Sha256, MatchesThePublishedDigests) {
    EXPECT_EQ(text::to_hex(crypto::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(text::to_hex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(text::to_hex(crypto::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(RandomBytes, GivesTheCountAskedFor) {
    EXPECT_EQ(crypto::random_bytes(0), "");
    auto a = crypto::random_bytes(32).value(), b = crypto::random_bytes(32).value();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

// RFC 4648, sections 10 (test vectors) and 9 (the bytes that need "+" and "/").
TEST(Base64, RoundTripsTheRfcVectorsInBothAlphabets) {
    struct Case {
        std::string bytes;
        const char* standard;
        const char* url_safe;
    };
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg=="},
        {"fo", "Zm8=", "Zm8="},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg=="},
        {"fooba", "Zm9vYmE=", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {unhex("14fb9c03d97e"), "FPucA9l+", "FPucA9l-"},
        {unhex("14fb9c03d9"), "FPucA9k=", "FPucA9k="},
        {unhex("14fb9c03"), "FPucAw==", "FPucAw=="},
        {unhex("fbff"), "+/8=", "-_8="},
        {std::string("\0\xff", 2), "AP8=", "AP8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standard);
        EXPECT_EQ(crypto::base64_encode(c.bytes), c.standard);
        EXPECT_EQ(crypto::base64_encode(c.bytes, Base64::url_safe), c.url_safe);
        EXPECT_EQ(crypto::base64_decode(c.standard), c.bytes);
        EXPECT_EQ(crypto::base64_decode(c.url_safe, Base64::url_safe), c.bytes);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(crypto::base64_decode(crypto::base64_encode(all, Base64::url_safe), Base64::url_safe), all);
}

TEST(Base64, RefusesTextOutsideTheGrammar) {
    struct Case {
        const char* text;
        Base64 alphabet;
    };
    const Case cases[] = {
        {"Zg=", Base64::standard},        // length not a multiple of 4
        {"Zg", Base64::standard},         // padding left out
        {"Zm9vY", Base64::standard},
        {"!!!!", Base64::standard},
        {"Zm 9", Base64::standard},
        {"Zm9\n", Base64::standard},
        {"Z===", Base64::standard},       // three padding characters
        {"Zg==Zg==", Base64::standard},   // padding inside
        {"=Zg=", Base64::standard},
        {"-_8=", Base64::standard},       // the other alphabet
        {"+/8=", Base64::url_safe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(crypto::base64_decode(c.text, c.alphabet), std::nullopt);
    }
}
