/*
 * Runs the rows gathered in rows() as one parameterized test: ActRows objects in other files fill
 * the list during static initialization, and GoogleTest reads it through ValuesIn later, when it
 * registers the tests.
 */
#include "acts_table.h"

#include <cctype>

#include "config/config.h"

namespace orvane::testing::acts {

std::vector<ActRow>& rows() {
    // Local to the function, so the list exists before the first ActRows adds to it, whatever
    // order the files are initialized in.
    static std::vector<ActRow> all;
    return all;
}

ActRows::ActRows(std::vector<ActRow> more) {
    for (auto& row : more) rows().push_back(std::move(row));
}

void ActsTest::SetUp() {
    HolidaysTest::SetUp();
    config::load_config();
}

void ActsTest::TearDown() { HolidaysTest::TearDown(); }

namespace {

class EveryAct : public ActsTest, public ::testing::WithParamInterface<ActRow> {};

TEST_P(EveryAct, KeepsBothChangesOrRefusesAloud) { GetParam().run(*this); }

std::string row_name(const ::testing::TestParamInfo<ActRow>& info) {
    std::string name = info.param.store + "_" + info.param.act + "_" + info.param.outside;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    // The index keeps names apart when different characters have become the same underscore.
    return name + "_" + std::to_string(info.index);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryAct);
INSTANTIATE_TEST_SUITE_P(Stores, EveryAct, ::testing::ValuesIn(rows()), row_name);

}  // namespace
}  // namespace orvane::testing::acts
