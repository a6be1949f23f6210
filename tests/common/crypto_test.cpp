/*
 * Checks authenticated encryption, hashing, random bytes, Base64 and Fernet tokens against
 * published values and by round trips. Where a result normally depends on chance or the clock, the
 * known-answer tests pass in the nonce, IV and time so that the output can be compared exactly.
 * The refusal tests mostly start from valid data, spoil one thing and expect an empty optional
 * instead of an exception. Binary data travels in std::string throughout, written in the tables as
 * hex where it isn't readable text.
 */
#include "common/crypto.h"

#include <gtest/gtest.h>

#include <ctime>

#include "common/text_format.h"

using namespace orvane;
using crypto::Base64;

namespace {

// value() throws on malformed hex, so a mistyped vector stops the test instead of supplying wrong
// bytes.
std::string unhex(std::string_view digits) { return text::from_hex(digits).value(); }

// Test cases 13 to 15 of McGrew and Viega, "The Galois/Counter Mode of Operation (GCM)"
// (the AES-256 cases without associated data).
struct GcmVector {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plaintext;
    // The 16-byte tag follows the ciphertext directly. Case 13 has no plaintext, so its 32 hex
    // digits are the tag alone.
    const char* ciphertext_and_tag;
};
// Other tests pick the entry at index 2 for its key, nonce and four-block message, so new cases
// belong at the end.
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

// With the nonce given, sealing has only one right answer, so both directions can be compared byte
// for byte.
TEST(Aes256Gcm, MatchesThePublishedVectorsBothWays) {
    for (const auto& v : kGcmVectors) {
        SCOPED_TRACE(v.name);
        const std::string key = unhex(v.key), nonce = unhex(v.nonce), plain = unhex(v.plaintext);
        const std::string sealed = unhex(v.ciphertext_and_tag);
        EXPECT_EQ(crypto::aes256gcm_seal_with_nonce(plain, key, nonce), sealed);
        EXPECT_EQ(crypto::aes256gcm_open(nonce, sealed, key), plain);
    }
}

// The same text is sealed twice under one key. GCM loses its protection when a nonce repeats under
// a key, so the two nonces must differ, and with them the ciphertexts.
TEST(Aes256Gcm, EachSealDrawsAFreshNonceAndOpensAgain) {
    const std::string key = unhex(kGcmVectors[2].key);
    auto a = crypto::aes256gcm_seal("hello", key).value();
    auto b = crypto::aes256gcm_seal("hello", key).value();
    EXPECT_EQ(a.nonce.size(), crypto::GCM_NONCE_SIZE);
    // GCM adds no padding: the five bytes of "hello" stay five, plus the tag.
    EXPECT_EQ(a.ciphertext.size(), 5u + crypto::GCM_TAG_SIZE);
    EXPECT_NE(a.nonce, b.nonce);
    EXPECT_NE(a.ciphertext, b.ciphertext);
    EXPECT_EQ(crypto::aes256gcm_open(a.nonce, a.ciphertext, key), "hello");
    EXPECT_EQ(crypto::aes256gcm_open(b.nonce, b.ciphertext, key), "hello");
}

TEST(Aes256Gcm, RefusesAlteredDataOtherKeysAndShortInputWithoutThrowing) {
    const auto& v = kGcmVectors[2];
    const std::string key = unhex(v.key), nonce = unhex(v.nonce), sealed = unhex(v.ciphertext_and_tag);
    // The string is taken by value, so the valid original stays intact for the other cases.
    // Flipping the lowest bit is certain to change the byte.
    auto flipped = [](std::string s, size_t at) {
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    struct Case {
        const char* what;
        std::string nonce, sealed, key;
    };
    // Indexes 11 and 31 are the last bytes of the 12-byte nonce and the 32-byte key. With the tag
    // cut off, 64 bytes remain, which is still a possible length, so the last 16 are taken for a
    // tag and must fail to verify. Fifteen bytes can't hold a tag at all.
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
    // Sealing also answers a key or nonce of the wrong length with an empty optional.
    EXPECT_FALSE(crypto::aes256gcm_seal("x", "short"));
    EXPECT_FALSE(crypto::aes256gcm_seal_with_nonce("x", key, "short"));
}

// The digest comes back as raw bytes, hence the hex conversion. The last message has 56 bytes:
// with the padding byte and the 8-byte length it needs 65, one more than a block holds, so it
// exercises a second block.
TEST(Sha256, MatchesThePublishedDigests) {
    EXPECT_EQ(text::to_hex(crypto::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(text::to_hex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(text::to_hex(crypto::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(RandomBytes, GivesTheCountAskedFor) {
    // Zero bytes is a valid request: the result holds an empty string and is not an empty
    // optional.
    EXPECT_EQ(crypto::random_bytes(0), "");
    auto a = crypto::random_bytes(32).value(), b = crypto::random_bytes(32).value();
    EXPECT_EQ(a.size(), 32u);
    // Two equal draws of 32 random bytes are too unlikely to ever disturb this check.
    EXPECT_NE(a, b);
}

// RFC 4648, sections 10 (test vectors) and 9 (the bytes that need "+" and "/").
TEST(Base64, RoundTripsTheRfcVectorsInBothAlphabets) {
    struct Case {
        std::string bytes;
        const char* standard;
        const char* url_safe;
    };
    // The lengths cover each remainder modulo three, which decides between no, one and two padding
    // characters. The bytes fb ff split into the six-bit values 62, 63 and 60, written "+/8" in
    // the standard alphabet and "-_8" in the other; padding is kept in both. The last entry gives
    // its length because a plain literal would end at the zero byte.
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
    // Runs every byte value through the encoder and back. 256 is 85 groups of three and one byte
    // over, so the text also ends in padding.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(crypto::base64_decode(crypto::base64_encode(all, Base64::url_safe), Base64::url_safe), all);
}

// The decoder has to refuse such text as a whole rather than skip characters or fill in padding.
// "Zg==Zg==" has a valid length and valid characters, so only the place of its padding gives it
// away.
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

// The published Fernet acceptance vector (generate.json / verify.json, the format's own
// acceptance tests): "hello" at 1985-10-26T01:20:00-07:00 under IV 00..0f.
namespace {
// The URL-safe Base64 text of a 32-byte key: 44 characters, the last one padding.
const std::string kFernetKeyText = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";
const std::string kFernetToken =
    "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";
// The same instant in seconds since 1970 UTC, where it is 08:20. The token stores this number.
constexpr std::uint64_t kFernetTime = 499162800;
// Built in a loop because the first byte is zero, which would end a plain string literal.
std::string iv_0_to_15() {
    std::string iv;
    for (int i = 0; i < 16; ++i) iv += static_cast<char>(i);
    return iv;
}
}  // namespace

// Time and IV are the only parts of a token that vary for one key and text, so fixing them fixes
// the whole token. Its time lies in 1985, so decryption must not refuse old tokens.
TEST(Fernet, MatchesThePublishedVectorBothWays) {
    const std::string key = crypto::fernet_key_from_text(kFernetKeyText).value();
    EXPECT_EQ(key.size(), crypto::FERNET_KEY_SIZE);
    EXPECT_EQ(crypto::fernet_encrypt_at("hello", key, kFernetTime, iv_0_to_15()), kFernetToken);
    EXPECT_EQ(crypto::fernet_decrypt(kFernetToken, key), "hello");
}

TEST(Fernet, FreshTokensDecryptAtAnyAgeAndCarryTheirTime) {
    const std::string key = crypto::fernet_key_from_text(kFernetKeyText).value();
    // Holds non-ASCII bytes and a line break, and its 46 bytes spread over three AES blocks with
    // two bytes of padding.
    const std::string text = "caf\xc3\xa9\n" + std::string(40, 'x');
    auto a = crypto::fernet_encrypt(text, key).value(), b = crypto::fernet_encrypt(text, key).value();
    EXPECT_NE(a, b);  // a new IV each time
    EXPECT_EQ(crypto::fernet_decrypt(a, key), text);
    EXPECT_EQ(crypto::fernet_decrypt(b, key), text);
    const std::string raw = crypto::base64_decode(a, Base64::url_safe).value();
    std::uint64_t stamp = 0;
    // Byte 0 is the version; bytes 1 to 8 hold the time, highest byte first. Without the cast to
    // unsigned char, a byte above 0x7f could be sign-extended and overwrite the bits already
    // gathered.
    for (int i = 1; i <= 8; ++i) stamp = (stamp << 8) | static_cast<unsigned char>(raw[static_cast<size_t>(i)]);
    // The five seconds allow for the time between encrypting and reading the clock.
    EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(std::time(nullptr)), 5.0);
    // Empty plaintext is one block of padding.
    EXPECT_EQ(crypto::fernet_decrypt(crypto::fernet_encrypt("", key).value(), key), "");
}

TEST(Fernet, RefusesAlteredTokensAndWrongKeysWithoutThrowing) {
    const std::string key = crypto::fernet_key_from_text(kFernetKeyText).value();
    // The first 16 bytes of a key sign and the last 16 encrypt, so changing one byte in either
    // half spoils just that job.
    std::string other_key = key;
    other_key[0] ^= 1;  // the signing half
    std::string other_aes = key;
    other_aes[31] ^= 1;  // the encryption half: the signature still holds, the padding does not
    const std::string raw = crypto::base64_decode(kFernetToken, Base64::url_safe).value();
    // Changes one byte of the decoded token and encodes it again, so the Base64 stays valid and
    // the refusal has to come from the contents.
    auto with_byte = [&](size_t at, char value) {
        std::string r = raw;
        r[at] = value;
        return crypto::base64_encode(r, Base64::url_safe);
    };
    struct Case {
        const char* what;
        std::string token;
        std::string key;
    };
    // The decoded token has 73 bytes: version at 0, time at 1 to 8, IV at 9 to 24, one ciphertext
    // block at 25 to 40 and the signature in the last 32. Byte 30 is therefore ciphertext, and
    // joining the parts before 25 and from 41 on removes the only block. Eighty characters still
    // decode, to 60 bytes, so that case is about length and not about Base64.
    const Case cases[] = {
        {"another signing key", kFernetToken, other_key},
        {"a flipped ciphertext byte", with_byte(30, static_cast<char>(raw[30] ^ 1)), key},
        {"a flipped signature byte", with_byte(raw.size() - 1, static_cast<char>(raw.back() ^ 1)), key},
        {"a changed timestamp", with_byte(8, static_cast<char>(raw[8] ^ 1)), key},
        {"another version", with_byte(0, static_cast<char>(0x81)), key},
        {"cut short", kFernetToken.substr(0, 80), key},
        {"a missing block", crypto::base64_encode(raw.substr(0, 25) + raw.substr(41), Base64::url_safe), key},
        {"not base64", "not a token at all", key},
        {"the standard alphabet", "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ+eEwCGM4BLLF+5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==", key},
        {"a line break after it", kFernetToken + "\n", key},
        {"empty", "", key},
        {"a short key", kFernetToken, key.substr(0, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(crypto::fernet_decrypt(c.token, c.key), std::nullopt);
    }
    // Signed with the right signing key, encrypted under another AES key: never the plaintext.
    auto token = crypto::fernet_encrypt("hello", other_aes).value();
    // The signature holds here, so decryption goes ahead with the wrong AES key. The garbage it
    // yields can by chance end in valid padding, and the IV differs on each run, so the test can't
    // demand an empty result, only that it isn't the plaintext.
    EXPECT_NE(crypto::fernet_decrypt(token, key), "hello");
}

TEST(Fernet, KeysComeOnlyFromTheir44CharacterText) {
    EXPECT_TRUE(crypto::fernet_key_from_text(kFernetKeyText));
    // The bad texts are an empty one, one character too few, one too many, the wrong alphabet, and
    // a text of the right length that decodes to one byte too many.
    for (std::string bad : {std::string(), kFernetKeyText.substr(0, 43), kFernetKeyText + "=",
                            std::string("cw/0x689RpI+jtRR7oE8h/eQsKImvJapLeSbXpwF4e4="),  // the standard alphabet
                            std::string(44, 'A')}) {                         // 33 bytes
        SCOPED_TRACE(bad);
        EXPECT_FALSE(crypto::fernet_key_from_text(bad));
    }
    // Encryption checks its own input as well: a key must have 32 bytes and an IV 16, and "short
    // iv" has 8.
    EXPECT_EQ(crypto::fernet_encrypt("x", "short"), std::nullopt);
    EXPECT_EQ(crypto::fernet_encrypt_at("x", crypto::fernet_key_from_text(kFernetKeyText).value(), 0, "short iv"),
              std::nullopt);
}
