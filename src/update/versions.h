#pragma once
// The two version grammars of the update code. The separate updater's version file holds
// plain dotted integers; the published program version follows the richer grammar of
// release, pre-release, post-release, development release and local label. They are two
// parsers on purpose: a text one accepts is not always a text the other accepts.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::filedater {

// "1.10.2" as {1, 10, 2}: base-10 integers separated by dots, blanks around the text and
// around each part allowed, each part with an optional sign. Throws std::invalid_argument,
// naming the text, for an empty part or one that is not such an integer.
std::vector<long long> parse_version(std::string_view v);

}  // namespace orvane::filedater

namespace orvane::updater {

// A published program version, normalised so that two spellings of one version compare
// equal (1.7 and 1.7.0, 1.8RC1 and 1.8.0-rc.1).
struct ReleaseVersion {
    enum class Pre { a, b, rc };
    std::uint64_t epoch = 0;
    std::vector<std::uint64_t> release;  // trailing zeros removed
    std::optional<std::pair<Pre, std::uint64_t>> pre;
    std::optional<std::uint64_t> post;
    std::optional<std::uint64_t> dev;
    // The local label's groups: numbers as numbers, words in lower case.
    std::vector<std::variant<std::uint64_t, std::string>> local;
};

// Throws std::invalid_argument naming the text when it is no version of that grammar.
ReleaseVersion parse_release_version(std::string_view text);

std::strong_ordering compare(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace orvane::updater
