/*
 * Generates JSON routines from nothing but an index, so the same i gives the same routine in each
 * run. item() pairs a type with its parameters, and routine() uses it for conditions and the
 * action alike; remainders of i choose the kind of condition, its values and the flags around it.
 */
#pragma once
// The routines of the benchmarks: a realistic mix of conditions, one action each.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::bench {

inline nlohmann::ordered_json item(const std::string& type, nlohmann::ordered_json params) {
    return nlohmann::ordered_json{{"type", type}, {"params", std::move(params)}};
}

// The i-th routine of a realistic mix.
inline nlohmann::ordered_json routine(int i) {
    nlohmann::ordered_json conditions = nlohmann::ordered_json::array();
    char hhmm[8];
    // For i = 12 this is 84 % 24 and 156 % 60, so "12:36"; a non-negative i needs six of the eight
    // bytes, the terminator included.
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", (i * 7) % 24, (i * 13) % 60);
    nlohmann::ordered_json weekday = item("day_of_week", {{"days",
                                                 {{"Monday", {{"enabled", true}, {"use_custom_time", true}, {"start", "08:00:00"}, {"end", "17:00:00"}}},
                                                  {"Wednesday", {{"enabled", true}, {"use_custom_time", false}}},
                                                  {"Friday", {{"enabled", true}}}}}});
    switch (i % 10) {
        case 0: case 1: case 2:
            conditions.push_back(item("time", {{"value", hhmm}, {"comparison", i % 2 ? "after" : "equal_to"}}));
            // Only here can a routine get two conditions, so only here does "condition_logic" have
            // something to join: "or" for i = 12, "and" for i = 21.
            if (i % 3 == 0) conditions.push_back(weekday);
            break;
        case 3: case 4:
            conditions.push_back(weekday);
            break;
        case 5: case 6:
            conditions.push_back(item("variable_matches", {{"variable_name", "counter_" + std::to_string(i % 20)},
                                                           {"comparison", i % 2 ? "is_number_greater_than" : "contains"},
                                                           {"expected_value", "{{variable:limit}}"}}));
            break;
        case 7: case 8:
            // Last digits 7 and 8 give offsets of -2 and -3: i = 18 has -3, an empty name filter
            // and "personal".
            conditions.push_back(item("event_occurs", {{"trigger_offset", -(i % 5)}, {"trigger_unit", "days"},
                                                       {"name_filter", i % 2 ? "event" : ""}, {"type_filter", i % 3 ? "" : "personal"}}));
            break;
        default:
            // i ends in 9 here, so i % 30 is 9, 19 or 29 and the interval 10, 20 or 30 minutes.
            conditions.push_back(item("run_every", {{"interval_value", 1 + i % 30}, {"interval_unit", "minutes"},
                                                    {"use_time_range", true}, {"start_time", "06:00"}, {"end_time", "22:00"}}));
            break;
    }
    return nlohmann::ordered_json{{"name", "Routine " + std::to_string(i)},
                        {"enabled", i % 25 != 0},
                        {"conditions", conditions},
                        {"actions", nlohmann::ordered_json::array({item("tts", {{"text", "Hello {{variable:limit}}"}})})},
                        {"condition_logic", i % 4 == 0 ? "or" : "and"}};
}

}  // namespace orvane::bench
