#pragma once
// One table over every store and its acts: the program reads a record, the file changes outside
// (changed, replaced by another record, deleted, half-written), then the act runs. Either both
// changes are kept, or the act is refused and said; nothing the user did not see is deleted,
// overwritten or scored. Each store adds its rows from a file of its own (ActRows below).
#include <functional>
#include <string>
#include <vector>

#include "holidays_fixture.h"

namespace orvane::testing::acts {

// A fresh home with the settings, the holiday component and the fake speech set up (each row
// runs in one of its own).
class ActsTest : public holidays::test::HolidaysTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    FakeFeedback& heard() { return *heard_; }
    const std::filesystem::path& home() const { return home_.root(); }
};

struct ActRow {
    std::string store;    // "tasks", "routines", …
    std::string act;      // "delete", "save", …
    std::string outside;  // "changed", "replaced", "deleted", "half-written", …
    // Reads, changes the file outside, acts and checks, with EXPECT_/ASSERT_.
    std::function<void(ActsTest&)> run;
};

std::vector<ActRow>& rows();

// A file's rows, added before the tests are listed: `static ActRows added{{...}, ...};`.
struct ActRows {
    explicit ActRows(std::vector<ActRow> more);
};

}  // namespace orvane::testing::acts
