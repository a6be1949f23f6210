/*
 * Converts numbers, bytes and code points to text and back, checks names and prepares texts for
 * the log. The functions keep nothing between calls. Most of the UTF-8 reading goes through
 * decode_at: trim, has_visible and decode_utf8 advance by the length it reports, which is at least
 * one even for a broken byte, so their loops come to an end. parse_double and parse_int trim first
 * and write their result only on success. for_log masks, clips and then escapes, in that order.
 */
#include "common/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orvane::text {

// One pass from left to right that never rescans what it has put in, so a value that itself holds
// "{name}" comes out unchanged.
std::string format_braces(std::string_view t, const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(t.size() + 32);
    for (size_t i = 0; i < t.size();) {
        char c = t[i];
        if (c == '{') {
            if (i + 1 < t.size() && t[i + 1] == '{') {
                out += '{';
                i += 2;
                continue;
            }
            size_t close = t.find('}', i + 1);
            size_t next_open = t.find('{', i + 1);
            // A placeholder has to close before another brace opens. In "{a {b}" the first brace
            // finds the next opening at 3 and the closing at 5, so it is written as it is and the
            // scan goes on to fill {b}.
            if (close != std::string_view::npos && (next_open == std::string_view::npos || close < next_open)) {
                std::string key(t.substr(i + 1, close - i - 1));
                auto it = values.find(key);
                if (it != values.end()) {
                    out += it->second;
                } else {
                    out.append(t.substr(i, close - i + 1));
                }
                i = close + 1;
                continue;
            }
            out += '{';
            ++i;
        } else if (c == '}') {
            out += '}';
            i += (i + 1 < t.size() && t[i + 1] == '}') ? 2 : 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Separates digits and exponent, then places the point itself. 1234.5 comes as 1.2345e+03, so the
// point goes after four of the digits 12345. 0.05 comes as 5e-02: point is -1, and one zero goes
// between "0." and the 5. 100 comes as 1e+02 and is padded to 100.0.
std::string format_double(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Shortest round-trip digits, then laid out with a decimal point between 1e-4 and 1e16
    // and in exponent form outside, with at least two exponent digits.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    size_t epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    int exp = std::stoi(sci.substr(epos + 1));
    bool neg = !mant.empty() && mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char ch : mant)
        if (ch != '.') digits += ch;
    std::string out = neg ? "-" : "";
    if (exp >= -4 && exp < 16) {
        int point = exp + 1;  // digits before the decimal point
        if (point <= 0) {
            out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
        } else if (static_cast<size_t>(point) >= digits.size()) {
            out += digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        out += e;
    }
    return out;
}

bool parse_double(std::string_view text, double& out) {
    std::string s = trim(text);
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars takes a minus but no plus, so a plus is stepped over. Without the test behind it
    // "+-5" would be read as -5. A lone plus leaves an empty range, which fails below.
    if (*b == '+' && ++b != e && (*b == '-' || *b == '+')) return false;  // one sign only
    double v = 0;
    auto res = std::from_chars(b, e, v);
    if (res.ec != std::errc() || res.ptr != e) {
        // Text that from_chars did not take whole and values out of range, such as 1e999, end up
        // here; only inf, infinity and nan, in any case and with an optional minus, still pass.
        std::string low = to_lower_ascii(std::string_view(b, static_cast<size_t>(e - b)));
        bool minus = !low.empty() && low[0] == '-';
        if (minus) low.erase(0, 1);
        if (low == "inf" || low == "infinity") v = INFINITY;
        else if (low == "nan") v = NAN;
        else return false;
        if (minus) v = -v;
    }
    out = v;
    return true;
}

bool parse_int(std::string_view text, long long& out) {
    std::string s = trim(text);
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+' && ++b != e && (*b == '-' || *b == '+')) return false;  // one sign only
    long long v = 0;
    auto res = std::from_chars(b, e, v);
    // Covers overflow as well as trailing text: for "12.5" the parse stops at the dot, short of e.
    // out then keeps its old value.
    if (res.ec != std::errc() || res.ptr != e) return false;
    out = v;
    return true;
}

bool is_blank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim(std::string_view s) {
    size_t b = 0, n = 0;
    // An invalid byte decodes as U+FFFD, which is no blank: the trim stops there.
    while (b < s.size() && is_blank(decode_at(s, b, n))) b += n;
    size_t e = s.size();
    // Steps back over continuation bytes to the byte that may start the last character. For the
    // bytes 61 E3 80 80 start goes from 3 to 1, U+3000 decodes with length 3, and 1 + 3 equals e,
    // so e becomes 1. With a stray continuation byte after a space the sum falls short of e and
    // the trim stops.
    while (e > b) {
        size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!is_blank(decode_at(s, start, n)) || start + n != e) break;
        e = start;
    }
    return std::string(s.substr(b, e - b));
}

namespace {

// Kept apart from is_blank so that trim leaves these characters in place while has_visible
// discounts them. The range that ends at U+FFF8 leaves out U+FFFD, so a broken byte counts as
// visible.
bool takes_no_room(char32_t c) {
    return c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F || c == 0x1160 || (c >= 0x17B4 && c <= 0x17B5) ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

}  // namespace

bool has_visible(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += n) {
        const char32_t c = decode_at(s, i, n);
        if (!is_blank(c) && !takes_no_room(c) && !(c < 0x20 || (c >= 0x7F && c < 0xA0))) return true;
    }
    return false;
}

std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string to_hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // char may be signed; without the cast a byte from 0x80 up could give a negative index.
        auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Empty text is zero pairs and gives an empty string, not nullopt; one bad digit drops the whole
// result. "4a" gives 4 * 16 + 10 = 74.
std::optional<std::string> from_hex(std::string_view digits) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = value(digits[i]), lo = value(digits[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n;
        unsigned cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // n counts the bytes after the first, unlike in decode_at, so s[i + n] is the last byte
        // the loop below reads and has to exist.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

std::string clip(std::string_view s, size_t max_bytes) {
    if (s.size() <= max_bytes) return std::string(s);
    // s[end] is the first byte left out. If it continues a character, the cut would split that
    // character, so end moves back to its start: C3 A9 with a limit of 1 gives an empty text.
    size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return std::string(s.substr(0, end));
}

std::string for_log(std::string_view s, const std::vector<std::string>& secrets, size_t max_bytes) {
    // Masking comes before the cut, since a secret split by the limit would no longer match and
    // its first part would be shown.
    std::string masked(s);
    for (const auto& secret : secrets) {
        // An empty secret would match at every position and the replacing would never end.
        if (secret.empty()) continue;
        // The search goes on behind the three stars; otherwise a secret that is a single star
        // would be found again in its own mask.
        for (size_t at = masked.find(secret); at != std::string::npos; at = masked.find(secret, at + 3))
            masked.replace(at, secret.size(), "***");
    }
    std::string out;
    for (char c : clip(masked, max_bytes)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    // The limit counts bytes before escaping, so the result can be longer than max_bytes. The size
    // given is that of the masked text.
    if (masked.size() > max_bytes) out += "... (" + std::to_string(masked.size()) + " bytes)";
    return out;
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

// Needs i < s.size(). For E2 82 AC cp goes from 2 to 2 * 64 + 2 = 130 and then to 130 * 64 + 44 =
// 8364, which is U+20AC, with length 3.
char32_t decode_at(std::string_view s, size_t i, size_t& length) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    length = 1;
    if (c < 0x80) return c;
    size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (ok && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
        ok = false;
    // length is still 1 here, so the caller goes on at the very next byte and does not skip a good
    // character that follows a broken start.
    if (!ok) return U'\uFFFD';
    length = n;
    return cp;
}

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0, n = 0; i < s.size(); i += n) out += decode_at(s, i, n);
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The first byte tells the length and holds the top bits, each later byte holds six
            // more. U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace orvane::text
