/*
 * Turns version texts into values that can be put in order. The first parser cuts plain dotted
 * integers into a list of numbers. The second matches a lower-cased text against one regular
 * expression and fills a ReleaseVersion from its numbered groups. compare then orders two such
 * values field by field and stops at the first difference, relying on the parser having dropped
 * trailing zeros from the release. Both parsers report unusable text by throwing
 * std::invalid_argument.
 */
#include "update/versions.h"

#include <charconv>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>

#include "common/text_format.h"

namespace orvane::filedater {

// Each round takes the text up to the next dot, or the rest when there is none. "1.10.2" gives {1,
// 10, 2}, while "" and "1..2" throw because a part is empty.
std::vector<long long> parse_version(std::string_view v) {
    const auto rejected = [&] { return std::invalid_argument("not a version of dotted integers: '" + std::string(v) + "'"); };
    const std::string text = text::trim(v);
    std::vector<long long> parts;
    size_t at = 0;
    for (;;) {
        const size_t dot = text.find('.', at);
        std::string part = text::trim(std::string_view(text).substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        // Only one plus is removed, so "++5" still begins with a plus and is refused below.
        if (!part.empty() && part[0] == '+') part.erase(0, 1);
        long long n = 0;
        const char* end = part.data() + part.size();
        // from_chars stops at the first character it can't use, so the end must have been reached:
        // "2b" stops after the 2 and is refused. A number too large for long long sets the error
        // code instead.
        const auto r = std::from_chars(part.data(), end, n);
        // A sign must be followed by digits; from_chars takes "-" but not "+".
        if (part.empty() || r.ec != std::errc() || r.ptr != end || part[0] == '+' || part == "-") throw rejected();
        parts.push_back(n);
        if (dot == std::string::npos) break;
        // After a final dot this equals the text's length, which substr accepts. The next round
        // then sees an empty part, so "1.2." throws.
        at = dot + 1;
    }
    return parts;
}

}  // namespace orvane::filedater

namespace orvane::updater {
namespace {

// A missing group counts as 0, which makes "1.0rc" equal to "1.0rc0". The groups passed here hold
// digits only, so overflow is the one error left.
std::uint64_t number(const std::ssub_match& m, std::string_view whole) {
    if (!m.matched || m.length() == 0) return 0;
    std::uint64_t n = 0;
    const std::string digits = m.str();
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (r.ec != std::errc()) throw std::invalid_argument("version number too large in '" + std::string(whole) + "'");
    return n;
}

// A sentinel ordering below and above every real value, as the ordering rules need.
enum class Edge { low = -1, value = 0, high = 1 };

// The defaulted comparison follows declaration order, so edge must stay ahead of value. Two keys
// with the same low or high edge compare equal because their value stays at its default.
template <class T>
struct Bounded {
    Edge edge;
    T value{};
    auto operator<=>(const Bounded&) const = default;
};

}  // namespace

ReleaseVersion parse_release_version(std::string_view text) {
    // Lower case first: the grammar ignores letter case.
    const std::string lowered = text::to_lower_ascii(text::trim(text));
    // The matcher recurses once per character: a stored or served text longer than any
    // version is refused before it can exhaust the stack.
    constexpr std::size_t longest_version = 256;
    if (lowered.size() > longest_version)
        throw std::invalid_argument("Invalid version: a text of " + std::to_string(lowered.size()) +
                                    " characters is longer than a version can be ('" +
                                    std::string(text.substr(0, 40)) + "...')");
    // The groups are read by position below: 1 epoch, 2 release, 3 and 4 pre-release, 5 a bare
    // "-N" post-release, 6 and 7 a worded post-release, 8 and 9 development release, 10 local
    // label. A new capturing group would shift those after it.
    static const std::regex grammar(
        R"(v?(?:([0-9]+)!)?([0-9]+(?:\.[0-9]+)*))"
        R"((?:[-_.]?(alpha|beta|preview|pre|rc|a|b|c)[-_.]?([0-9]+)?)?)"
        R"((?:-([0-9]+)|[-_.]?(post|rev|r)[-_.]?([0-9]+)?)?)"
        R"((?:[-_.]?(dev)[-_.]?([0-9]+)?)?)"
        R"((?:\+([a-z0-9]+(?:[-_.][a-z0-9]+)*))?)");
    std::smatch m;
    if (!std::regex_match(lowered, m, grammar)) throw std::invalid_argument("Invalid version: '" + std::string(text) + "'");
    ReleaseVersion v;
    v.epoch = number(m[1], text);
    const std::string release = m[2].str();
    // The grammar lets only digits and dots through here, so a failed conversion means overflow.
    // The zeros at the end are dropped afterwards: 1.7.0 becomes {1, 7}, and 0.0 becomes an empty
    // list.
    for (size_t at = 0;;) {
        const size_t dot = release.find('.', at);
        const std::string part = release.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        std::uint64_t n = 0;
        if (std::from_chars(part.data(), part.data() + part.size(), n).ec != std::errc())
            throw std::invalid_argument("version number too large in '" + std::string(text) + "'");
        v.release.push_back(n);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    while (!v.release.empty() && v.release.back() == 0) v.release.pop_back();
    if (m[3].matched) {
        const std::string word = m[3].str();
        // The words left for the last branch are rc, c, pre and preview, which all mean rc.
        const auto kind = word == "a" || word == "alpha" ? ReleaseVersion::Pre::a
                          : word == "b" || word == "beta" ? ReleaseVersion::Pre::b
                                                          : ReleaseVersion::Pre::rc;
        v.pre = std::pair{kind, number(m[4], text)};
    }
    // "1.0-1" fills group 5 and gives post 1. "1.0.post" fills group 6 without a number and gives
    // post 0.
    if (m[5].matched) v.post = number(m[5], text);
    else if (m[6].matched) v.post = number(m[7], text);
    if (m[8].matched) v.dev = number(m[9], text);
    if (m[10].matched) {
        const std::string label = m[10].str();
        std::string group;
        // Digits are stored as a number, so "+007" equals "+7"; a mixed group such as "1a" stays
        // text.
        auto flush = [&] {
            if (!group.empty() && group.find_first_not_of("0123456789") == std::string::npos) {
                std::uint64_t n = 0;
                if (std::from_chars(group.data(), group.data() + group.size(), n).ec != std::errc())
                    throw std::invalid_argument("version number too large in '" + std::string(text) + "'");
                v.local.emplace_back(n);
            } else {
                v.local.emplace_back(group);
            }
            group.clear();
        };
        for (char c : label) {
            if (c == '.' || c == '-' || c == '_') flush();
            else group += c;
        }
        // No separator follows the last group, so it has to be stored here.
        flush();
    }
    return v;
}

// Missing parts become edges, which gives 1.0.dev1 < 1.0a1 < 1.0 < 1.0.post1.
std::strong_ordering compare(const ReleaseVersion& a, const ReleaseVersion& b) {
    // A development release of the release itself comes before its pre-releases; a version
    // without a pre-release comes after them; without a post-release before its posts;
    // without a development release after it.
    auto pre_key = [](const ReleaseVersion& v) {
        using Key = Bounded<std::pair<int, std::uint64_t>>;
        // The test for a post-release keeps 1.0.post1.dev2 out of this branch: it belongs after
        // 1.0, not before its pre-releases.
        if (!v.pre && !v.post && v.dev) return Key{Edge::low};
        if (!v.pre) return Key{Edge::high};
        return Key{Edge::value, {static_cast<int>(v.pre->first), v.pre->second}};
    };
    auto post_key = [](const ReleaseVersion& v) {
        return v.post ? Bounded<std::uint64_t>{Edge::value, *v.post} : Bounded<std::uint64_t>{Edge::low};
    };
    auto dev_key = [](const ReleaseVersion& v) {
        return v.dev ? Bounded<std::uint64_t>{Edge::value, *v.dev} : Bounded<std::uint64_t>{Edge::high};
    };
    // In a local label a word orders before a number, and a shorter label before a longer one
    // that begins with it.
    auto local_key = [](const ReleaseVersion& v) {
        // The leading 0 or 1 decides between a word and a number. The variant alone would order by
        // alternative index and put numbers first.
        std::vector<std::pair<int, std::variant<std::uint64_t, std::string>>> key;
        for (const auto& g : v.local) key.emplace_back(std::holds_alternative<std::uint64_t>(g) ? 1 : 0, g);
        return key;
    };
    if (auto c = a.epoch <=> b.epoch; c != 0) return c;
    // Vectors compare element by element and a prefix comes first, so 1.7 is below 1.7.1.
    if (auto c = a.release <=> b.release; c != 0) return c;
    if (auto c = pre_key(a) <=> pre_key(b); c != 0) return c;
    if (auto c = post_key(a) <=> post_key(b); c != 0) return c;
    if (auto c = dev_key(a) <=> dev_key(b); c != 0) return c;
    const bool la = !a.local.empty(), lb = !b.local.empty();
    if (la != lb) return la ? std::strong_ordering::greater : std::strong_ordering::less;
    return local_key(a) <=> local_key(b);
}

}  // namespace orvane::updater
