/*
 * Checks the three-way merge that puts a user's edit onto a record whose file may have changed
 * since it was read, and the field comparison beside it. The merge works field by field from the
 * form first seen, the edited form and the file's present form. A second form of the merge also
 * takes the record as the editor opened it.
 */
#include "common/record_act.h"

#include <gtest/gtest.h>

using orvane::store::merge_fields;
using orvane::store::same_fields;
using Json = nlohmann::ordered_json;

namespace {

struct MergeCase {
    const char* what;
    const char* seen;
    const char* edited;
    const char* current;
    // Settles only the fields changed on both sides. With name A seen, B edited and C in the file,
    // true gives B and false gives C; the file's own change to t is kept either way.
    bool mine_wins;
    const char* merged;
    // Lists the contested fields whichever side won. It stays empty when both sides made the same
    // change.
    std::vector<std::string> conflicts;
};

}  // namespace

TEST(RecordActTest, ASaveTakesOnlyTheUsersFieldsOntoTheFileAsItIsNow) {
    const MergeCase cases[] = {
        {"both changes kept", R"({"name":"A","time":"10:00"})", R"({"name":"B","time":"10:00"})",
         R"({"name":"A","time":"11:00","history":"x"})", false, R"({"name":"B","time":"11:00","history":"x"})", {}},
        {"the same change on both sides is no conflict", R"({"name":"A"})", R"({"name":"B"})", R"({"name":"B"})",
         false, R"({"name":"B"})", {}},
        {"a field changed on both sides keeps the file's", R"({"name":"A","t":1})", R"({"name":"B","t":1})",
         R"({"name":"C","t":2})", false, R"({"name":"C","t":2})", {"name"}},
        {"or the user's, when chosen", R"({"name":"A","t":1})", R"({"name":"B","t":1})", R"({"name":"C","t":2})",
         true, R"({"name":"B","t":2})", {"name"}},
        {"a field the user removed goes", R"({"a":1,"b":2})", R"({"a":1})", R"({"a":1,"b":2,"c":3})", false,
         R"({"a":1,"c":3})", {}},
        {"a field the user added comes", R"({"a":1})", R"({"a":1,"n":"x"})", R"({"a":5})", false,
         R"({"a":5,"n":"x"})", {}},
        {"an object's key order is no change", R"({"o":{"x":1,"y":2}})", R"({"o":{"y":2,"x":1}})",
         R"({"o":{"x":1,"y":3}})", false, R"({"o":{"x":1,"y":3}})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = merge_fields(Json::parse(c.seen), Json::parse(c.edited), Json::parse(c.current), c.mine_wins);
        // Plain nlohmann::json sorts its keys, so the order of fields plays no part in this check.
        EXPECT_EQ(nlohmann::json(m.record), nlohmann::json::parse(c.merged));
        EXPECT_EQ(m.conflicts, c.conflicts);
    }
}

TEST(RecordActTest, TheOpeningFormTellsTheUsersChangesApartFromTheEditorsOwnLayout) {
    // The editor writes "time" as it formats it: not a change of the user's.
    const Json seen = Json::parse(R"({"time":"9:00","name":"A"})");
    const Json opened = Json::parse(R"({"time":"09:00:00","name":"A"})");
    const Json edited = Json::parse(R"({"time":"09:00:00","name":"B"})");
    const Json current = Json::parse(R"({"time":"9:30","name":"A"})");
    // The user's changes are those between opened and edited. "time" is equal in both, so the
    // file's 9:30 stays; "name" went from A to B while the file still has A, so B goes in without
    // a conflict. Measured from seen, "time" would count as changed on both sides.
    const auto m = merge_fields(seen, opened, edited, current, {"time", "name"});
    EXPECT_EQ(m.record, Json::parse(R"({"time":"9:30","name":"B"})"));
    EXPECT_TRUE(m.conflicts.empty());
}

TEST(RecordActTest, SameFieldsComparesOnlyWhatTheActDependsOn) {
    const Json seen = Json::parse(R"({"name":"A","status":"pending","note":"x"})");
    // "note" differs but is not listed, so it does not count.
    EXPECT_TRUE(same_fields(seen, Json::parse(R"({"name":"A","status":"pending","note":"y"})"), {"name", "status"}));
    EXPECT_FALSE(same_fields(seen, Json::parse(R"({"name":"A","status":"completed"})"), {"name", "status"}));
    // A listed field that is missing, or null as in the next check, does not equal one that has a
    // value.
    EXPECT_FALSE(same_fields(seen, Json::parse(R"({"status":"pending"})"), {"name"}));
    EXPECT_FALSE(same_fields(seen, Json::parse(R"({"name":null,"status":"pending"})"), {"name"}));
}
