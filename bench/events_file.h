#pragma once
// A personal-events store of many events, in the layout the program writes.
#include <algorithm>
#include <cstdio>
#include <string>

namespace orvane::bench {

// The i-th specific event's key: 28 days a month, from 1700 on.
inline std::string date_key(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1700 + i / 336, 1 + i / 28 % 12, 1 + i % 28);
    return text;
}

// `specific` events of their own days and `recurring` ones (at most one a day of the year).
inline std::string events_file_text(int specific, int recurring = 0) {
    auto entry = [](const std::string& key, int i) {
        return "\"" + key + "\": {\n            \"history\": \"\",\n            \"is_red_day\": false,\n"
               "            \"name\": \"Event " + std::to_string(i) +
               "\",\n            \"type\": \"Personal\"\n        }";
    };
    std::string text = "{\n    \"recurring\": {";
    recurring = std::min(recurring, 12 * 28);
    for (int i = 0; i < recurring; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%02d-%02d", 1 + i / 28, 1 + i % 28);
        text += std::string(i ? ",\n        " : "\n        ") + entry(key, i);
    }
    text += recurring ? "\n    },\n    \"specific\": {" : "},\n    \"specific\": {";
    for (int i = 0; i < specific; ++i) text += std::string(i ? ",\n        " : "\n        ") + entry(date_key(i), i);
    text += "\n    }\n}";
    return text;
}

}  // namespace orvane::bench
