// What the notification layer sends as a body: any sender's plain text escaped for a service
// that reads markup, and left as it is for one that shows it as text.
#include <gtest/gtest.h>

#include "platform/notifications.h"

using orvane::platform::body_for_service;

TEST(NotificationBody, EscapedOnlyForAServiceThatReadsMarkup) {
    const struct {
        const char* sent;
        const char* as_markup;
    } cases[] = {
        {"Tom & Jerry <b>", "Tom &amp; Jerry &lt;b&gt;"},
        {"Tom & Jerry <3> <b>bold</b>", "Tom &amp; Jerry &lt;3&gt; &lt;b&gt;bold&lt;/b&gt;"},
        {"&amp; stays a text", "&amp;amp; stays a text"},
        {"Hari Ibu & Ayah\nline two", "Hari Ibu &amp; Ayah\nline two"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body_for_service(c.sent, true), c.as_markup);
        EXPECT_EQ(body_for_service(c.sent, false), c.sent);
    }
}
