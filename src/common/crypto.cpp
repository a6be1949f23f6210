#include "common/crypto.h"

#include <climits>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace orvane::crypto {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// OpenSSL counts in int.
bool fits(std::string_view s) { return s.size() <= static_cast<std::size_t>(INT_MAX) - GCM_TAG_SIZE; }

// Sets up AES-256-GCM with a 12-byte nonce for encrypting or decrypting.
CipherCtx gcm_context(bool encrypt, std::string_view key, std::string_view nonce) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || key.size() != AES256_KEY_SIZE || nonce.size() != GCM_NONCE_SIZE) return {nullptr, &EVP_CIPHER_CTX_free};
    bool ok = EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(GCM_NONCE_SIZE), nullptr) == 1 &&
              EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce), encrypt ? 1 : 0) == 1;
    if (!ok) return {nullptr, &EVP_CIPHER_CTX_free};
    return ctx;
}

}  // namespace

std::optional<std::string> random_bytes(std::size_t count) {
    if (count > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    std::string out(count, '\0');
    if (RAND_bytes(bytes(out), static_cast<int>(count)) != 1) return std::nullopt;
    return out;
}

std::optional<std::string> aes256gcm_seal_with_nonce(std::string_view plaintext, std::string_view key,
                                                     std::string_view nonce) {
    if (!fits(plaintext)) return std::nullopt;
    CipherCtx ctx = gcm_context(true, key, nonce);
    if (!ctx) return std::nullopt;
    std::string out(plaintext.size() + GCM_TAG_SIZE, '\0');
    int len = 0, total = 0;
    bool ok = true;
    if (!plaintext.empty()) {
        ok = EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plaintext), static_cast<int>(plaintext.size())) == 1;
        total = len;
    }
    if (ok) {
        ok = EVP_EncryptFinal_ex(ctx.get(), bytes(out) + total, &len) == 1;
        total += len;
    }
    if (ok)
        ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(GCM_TAG_SIZE), bytes(out) + total) == 1;
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(total) + GCM_TAG_SIZE);
    return out;
}

std::optional<Sealed> aes256gcm_seal(std::string_view plaintext, std::string_view key) {
    if (key.size() != AES256_KEY_SIZE) return std::nullopt;
    auto nonce = random_bytes(GCM_NONCE_SIZE);
    if (!nonce) return std::nullopt;
    auto ciphertext = aes256gcm_seal_with_nonce(plaintext, key, *nonce);
    if (!ciphertext) return std::nullopt;
    return Sealed{std::move(*nonce), std::move(*ciphertext)};
}

std::optional<std::string> aes256gcm_open(std::string_view nonce, std::string_view ciphertext, std::string_view key) {
    if (ciphertext.size() < GCM_TAG_SIZE || !fits(ciphertext)) return std::nullopt;
    CipherCtx ctx = gcm_context(false, key, nonce);
    if (!ctx) return std::nullopt;
    const std::size_t body = ciphertext.size() - GCM_TAG_SIZE;
    std::string tag(ciphertext.substr(body));
    std::string out(body, '\0');
    int len = 0, total = 0;
    bool ok = true;
    if (body > 0) {
        ok = EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(ciphertext), static_cast<int>(body)) == 1;
        total = len;
    }
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(GCM_TAG_SIZE), tag.data()) == 1;
    if (ok) {
        ok = EVP_DecryptFinal_ex(ctx.get(), bytes(out) + total, &len) == 1;
        total += len;
    }
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(total));
    return out;
}

std::string sha256(std::string_view data) {
    std::string md(EVP_MAX_MD_SIZE, '\0');
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), bytes(md), &len, EVP_sha256(), nullptr) != 1) return {};
    md.resize(len);
    return md;
}

std::string base64_encode(std::string_view data, Base64 alphabet) {
    std::string out;
    out.reserve(4 * ((data.size() + 2) / 3));
    // EVP_EncodeBlock counts in int: whole groups of three bytes at a time.
    constexpr std::size_t chunk = 3 << 20;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        std::string_view part = data.substr(at, chunk);
        std::string piece(4 * ((part.size() + 2) / 3) + 1, '\0');
        piece.resize(static_cast<std::size_t>(EVP_EncodeBlock(bytes(piece), bytes(part), static_cast<int>(part.size()))));
        out += piece;
    }
    if (alphabet == Base64::url_safe)
        for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet) {
    if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const char c62 = alphabet == Base64::url_safe ? '-' : '+';
    const char c63 = alphabet == Base64::url_safe ? '_' : '/';
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    std::string standard(text);
    for (std::size_t i = 0; i + pad < standard.size(); ++i) {
        char& c = standard[i];
        if (c == c62) c = '+';
        else if (c == c63) c = '/';
        else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
    }
    std::string out(standard.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(bytes(out), bytes(standard), static_cast<int>(standard.size()));
    if (n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

}  // namespace orvane::crypto
