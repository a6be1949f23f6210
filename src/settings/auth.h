#pragma once
// The diary password as a one-way bcrypt hash (version 2b, cost 12, a fresh salt each time),
// through libxcrypt. Neither operation lets a failure through, and none logs a password or
// a hash.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::auth {

// bcrypt reads no further: a longer password would open with any text that shares its start.
inline constexpr std::size_t MAX_PASSWORD_BYTES = 72;
// Whether the password's UTF-8 bytes are more than bcrypt reads.
bool password_too_long(std::string_view password);

// The 60-character hash of the password's UTF-8 bytes as given; nothing for an empty
// password, one too long, or when hashing fails (logged).
std::optional<std::string> hash_password(std::string_view password);

// Whether the password matches the stored hash; false also for an empty password, a missing
// or empty hash, and any failure (a hash that is not bcrypt's is logged).
bool check_password(std::string_view password, const std::optional<std::string>& hashed_password_bytes);

}  // namespace orvane::auth
