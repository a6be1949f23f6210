/*
 * Checks the text helpers: numbers to and from text, brace templates, name and UTF-8 checks,
 * trimming, visibility and hex digits. Tables of cases carry the bulk of it, each row being an
 * input with its exact result. Formatting and parsing of doubles are tested as a pair, so that a
 * number written out reads back bit for bit, whatever the process locale.
 */
#include "common/text_format.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// Compares bits because -0.0 == 0.0 is true, so == would miss a lost sign.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Switches the process locale to one with a decimal comma, when one is installed.
class CommaLocale {
public:
    CommaLocale() {
        // A null name only asks for the present locale. The answer is copied because a later
        // setlocale call may overwrite it.
        old_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"id_ID.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            // setlocale returns null and changes nothing when a locale is not installed, so the
            // next name is tried; if none works, active_ stays false and the test is skipped.
            if (std::setlocale(LC_ALL, name)) {
                active_ = true;
                return;
            }
        }
    }
    // Also runs when no name worked, and then sets the locale that is already in force.
    ~CommaLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
};

}  // namespace

TEST(FormatDouble, ShortestTextThatReadsBackTheSame) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers keep a ".0", and the exponent form takes over from 1e16 upwards and below
    // 0.0001. Doubles of the size of 12345678901234567 lie 2 apart, so that value is held as
    // ...568 and printed so.
    const Case cases[] = {
        {0.5, "0.5"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {123.456, "123.456"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {0.7999999999999999, "0.7999999999999999"},
        {0.1 + 0.2, "0.30000000000000004"},
        {2.7755575615628914e-17, "2.7755575615628914e-17"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {12345678901234567.0, "1.2345678901234568e+16"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {1.5e-07, "1.5e-07"},
        {1e22, "1e+22"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        std::string text = text::format_double(c.value);
        EXPECT_EQ(text, c.text) << "value " << c.text;
        double back = 0;
        ASSERT_TRUE(text::parse_double(text, back)) << text;
        EXPECT_TRUE(same_bits(back, c.value)) << text;
    }
    EXPECT_EQ(text::format_double(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(text::format_double(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(text::format_double(std::nan("")), "nan");
}

TEST(FormatDouble, IgnoresTheProcessLocale) {
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(text::format_double(0.5), "0.5");
    EXPECT_EQ(text::format_double(2.7755575615628914e-17), "2.7755575615628914e-17");
    double v = 0;
    ASSERT_TRUE(text::parse_double("1.25", v));
    EXPECT_EQ(v, 1.25);
    // A point stays the decimal mark even while the C locale uses a comma.
    EXPECT_FALSE(text::parse_double("1,25", v));
}

TEST(ParseNumbers, AcceptOnlyAWholeNumber) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks around the number and one leading sign are accepted. Blanks inside it, a second sign,
    // a hex prefix or trailing letters refuse the whole text.
    const Case doubles[] = {
        {"1.5", true, 1.5},       {" 0.25\t", true, 0.25}, {"+2", true, 2.0},   {"-3e2", true, -300.0},
        {"1E-3", true, 0.001},    {"7", true, 7.0},        {"", false, 0},      {"   ", false, 0},
        {"1,5", false, 0},        {"1.5x", false, 0},      {"abc", false, 0},   {"0x10", false, 0},
        {"1 2", false, 0},        {"--1", false, 0},       {"+-1", false, 0},
    };
    for (const auto& c : doubles) {
        // No row parses to -99, so a write to the output on failure would show.
        double v = -99;
        EXPECT_EQ(text::parse_double(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
        else EXPECT_EQ(v, -99) << "output touched on failure: " << c.text;
    }
    double v = 0;
    // The words for infinity and NaN are read too, so what format_double writes for them can come
    // back. NaN equals nothing, itself included, hence isnan.
    ASSERT_TRUE(text::parse_double("-inf", v));
    EXPECT_TRUE(std::isinf(v) && v < 0);
    ASSERT_TRUE(text::parse_double("NaN", v));
    EXPECT_TRUE(std::isnan(v));

    long long n = -99;
    EXPECT_TRUE(text::parse_int(" 42 ", n));
    EXPECT_EQ(n, 42);
    EXPECT_TRUE(text::parse_int("-7", n));
    EXPECT_EQ(n, -7);
    // The twenty nines exceed the largest long long, 9223372036854775807, and are refused rather
    // than clamped.
    for (const char* bad : {"", "4.0", "1e3", "12a", "99999999999999999999", "- 1"}) {
        n = -99;
        EXPECT_FALSE(text::parse_int(bad, n)) << bad;
        EXPECT_EQ(n, -99) << bad;
    }
}

TEST(FormatBraces, FillsKnownNamesAndLeavesTheRestAsWritten) {
    const std::map<std::string, std::string> values{
        {"username", "Ann"}, {"count", "3"}, {"x", "X"}, {"név", "Zoë"}, {"brace", "{x}"}};
    struct Case {
        const char* tmpl;
        const char* expected;
    };
    // Doubled braces are taken first, from the left: in "{{{username}}}" two braces give "{", the
    // name is filled, and the last two give "}". A brace that opens no known name stays as text
    // and the scan goes on behind it, so "{user{x}" still fills its {x}. "{count:>5}" stays whole
    // because a format suffix is not understood.
    const Case cases[] = {
        {"Hello {username}!", "Hello Ann!"},
        {"{username} has {count} reminders", "Ann has 3 reminders"},
        {"{username}{count}", "Ann3"},
        {"{{username}}", "{username}"},
        {"{{{username}}}", "{Ann}"},
        {"{{", "{"},
        {"}}", "}"},
        {"a {{ b }} c", "a { b } c"},
        {"Dear {name}", "Dear {name}"},
        {"{0} and {}", "{0} and {}"},
        {"{", "{"},
        {"}", "}"},
        {"a { b", "a { b"},
        {"a } b", "a } b"},
        {"{username", "{username"},
        {"{user{x}", "{userX"},
        {"{count:>5}", "{count:>5}"},
        {"{név}", "Zoë"},
        {"{brace}", "{x}"},  // a filled value is not expanded again
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::format_braces(c.tmpl, values), c.expected) << c.tmpl;
}

TEST(TextChecks, PlainNamesAndUtf8) {
    // Dots are refused only when "." or ".." is the whole name, so "a..b" and ".hidden" pass.
    for (const char* good : {"notes", "My list.txt", "ünïcode", ".hidden", "a..b"})
        EXPECT_TRUE(text::is_plain_name(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "/abs", "a\\b", "tab\there", "line\nbreak", "del\x7f"})
        EXPECT_FALSE(text::is_plain_name(bad)) << bad;

    EXPECT_TRUE(text::is_valid_utf8("plain"));
    // Covers sequences of two, three and four bytes.
    EXPECT_TRUE(text::is_valid_utf8("Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80"));
    const char* invalid[] = {
        "\xc0\xaf",          // overlong "/"
        "\xe2\x82",          // cut short
        "\xed\xa0\x80",      // a lone surrogate
        "\xf4\x90\x80\x80",  // past U+10FFFF
        "\x80",              // a stray continuation byte
        "\xff",
    };
    for (const char* s : invalid) EXPECT_FALSE(text::is_valid_utf8(s)) << s;

    // Every Unicode blank at the ends goes; inner ones, invalid bytes and look-alikes that are
    // no white space (zero-width space, word joiner, byte-order mark) stay.
    struct Trim {
        // The last row ends in the first two bytes of a three-byte ideographic space; only a whole
        // sequence counts as a blank, so they stay.
        const char* in;
        const char* out;
    } trims[] = {
        {" \t a b \r\n", "a b"},
        {" \t ", ""},
        {"\xe3\x80\x80\xe3\x80\x80", ""},                                   // two ideographic spaces
        {"\xc2\xa0Tokyo\xe3\x80\x80", "Tokyo"},                               // no-break and ideographic
        {"\xe2\x80\xafNew\xe3\x80\x80York\xe2\x80\xa8\xc2\x85\x1f", "New\xe3\x80\x80York"},
        {"\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x81\x9fx\xe2\x80\xa9", "x"},
        {"\xe2\x80\x8bx\xe2\x81\xa0", "\xe2\x80\x8bx\xe2\x81\xa0"},
        {"\xef\xbb\xbf x", "\xef\xbb\xbf x"},
        {" \xff \xe3\x80", "\xff \xe3\x80"},
    };
    for (const Trim& t : trims) EXPECT_EQ(text::trim(t.in), t.out) << text::for_log(t.in);
    // Only A to Z change; the two bytes of the accented capital are left alone.
    EXPECT_EQ(text::to_lower_ascii("MiXed \xc3\x89"), "mixed \xc3\x89");

    // A text that shows something: those look-alikes take no room either.
    for (const char* blank : {"", " \t\n", "\xe2\x80\x8b", "\xe2\x80\x8b\xe2\x81\xa0\xef\xbb\xbf\xc2\xad \xe2\x80\x8e",
                              "\xef\xb8\x8f\xf3\xa0\x80\x81", "\x07\x1b"})
        EXPECT_FALSE(text::has_visible(blank)) << text::for_log(blank);
    // One visible character is enough, whatever invisible ones stand before it. An invalid byte
    // such as \xff counts as visible.
    for (const char* shown : {"x", "\xe2\x80\x8b.", "\xe3\x80\x80\xe6\x97\xa5", "\xff", "\xf0\x9f\x98\x80"})
        EXPECT_TRUE(text::has_visible(shown)) << text::for_log(shown);
}

TEST(TextChecks, HexDigitsBothWays) {
    // The length is given because the first byte is a NUL, which would otherwise end the literal
    // at once.
    const std::string bytes("\x00\x01\x7f\x80\xab\xff", 6);
    EXPECT_EQ(text::to_hex(bytes), "00017f80abff");
    EXPECT_EQ(text::to_hex(""), "");
    EXPECT_EQ(text::from_hex("00017F80abFF"), bytes);
    // Empty text is valid and gives an empty string, which is distinct from the nullopt of a
    // refusal.
    EXPECT_EQ(text::from_hex(""), std::string());
    // An odd number of digits is refused, and so are signs and blanks: unlike the number parsers,
    // from_hex trims nothing.
    for (const char* bad : {"0", "abc", "0g", "+1", " 01", "01 ", "zz"})
        EXPECT_EQ(text::from_hex(bad), std::nullopt) << bad;
}
