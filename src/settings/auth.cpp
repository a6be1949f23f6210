/*
 * Turns a password into a bcrypt hash and checks a password against a stored one, both through
 * crypt_r from a library opened at run time. Hashing draws a new salt. Checking passes the stored
 * hash as the setting, so that its own salt and cost are used again and a matching password gives
 * the same text. Both work on a NUL-terminated copy of the password that is wiped right after the
 * call, and report refusals and library failures as nothing or false.
 */
#include "settings/auth.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <regex>

#include <crypt.h>

#include "common/log.h"
#include "common/runtime_library.h"

namespace orvane::auth {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("auth"); }

// libxcrypt is opened at the first password: linked, it would be bound at every start.
struct Crypt {
    // decltype takes the signature from the header without referring to the function itself, so no
    // link dependency arises.
    decltype(&::crypt_gensalt_rn) crypt_gensalt_rn = nullptr;
    decltype(&::crypt_r) crypt_r = nullptr;
};

const Crypt* crypt_library() {
    // Tried once per process. A failure is remembered as null and logged that one time, so callers
    // must test the pointer on each use.
    static const Crypt* library = [] {
        std::string error;
        const Crypt* c = runtime_library::load<Crypt>("libcrypt.so.1", [](void* lib, Crypt& c, std::string& e) {
            runtime_library::bind(lib, "crypt_gensalt_rn", c.crypt_gensalt_rn, e);
            runtime_library::bind(lib, "crypt_r", c.crypt_r, e);
        }, error);
        if (!c) logger()->error("The password library cannot be used: {}", error);
        return c;
    }();
    return library;
}

// The exponent of the work: 2^12, or 4096 rounds. Changing it affects new hashes alone, as a
// stored hash carries its own cost.
constexpr unsigned long kCost = 12;

// crypt_r's working area is large: on the heap, and wiped afterwards, since it held the password.
struct CryptArea {
    std::unique_ptr<crypt_data> data = std::make_unique<crypt_data>();
    // crypt_r expects the area to be zeroed before its first use.
    CryptArea() { std::memset(data.get(), 0, sizeof(crypt_data)); }
    // A plain memset just before the memory is freed could be optimised away; explicit_bzero is
    // not.
    ~CryptArea() { explicit_bzero(data.get(), sizeof(crypt_data)); }
};

// "$2a$", "$2b$" or "$2y$", two cost digits, 22 salt and 31 digest characters.
bool is_bcrypt_hash(const std::string& h) {
    // The "$2b$12$" part takes 7 characters and the rest 53, 60 in all. regex_match needs the
    // whole text to fit.
    static const std::regex form(R"(\$2[aby]\$[0-9]{2}\$[./A-Za-z0-9]{53})");
    return std::regex_match(h, form);
}

// Compares without stopping at the first difference.
bool same_text(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // XOR leaves set bits where two bytes differ and OR keeps them, so one difference anywhere
    // makes the result nonzero.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

// Counts bytes, not characters: 40 letters of two bytes each make 80 and are too long.
bool password_too_long(std::string_view password) { return password.size() > MAX_PASSWORD_BYTES; }

std::optional<std::string> hash_password(std::string_view password) {
    if (password.empty()) {
        logger()->warn("Attempted to hash an empty password.");
        return std::nullopt;
    }
    if (password_too_long(password)) {
        logger()->error("Error hashing password: it is longer than {} bytes", MAX_PASSWORD_BYTES);
        return std::nullopt;
    }
    // crypt_r reads a C string and would stop at the NUL, hashing just the part before it.
    if (password.find('\0') != std::string_view::npos) {
        logger()->error("Error hashing password: the password holds a NUL character");
        return std::nullopt;
    }
    const Crypt* lib = crypt_library();
    if (!lib) return std::nullopt;
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, the library draws them from the system itself. The result
    // holds prefix, cost and salt.
    if (!lib->crypt_gensalt_rn("$2b$", kCost, nullptr, 0, setting, sizeof setting)) {
        logger()->error("Error hashing password: no salt could be made ({})", std::strerror(errno));
        return std::nullopt;
    }
    CryptArea area;
    std::string phrase(password);
    const char* hashed = lib->crypt_r(phrase.c_str(), setting, area.data.get());
    explicit_bzero(phrase.data(), phrase.size());
    // libxcrypt can report failure by a text starting with "*" instead of null; a bcrypt hash
    // starts with "$".
    if (!hashed || hashed[0] == '*') {
        logger()->error("Error hashing password: {}", std::strerror(errno));
        return std::nullopt;
    }
    // `hashed` points into `area`, so it has to be copied before the area is wiped and freed.
    return std::string(hashed);
}

bool check_password(std::string_view password, const std::optional<std::string>& hashed_password_bytes) {
    if (password.empty() || !hashed_password_bytes || hashed_password_bytes->empty()) return false;
    // The start of the setting picks the hashing method in crypt_r, so this test keeps hashes of
    // other kinds from being tried.
    if (!is_bcrypt_hash(*hashed_password_bytes)) {
        logger()->error("Error checking password: Invalid salt");
        return false;
    }
    const Crypt* lib = crypt_library();
    if (!lib || password.find('\0') != std::string_view::npos) return false;
    CryptArea area;
    std::string phrase(password);
    const char* hashed = lib->crypt_r(phrase.c_str(), hashed_password_bytes->c_str(), area.data.get());
    explicit_bzero(phrase.data(), phrase.size());
    if (!hashed || hashed[0] == '*') {
        logger()->error("Error checking password: {}", std::strerror(errno));
        return false;
    }
    return same_text(hashed, *hashed_password_bytes);
}

}  // namespace orvane::auth
