/*
 * Pins down the exact text that json::dump writes for a layout, and what the parser and the object
 * file reader accept or refuse. One sample document goes through several layouts, so the results
 * differ only by the layout's settings, while small tables cover escapes, broken UTF-8 and
 * numbers. The parse tests compare documents with the library's own and push nesting up to the
 * limit and past it. A change in spacing, escapes or number form shows up here as a failure.
 */
#include "common/json_format.h"

#include <cmath>
#include <iterator>

#include <gtest/gtest.h>

#include "test_env.h"

using namespace orvane;
using orvane::json::Layout;
using orvane::json::ordered_json;

namespace {

// Keys in an order that sorting changes, texts that need escapes, every value kind.
ordered_json sample() {
    ordered_json v = ordered_json::object();
    v["name"] = "Zo\xc3\xab";                 // ë
    v["emoji"] = "\xf0\x9f\x98\x80";          // 😀, outside the BMP
    v["list"] = ordered_json::array({1, 2.5, true, nullptr, "x"});
    v["nested"] = ordered_json::object();
    v["nested"]["b"] = 1.0;
    v["nested"]["a"] = ordered_json::array();
    v["empty"] = ordered_json::object();
    return v;
}

}  // namespace

TEST(JsonLayout, CompactOnOneLine) {
    EXPECT_EQ(json::dump(sample(), Layout::compact()),
              R"({"name": "Zo\u00eb", "emoji": "\ud83d\ude00", "list": [1, 2.5, true, null, "x"], )"
              R"("nested": {"b": 1.0, "a": []}, "empty": {}})");

    Layout tight = Layout::compact();
    tight.item_sep = ",";
    tight.key_sep = ":";
    EXPECT_EQ(json::dump(sample(), tight),
              R"({"name":"Zo\u00eb","emoji":"\ud83d\ude00","list":[1,2.5,true,null,"x"],)"
              R"("nested":{"b":1.0,"a":[]},"empty":{}})");
}

TEST(JsonLayout, IndentTwoAsciiInInsertionOrder) {
    EXPECT_EQ(json::dump(sample(), Layout::indented(2)),
              "{\n"
              "  \"name\": \"Zo\\u00eb\",\n"
              "  \"emoji\": \"\\ud83d\\ude00\",\n"
              "  \"list\": [\n"
              "    1,\n"
              "    2.5,\n"
              "    true,\n"
              "    null,\n"
              "    \"x\"\n"
              "  ],\n"
              "  \"nested\": {\n"
              "    \"b\": 1.0,\n"
              "    \"a\": []\n"
              "  },\n"
              "  \"empty\": {}\n"
              "}");
}

TEST(JsonLayout, IndentFourRawUtf8SortedWithFinalNewline) {
    Layout l = Layout::indented(4, /*ascii=*/false);
    l.sort_keys = true;
    l.final_newline = true;
    // Sorting reaches nested objects too, so a comes before b there, while list items keep their
    // order. Empty containers stay on one line.
    EXPECT_EQ(json::dump(sample(), l),
              "{\n"
              "    \"emoji\": \"\xf0\x9f\x98\x80\",\n"
              "    \"empty\": {},\n"
              "    \"list\": [\n"
              "        1,\n"
              "        2.5,\n"
              "        true,\n"
              "        null,\n"
              "        \"x\"\n"
              "    ],\n"
              "    \"name\": \"Zo\xc3\xab\",\n"
              "    \"nested\": {\n"
              "        \"a\": [],\n"
              "        \"b\": 1.0\n"
              "    }\n"
              "}\n");
}

TEST(JsonLayout, IndentWithItemSeparatorBlankAndCrLf) {
    ordered_json v = {{"a", 1}, {"b", ordered_json::array({1, 2})}};
    Layout l = Layout::indented(4);
    l.item_sep = ", ";  // the separator stays whole: a blank before each line break
    l.newline = "\r\n";
    EXPECT_EQ(json::dump(v, l), "{\r\n    \"a\": 1, \r\n    \"b\": [\r\n        1, \r\n        2\r\n    ]\r\n}");
    l.final_newline = true;
    EXPECT_EQ(json::dump(ordered_json::array(), l), "[]\r\n");
}

TEST(JsonLayout, StringEscapes) {
    struct Case {
        const char* text;
        const char* ascii;
        const char* raw;
    };
    // Control characters below 0x20 are escaped in both modes, but 0x7f and the non-ASCII
    // characters only in ASCII mode. U+FFFF is the last character that fits one escape; the emoji
    // after it needs two.
    const Case cases[] = {
        {"say \"hi\"\\", R"("say \"hi\"\\")", R"("say \"hi\"\\")"},
        {"a/b", R"("a/b")", R"("a/b")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
        {"\x01\x1f", R"("\u0001\u001f")", R"("\u0001\u001f")"},
        {"\x7f", R"("\u007f")", "\"\x7f\""},
        {"\xe2\x82\xac", R"("\u20ac")", "\"\xe2\x82\xac\""},               // € (lower-case hex)
        {"\xe2\x80\xa8", R"("\u2028")", "\"\xe2\x80\xa8\""},               // line separator
        {"\xef\xbf\xbf", R"("\uffff")", "\"\xef\xbf\xbf\""},
        {"\xf0\x9f\x8e\x89!", R"("\ud83c\udf89!")", "\"\xf0\x9f\x8e\x89!\""},  // 🎉
    };
    for (const auto& c : cases) {
        ordered_json v = c.text;
        EXPECT_EQ(json::dump(v, Layout::compact()), c.ascii) << c.text;
        Layout raw = Layout::compact();
        raw.ascii = false;
        EXPECT_EQ(json::dump(v, raw), c.raw) << c.text;
    }
}

// Each byte of a cut-off sequence counts on its own: the two bytes ending the third text give two
// replacement characters, while in the last text only the lead byte is replaced and the bracket
// stays. The first literal is split because the hex escape would otherwise take the b as another
// digit.
TEST(JsonLayout, BrokenUtf8NeverBecomesOtherCharacters) {
    // A byte that starts no valid character becomes U+FFFD, and the text after it is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"a\xff" "b", R"("a\ufffdb")"},
        {"a\x80" "bcd", R"("a\ufffdbcd")"},
        {"cut \xe2\x82", R"("cut \ufffd\ufffd")"},
        {"\xe2(x", R"("\ufffd(x")"},
    };
    Layout raw = Layout::compact();
    raw.ascii = false;
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(json::dump(ordered_json(text), Layout::compact()), expected);
        // Raw output stays valid UTF-8, so the file reads back.
        std::string out = json::dump(ordered_json(text), raw);
        EXPECT_TRUE(json::parse(out).has_value()) << out;
        EXPECT_EQ(json::dump(*json::parse(out), Layout::compact()), expected);
    }
}

TEST(JsonLayout, SortsKeysByCodePoint) {
    ordered_json v = {{"b", 1}, {"\xc3\xa9", 2}, {"a", 3}, {"B", 4}, {"aa", 5}};
    Layout l = Layout::compact();
    l.sort_keys = true;
    // B is 0x42, a is 0x61, b is 0x62 and the accented letter is U+00E9, so the capital comes
    // first and a key comes before a longer one that starts with it.
    EXPECT_EQ(json::dump(v, l), R"({"B": 4, "a": 3, "aa": 5, "b": 1, "\u00e9": 2})");
}

TEST(JsonLayout, Numbers) {
    // The smallest 64-bit integer is built by subtraction because its digits without the sign
    // don't fit a signed literal. Floats are written out with .0 at 1e15 but with an exponent at
    // 1e16. NaN and the infinities become bare words that standard JSON doesn't have.
    ordered_json v = ordered_json::array(
        {0, -7, 18446744073709551615ULL, -9223372036854775807LL - 1, 1.0, -0.0, 0.1, 1e16, 1e15, 1e-05,
         2.7755575615628914e-17, 0.7999999999999999, std::nan(""), INFINITY, -INFINITY});
    EXPECT_EQ(json::dump(v, Layout::compact()),
              "[0, -7, 18446744073709551615, -9223372036854775808, 1.0, -0.0, 0.1, 1e+16, 1000000000000000.0, "
              "1e-05, 2.7755575615628914e-17, 0.7999999999999999, NaN, Infinity, -Infinity]");
}

TEST(JsonLayout, PlainJsonIsWrittenTheSameWay) {
    // This type keeps its members sorted by key, so a comes out before z without sort_keys.
    json::json v = {{"z", 1}, {"a", {{"k", "\xc3\xab"}}}};
    EXPECT_EQ(json::dump(v, Layout::indented(2)), "{\n  \"a\": {\n    \"k\": \"\\u00eb\"\n  },\n  \"z\": 1\n}");
}

TEST(JsonParse, KeepsOrderAndRefusesWhatIsNotJson) {
    auto v = json::parse(R"({"zeta": 1, "alpha": [1.5, "\u00eb"], "mid": null})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(json::dump(*v, Layout::compact()), R"({"zeta": 1, "alpha": [1.5, "\u00eb"], "mid": null})");

    // Covers blank input, unfinished and trailing text, and a string holding a byte that isn't
    // UTF-8; refusal is an empty result rather than an exception.
    for (const char* bad : {"", "   ", "{", "{\"a\": }", "not json", "[1, 2,]", "{\"a\": 1} trailing", "\"\xff\""})
        EXPECT_FALSE(json::parse(bad).has_value()) << bad;
}

// The reader builds documents itself (in linear time); they must equal the library's own,
// repeated members included.
TEST(JsonParse, BuildsWhatTheLibraryBuilds) {
    for (const char* text : {R"({"b": 1, "a": {"x": [true, false, null, {"y": -5}]}, "c": 18446744073709551615})",
                             R"({"k": 1, "other": 2, "k": {"late": 3}})", R"([[], {}, [{}], "\u00e9\ud83d\ude00"])",
                             R"(1.25e3)", R"("top")", R"({"a": {"a": {"a": 1, "a": 2}}, "a": 3})"}) {
        auto ours = json::parse(text);
        ASSERT_TRUE(ours.has_value()) << text;
        const auto theirs = nlohmann::ordered_json::parse(text);
        EXPECT_EQ(*ours, theirs) << text;
        // Comparing the dumps also catches a number of the wrong kind, since 1250 and 1250.0 are
        // equal to the comparison above but print differently.
        EXPECT_EQ(ours->dump(), theirs.dump()) << "member order of " << text;
    }
}

TEST(JsonParse, ARepeatedMemberAmongManyKeepsItsFirstPlace) {
    std::string text = "{";
    // Member i sits at position i, so 7 is expected at 7 below. With this many members, scanning
    // all earlier keys for each new one would cost about 1.25 billion comparisons.
    for (int i = 0; i < 50000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\": " + std::to_string(i);
    text += ",\"7\": \"again\"}";
    auto v = json::parse(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->size(), 50000u);
    EXPECT_EQ(std::distance(v->begin(), v->find("7")), 7);
    // The later value wins. Indexing would add a missing key as null, so the size is checked
    // before it.
    EXPECT_EQ((*v)["7"], "again");
    EXPECT_EQ((*v)["49999"], 49999);
}

// A text nested this deep overflowed the stack in the parser, a copy or a dump.
std::string nested(const std::string& open, const std::string& close, int depth) {
    // For example, [ and ] with depth 2 give [[1]]; the 1 itself adds no level.
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(JsonParse, RefusesTextsNestedTooDeep) {
    const int too_deep = 200000;
    // The limit itself is still read and one level more is refused. In the last case the escaped
    // quote must not end the string, which holds brackets that add no depth.
    const struct {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"arrays at the limit", nested("[", "]", json::max_depth), true},
        {"arrays past the limit", nested("[", "]", json::max_depth + 1), false},
        {"objects far past the limit", nested("{\"a\":", "}", too_deep), false},
        {"arrays far past the limit, never closed", std::string(too_deep, '['), false},
        {"brackets inside a text do not count", "[\"" + std::string(too_deep, '[') + "\\\"\"]", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::parse(c.text).has_value(), c.read) << c.what;
        EXPECT_EQ(json::parse_unordered(c.text).has_value(), c.read) << c.what;
        // All three calls share one expected value because each text here is either well-formed
        // JSON or too deep.
        EXPECT_EQ(json::within_depth(c.text), c.read) << c.what;
    }

    orvane::testing::TempHome home;
    orvane::testing::write_text(home.root() / "deep.json", "{\"a\": " + nested("[", "]", too_deep) + "}");
    auto r = json::read_object_file(home.root() / "deep.json");
    EXPECT_EQ(r.status, orvane::fileio::ReadStatus::unreadable);
    // Too much depth is reported with the same message as a syntax error, so the message can't
    // tell the two apart.
    EXPECT_EQ(r.error, "the file is not valid JSON");
}

TEST(JsonObjectFile, ReadsOnlyAUtf8JsonObjectAndSaysWhyNot) {
    orvane::testing::TempHome home;
    const auto path = home.root() / "stored.json";
    EXPECT_EQ(json::read_object_file(path).status, orvane::fileio::ReadStatus::missing);

    orvane::testing::write_text(path, R"({"b": 1, "a": "x"})");
    auto good = json::read_object_file(path);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(json::dump(good.value, Layout::compact()), R"({"b": 1, "a": "x"})");

    // The first text is also broken JSON, so its message shows that UTF-8 is checked first; the
    // last is good JSON of the wrong kind.
    const struct {
        std::string text;
        std::string error;
    } bad[] = {
        {"{\"a\": 1} \xff", "the file is not valid UTF-8 text"},
        {"{\"a\": ", "the file is not valid JSON"},
        {"[1, 2]", "the file does not hold a JSON object"},
    };
    for (const auto& c : bad) {
        orvane::testing::write_text(path, c.text);
        auto r = json::read_object_file(path);
        EXPECT_EQ(r.status, orvane::fileio::ReadStatus::unreadable) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }

    // The file must go first, since a directory can't be created over it.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // there, but not a readable file
    auto folder = json::read_object_file(path);
    EXPECT_EQ(folder.status, orvane::fileio::ReadStatus::unreadable);
    EXPECT_FALSE(folder.error.empty());
}
