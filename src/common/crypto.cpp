/*
 * Encrypts, authenticates, hashes and encodes byte strings through OpenSSL functions bound at run
 * time. Operations reach the library through one shared function table, the only lasting state,
 * and give an empty result when it is missing. The GCM functions share one context builder, while
 * the Fernet functions chain base64, HMAC-SHA256 and AES-128-CBC. Cipher outputs are allocated at
 * their largest possible size, then cut to the length OpenSSL reports.
 */
#include "common/crypto.h"

#include <climits>
#include <ctime>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "common/log.h"
#include "common/runtime_library.h"

namespace orvane::crypto {
namespace {

// OpenSSL's library is opened at its first use, which at start is the holiday cache's reading
// on a worker: linked, it would be bound before main, on the path to the window.
#define ORVANE_CRYPTO_FUNCTIONS(X)                                                                          \
    X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_ctrl) X(EVP_CipherInit_ex)               \
    X(EVP_CipherUpdate) X(EVP_CipherFinal_ex) X(EVP_EncryptUpdate) X(EVP_EncryptFinal_ex)                  \
    X(EVP_DecryptUpdate) X(EVP_DecryptFinal_ex) X(EVP_aes_256_gcm) X(EVP_aes_128_cbc) X(EVP_sha256)       \
    X(EVP_Digest) X(EVP_EncodeBlock) X(EVP_DecodeBlock) X(HMAC) X(RAND_bytes) X(CRYPTO_memcmp)

// Holds one pointer per listed name, typed from the OpenSSL headers by decltype, so calls through
// the table are checked like direct ones. A name added to the list gets both its member here and
// its binding below.
struct OpenSsl {
#define ORVANE_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    ORVANE_CRYPTO_FUNCTIONS(ORVANE_CRYPTO_MEMBER)
#undef ORVANE_CRYPTO_MEMBER
};

// Null when the library cannot be used (logged once).
const OpenSsl* openssl() {
    // The static initialiser runs once, even when several threads arrive together. A failed load
    // is therefore not retried: later calls get the same null.
    static const OpenSsl* o = [] {
        std::string error;
        const OpenSsl* loaded = runtime_library::load<OpenSsl>("libcrypto.so.3", [](void* lib, OpenSsl& o, std::string& e) {
#define ORVANE_CRYPTO_BIND(name) runtime_library::bind(lib, #name, o.name, e);
            ORVANE_CRYPTO_FUNCTIONS(ORVANE_CRYPTO_BIND)
#undef ORVANE_CRYPTO_BIND
        }, error);
        if (!loaded)
            log::get("crypto")->critical("The cryptography library cannot be used ({}): encrypted files, keys and "
                                         "digests fail.", error);
        return loaded;
    }();
    return o;
}

// The deleter fetches the table again because unique_ptr hands it only the context. The table
// cannot be null here: a context exists only after a successful load, and unique_ptr skips the
// deleter for a null pointer.
void free_context(EVP_CIPHER_CTX* ctx) { openssl()->EVP_CIPHER_CTX_free(ctx); }
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&free_context)>;

CipherCtx new_context(const OpenSsl& o) { return {o.EVP_CIPHER_CTX_new(), &free_context}; }

unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// OpenSSL counts in int.
bool fits(std::string_view s) { return s.size() <= static_cast<std::size_t>(INT_MAX) - GCM_TAG_SIZE; }

// Sets up AES-256-GCM with a 12-byte nonce for encrypting or decrypting.
CipherCtx gcm_context(const OpenSsl& o, bool encrypt, std::string_view key, std::string_view nonce) {
    CipherCtx ctx = new_context(o);
    // OpenSSL receives bare pointers and would read 32 and 12 bytes whatever the views hold, so
    // the sizes are checked first.
    if (!ctx || key.size() != AES256_KEY_SIZE || nonce.size() != GCM_NONCE_SIZE) return {nullptr, &free_context};
    // The order matters: the cipher is chosen, then the nonce length is set, and only then are key
    // and nonce supplied, the nonce being read at that length.
    bool ok = o.EVP_CipherInit_ex(ctx.get(), o.EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
              o.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(GCM_NONCE_SIZE), nullptr) == 1 &&
              o.EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce), encrypt ? 1 : 0) == 1;
    if (!ok) return {nullptr, &free_context};
    return ctx;
}

constexpr unsigned char kFernetVersion = 0x80;
// Version byte, 8-byte timestamp and IV: 1 + 8 + 16 = 25 bytes stand before the ciphertext.
constexpr std::size_t kFernetHeader = 1 + 8 + FERNET_IV_SIZE;
constexpr std::size_t kFernetMac = 32;
constexpr std::size_t kAesBlock = 16;

std::optional<std::string> hmac_sha256(std::string_view key, std::string_view data) {
    const OpenSsl* o = openssl();
    if (!o) return std::nullopt;
    std::string mac(EVP_MAX_MD_SIZE, '\0');
    unsigned int len = 0;
    if (!o->HMAC(o->EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(), bytes(mac), &len))
        return std::nullopt;
    // The buffer has room for the largest digest OpenSSL knows; len is the true size, 32 for
    // SHA-256.
    mac.resize(len);
    return mac;
}

// AES-128-CBC with PKCS#7 padding, either way.
std::optional<std::string> aes128cbc(bool encrypt, std::string_view input, std::string_view key, std::string_view iv) {
    const OpenSsl* o = openssl();
    // Output can exceed the input by one block, so the bound stays 16 below INT_MAX and total +
    // len cannot overflow.
    if (!o || input.size() > static_cast<std::size_t>(INT_MAX) - kAesBlock) return std::nullopt;
    CipherCtx ctx = new_context(*o);
    // Key and IV go in without their lengths, so callers must pass 16 bytes of each; the Fernet
    // functions check sizes before slicing them out.
    if (!ctx || o->EVP_CipherInit_ex(ctx.get(), o->EVP_aes_128_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes: 5 bytes of input become 16, and 16 become 32. One spare block
    // covers this.
    std::string out(input.size() + kAesBlock, '\0');
    int len = 0, total = 0;
    if (!input.empty()) {
        if (o->EVP_CipherUpdate(ctx.get(), bytes(out), &len, bytes(input), static_cast<int>(input.size())) != 1)
            return std::nullopt;
        total = len;
    }
    // When encrypting, this writes the padded last block; when decrypting, it checks the padding
    // and fails if it is malformed.
    if (o->EVP_CipherFinal_ex(ctx.get(), bytes(out) + total, &len) != 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(total + len));
    return out;
}

}  // namespace

std::optional<std::string> random_bytes(std::size_t count) {
    const OpenSsl* o = openssl();
    // RAND_bytes takes an int, so a larger count is refused rather than narrowed.
    if (!o || count > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    std::string out(count, '\0');
    if (o->RAND_bytes(bytes(out), static_cast<int>(count)) != 1) return std::nullopt;
    return out;
}

std::optional<std::string> aes256gcm_seal_with_nonce(std::string_view plaintext, std::string_view key,
                                                     std::string_view nonce) {
    const OpenSsl* o = openssl();
    if (!o || !fits(plaintext)) return std::nullopt;
    CipherCtx ctx = gcm_context(*o, true, key, nonce);
    if (!ctx) return std::nullopt;
    // GCM output is as long as its input, with the tag right behind it: 5 bytes of plaintext give
    // 5 + 16 = 21.
    std::string out(plaintext.size() + GCM_TAG_SIZE, '\0');
    int len = 0, total = 0;
    bool ok = true;
    if (!plaintext.empty()) {
        ok = o->EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plaintext), static_cast<int>(plaintext.size())) == 1;
        total = len;
    }
    if (ok) {
        ok = o->EVP_EncryptFinal_ex(ctx.get(), bytes(out) + total, &len) == 1;
        total += len;
    }
    // The tag exists only after the final step, so it is fetched last and written at offset total.
    if (ok)
        ok = o->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(GCM_TAG_SIZE), bytes(out) + total) == 1;
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(total) + GCM_TAG_SIZE);
    return out;
}

std::optional<Sealed> aes256gcm_seal(std::string_view plaintext, std::string_view key) {
    if (key.size() != AES256_KEY_SIZE) return std::nullopt;
    // GCM loses its protection when a nonce repeats under one key, so each call draws a new one
    // and returns it for aes256gcm_open.
    auto nonce = random_bytes(GCM_NONCE_SIZE);
    if (!nonce) return std::nullopt;
    auto ciphertext = aes256gcm_seal_with_nonce(plaintext, key, *nonce);
    if (!ciphertext) return std::nullopt;
    return Sealed{std::move(*nonce), std::move(*ciphertext)};
}

std::optional<std::string> aes256gcm_open(std::string_view nonce, std::string_view ciphertext, std::string_view key) {
    const OpenSsl* o = openssl();
    if (!o || ciphertext.size() < GCM_TAG_SIZE || !fits(ciphertext)) return std::nullopt;
    CipherCtx ctx = gcm_context(*o, false, key, nonce);
    if (!ctx) return std::nullopt;
    // An input of 21 bytes splits into a 5-byte body and the tag; one of exactly 16 bytes is a
    // sealed empty plaintext.
    const std::size_t body = ciphertext.size() - GCM_TAG_SIZE;
    // Copied because the control call below takes a non-const pointer.
    std::string tag(ciphertext.substr(body));
    std::string out(body, '\0');
    int len = 0, total = 0;
    bool ok = true;
    if (body > 0) {
        ok = o->EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(ciphertext), static_cast<int>(body)) == 1;
        total = len;
    }
    // The expected tag must be set before the final step, which compares it with the computed one.
    if (ok) ok = o->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(GCM_TAG_SIZE), tag.data()) == 1;
    if (ok) {
        ok = o->EVP_DecryptFinal_ex(ctx.get(), bytes(out) + total, &len) == 1;
        total += len;
    }
    // The bytes in out are unauthenticated until the final step succeeds, so none of them are
    // returned on failure.
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(total));
    return out;
}

std::string sha256(std::string_view data) {
    const OpenSsl* o = openssl();
    // Empty means failure: a real digest has 32 bytes, even for empty data.
    if (!o) return {};
    std::string md(EVP_MAX_MD_SIZE, '\0');
    unsigned int len = 0;
    if (o->EVP_Digest(data.data(), data.size(), bytes(md), &len, o->EVP_sha256(), nullptr) != 1) return {};
    md.resize(len);
    return md;
}

std::string base64_encode(std::string_view data, Base64 alphabet) {
    const OpenSsl* o = openssl();
    // Empty input gives the same empty result, so the result alone does not tell the two cases
    // apart.
    if (!o) return {};
    std::string out;
    out.reserve(4 * ((data.size() + 2) / 3));
    // EVP_EncodeBlock counts in int: whole groups of three bytes at a time.
    constexpr std::size_t chunk = 3 << 20;
    // The chunk size, 3,145,728, is divisible by 3, so only the last piece can end in "=" and the
    // joined pieces equal one continuous encoding.
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        std::string_view part = data.substr(at, chunk);
        // The extra byte holds the terminating zero EVP_EncodeBlock writes: 4 input bytes need 4 *
        // 2 + 1 = 9. The resize then drops it.
        std::string piece(4 * ((part.size() + 2) / 3) + 1, '\0');
        piece.resize(static_cast<std::size_t>(o->EVP_EncodeBlock(bytes(piece), bytes(part), static_cast<int>(part.size()))));
        out += piece;
    }
    if (alphabet == Base64::url_safe)
        for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet) {
    const OpenSsl* o = openssl();
    if (!o || text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const char c62 = alphabet == Base64::url_safe ? '-' : '+';
    const char c63 = alphabet == Base64::url_safe ? '_' : '/';
    // At most two trailing "=" count as padding; a third stays in the range checked below and is
    // refused.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    std::string standard(text);
    // Maps the text to the standard alphabet EVP_DecodeBlock reads. Other characters are refused
    // here because that function tolerates whitespace at the ends.
    for (std::size_t i = 0; i + pad < standard.size(); ++i) {
        char& c = standard[i];
        if (c == c62) c = '+';
        else if (c == c63) c = '/';
        else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
    }
    std::string out(standard.size() / 4 * 3 + 1, '\0');
    int n = o->EVP_DecodeBlock(bytes(out), bytes(standard), static_cast<int>(standard.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives n = 3 and pad = 2, leaving the
    // single byte "A".
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

std::optional<std::string> fernet_key_from_text(std::string_view text) {
    if (text.size() != FERNET_KEY_TEXT_SIZE) return std::nullopt;
    auto key = base64_decode(text, Base64::url_safe);
    // The text length alone does not settle the size: 44 characters decode to 33, 32 or 31 bytes
    // with zero, one or two "=".
    if (!key || key->size() != FERNET_KEY_SIZE) return std::nullopt;
    return key;
}

std::optional<std::string> fernet_encrypt_at(std::string_view plaintext, std::string_view key, std::uint64_t timestamp,
                                             std::string_view iv) {
    if (key.size() != FERNET_KEY_SIZE || iv.size() != FERNET_IV_SIZE) return std::nullopt;
    auto ciphertext = aes128cbc(true, plaintext, key.substr(16), iv);
    if (!ciphertext) return std::nullopt;
    std::string token;
    token.reserve(kFernetHeader + ciphertext->size() + kFernetMac);
    token += static_cast<char>(kFernetVersion);
    // Writes the timestamp with its highest byte first: 258 becomes six zero bytes, then 1 and 2.
    for (int shift = 56; shift >= 0; shift -= 8) token += static_cast<char>((timestamp >> shift) & 0xFF);
    token += iv;
    token += *ciphertext;
    // The MAC covers everything from the version byte to the ciphertext, so it is computed before
    // being appended itself.
    auto mac = hmac_sha256(key.substr(0, 16), token);
    if (!mac) return std::nullopt;
    token += *mac;
    return base64_encode(token, Base64::url_safe);
}

std::optional<std::string> fernet_encrypt(std::string_view plaintext, std::string_view key) {
    auto iv = random_bytes(FERNET_IV_SIZE);
    if (!iv) return std::nullopt;
    std::time_t now = std::time(nullptr);
    // A failed clock, reported as -1, or one set before 1970 is stamped 0 instead of wrapping to a
    // huge unsigned number.
    return fernet_encrypt_at(plaintext, key, now < 0 ? 0 : static_cast<std::uint64_t>(now), *iv);
}

std::optional<std::string> fernet_decrypt(std::string_view token, std::string_view key) {
    if (key.size() != FERNET_KEY_SIZE) return std::nullopt;
    auto raw = base64_decode(token, Base64::url_safe);
    // The shortest token has 25 + 16 + 32 = 73 bytes, since even an empty plaintext is padded to
    // one block. This also keeps the offsets below inside raw.
    if (!raw || raw->size() < kFernetHeader + kAesBlock + kFernetMac) return std::nullopt;
    const std::size_t body = raw->size() - kFernetMac;
    if (static_cast<unsigned char>((*raw)[0]) != kFernetVersion || (body - kFernetHeader) % kAesBlock != 0)
        return std::nullopt;
    std::string_view signed_part = std::string_view(*raw).substr(0, body);
    auto mac = hmac_sha256(key.substr(0, 16), signed_part);
    // The order of the tests matters: a MAC exists only if the library loaded, so openssl() is not
    // null when the comparison is reached.
    if (!mac || mac->size() != kFernetMac || openssl()->CRYPTO_memcmp(mac->data(), raw->data() + body, kFernetMac) != 0)
        return std::nullopt;
    // Decryption waits for the signature. The IV starts at offset 9 and the ciphertext at 25; the
    // timestamp between is not examined.
    return aes128cbc(false, signed_part.substr(kFernetHeader), key.substr(16),
                     signed_part.substr(1 + 8, FERNET_IV_SIZE));
}

}  // namespace orvane::crypto
