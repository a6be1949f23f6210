// Outside text made plain: markup, references, controls, escapes, direction overrides and
// bytes that are not UTF-8; every string of a parsed answer.
#include "common/outside_text.h"

#include <gtest/gtest.h>

#include "common/text_format.h"

using namespace orvane;

// HTML tags go, with a paragraph's end and <br> turning into line breaks, while brackets that are
// no tag, such as "<3" or "<name here>", stay. References are decoded once, after tags are
// stripped: "&lt;b&gt;" ends as a visible "<b>" and "&amp;amp;" as "&amp;". Controls are removed
// after that, since "&#27;[2J" must vanish too.
TEST(OutsideText, MarkupControlsAndDirectionOverridesAreStrippedAndNothingAfterANulIsLost) {
    using namespace std::string_literals;
    // The first case holds a NUL; std::string and the s suffix keep the bytes behind it, where a
    // plain literal would be cut.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Rel<b>bold</b>\x1b[31m\x07\0 and the rest"s, "Relbold and the rest"},
        {"plain text, 100% \xc3\xa9t\xc3\xa9", "plain text, 100% \xc3\xa9t\xc3\xa9"},
        {"a < b and c > d, I <3 you, x<y", "a < b and c > d, I <3 you, x<y"},
        {"Fire & <Smoke>, <name here> and <B>loud</B>", "Fire & <Smoke>, <name here> and loud"},
        {"<p class=\"x\">One</p><p>Two<br/>Three</p>", "One\nTwo\nThree\n"},
        {"<!-- note -->kept<!DOCTYPE html><?xml version=\"1.0\"?>", "kept"},
        {"&lt;b&gt; &amp;amp; &#39;q&#x27; &quot;&#x263A;&quot; &bogus; & alone", "<b> &amp; 'q' \"\xe2\x98\xba\" &bogus; & alone"},
        {"&#27;[2J&#0;&#x202E;gnp.exe", "gnp.exe"},
        {"\x1b]0;title\x07shown \x1b" "cafter \x1b]never ended", "shown after never ended"},
        {"evil\xe2\x80\xae" "fdp.exe \xe2\x81\xa6" "x\xe2\x81\xa9 \xe2\x80\xaa" "y\xe2\x80\xac", "evilfdp.exe x y"},
        {"c1\xc2\x85" "line\xc2\x9b" "31m \x7f" "del", "c1\nline31m del"},
        {"tab\there\r\nCR\rLF\n\x0b\x0c" "end\xe2\x80\xa8", "tab here\nCR\nLF\n\n\nend\n"},
        {"bad \xff\xc0\xaf \xed\xa0\x80 cut \xe2\x82", "bad \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
                                                       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd cut \xef\xbf\xbd\xef\xbf\xbd"},
        {"", ""},
    };
    // Broken UTF-8 gives one replacement character per bad byte, so the cut "\xe2\x82" gives two.
    for (const auto& c : cases) EXPECT_EQ(text::plain_outside(c.in), c.out) << text::for_log(c.in);
    // With the flag set, <br>, CR LF and tab each become one space.
    EXPECT_EQ(text::plain_outside("One<br>Two\r\nThree\tfour", true), "One Two Three four");
}

TEST(OutsideText, EveryStringOfAnAnswerIsMadePlainAndTheKeysStay) {
    const auto answer = json::parse_outside(R"({"a<b>": ["x<i>y</i>", 3, {"k": "\u0000z\u202e"}], "n": null})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->dump(), R"({"a<b>":["xy",3,{"k":"z"}],"n":null})");
    EXPECT_FALSE(json::parse_outside("not json"));
    const auto unordered = json::parse_outside_unordered(R"([{"q": "a&amp;b"}])");
    ASSERT_TRUE(unordered);
    EXPECT_EQ(unordered->at(0).at("q"), "a&b");
}
