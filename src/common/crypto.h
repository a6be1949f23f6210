#pragma once
// The cryptography the encrypted files share: AES-256-GCM, Fernet tokens, SHA-256, base64 and
// random bytes. Every operation reports failure by its result and never throws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::crypto {

inline constexpr std::size_t AES256_KEY_SIZE = 32;
inline constexpr std::size_t GCM_NONCE_SIZE = 12;
inline constexpr std::size_t GCM_TAG_SIZE = 16;

// Bytes from the system's secure generator; nothing when it fails.
std::optional<std::string> random_bytes(std::size_t count);

struct Sealed {
    std::string nonce;       // GCM_NONCE_SIZE bytes
    std::string ciphertext;  // the encrypted bytes followed by the GCM_TAG_SIZE-byte tag
};

// AES-256-GCM without associated data under a fresh random nonce; nothing when the key is not
// AES256_KEY_SIZE bytes or the cipher fails.
std::optional<Sealed> aes256gcm_seal(std::string_view plaintext, std::string_view key);
// The same under a nonce of the caller's (known-answer tests); a nonce is never used twice
// with one key in anything stored.
std::optional<std::string> aes256gcm_seal_with_nonce(std::string_view plaintext, std::string_view key,
                                                     std::string_view nonce);
// The plaintext, or nothing when the key or nonce has the wrong size, the input is shorter
// than the tag, or the tag does not authenticate it (altered data, another key or nonce).
std::optional<std::string> aes256gcm_open(std::string_view nonce, std::string_view ciphertext,
                                          std::string_view key);

// The 32-byte digest.
std::string sha256(std::string_view bytes);

enum class Base64 { standard, url_safe };  // "+/" or "-_", both with "=" padding

std::string base64_encode(std::string_view bytes, Base64 alphabet = Base64::standard);
// Strict: the length is a multiple of 4, every character is of the alphabet, and "=" appears
// only as the last one or two. Nothing otherwise.
std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet = Base64::standard);

// Fernet tokens: AES-128-CBC with PKCS#7 padding, signed with HMAC-SHA256, written as
// URL-safe base64. The 32-byte key is the 16-byte signing key followed by the AES key.
inline constexpr std::size_t FERNET_KEY_SIZE = 32;
inline constexpr std::size_t FERNET_KEY_TEXT_SIZE = 44;  // the key's URL-safe base64 form
inline constexpr std::size_t FERNET_IV_SIZE = 16;

// The key of its text form; nothing when the text is not 32 bytes in URL-safe base64.
std::optional<std::string> fernet_key_from_text(std::string_view text);

// The token of `plaintext` under `key`, stamped with the current time and a fresh IV;
// nothing when the key is not FERNET_KEY_SIZE bytes or the cipher fails.
std::optional<std::string> fernet_encrypt(std::string_view plaintext, std::string_view key);
// The same at a given time and IV (known-answer tests).
std::optional<std::string> fernet_encrypt_at(std::string_view plaintext, std::string_view key,
                                             std::uint64_t timestamp, std::string_view iv);
// The plaintext of a token made with `key`, whatever its age; nothing when the token is not
// one (wrong version, length or alphabet), its signature does not verify (compared in
// constant time), or its padding is wrong.
std::optional<std::string> fernet_decrypt(std::string_view token, std::string_view key);

}  // namespace orvane::crypto
