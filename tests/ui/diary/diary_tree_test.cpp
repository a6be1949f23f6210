// The diary view's labels, without the toolkit.
#include "ui/diary/diary_tree.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "test_env.h"

using namespace orvane;
using namespace orvane::ui::diary;

namespace {

// Labels depend on the language, the date format and the mood table in the configuration, so each
// test sets that up in a home of its own.
class DiaryLabels : public ::testing::Test {
protected:
    void SetUp() override { config::setup(); }
    orvane::testing::TempHome home;
};

}  // namespace

TEST_F(DiaryLabels, MonthsDaysAndTimesReadTheirKeysOrShowThemAsStored) {
    struct Case {
        std::string got, want;
    };
    // A key that names no real date or time is shown as stored instead of failing. Month 13, month
    // "x3" and year 0 give back the month key. 31 April and 29 February 2023 do not exist, so the
    // day stands without a weekday, while 29 February 2024 gets its Thursday. Hour 25 and "noon"
    // come back unchanged, and midnight reads as 12:00 AM.
    const Case cases[] = {
        {month_label("2024", "03"), "03 - March"},
        {month_label("2024", "13"), "13"},
        {month_label("0", "03"), "03"},
        {month_label("2024", "x3"), "x3"},
        {day_label("2024", "03", "05"), "05 (Tuesday)"},
        {day_label("2024", "04", "31"), "31"},
        {day_label("2023", "02", "29"), "29"},
        {day_label("2024", "02", "29"), "29 (Thursday)"},
        {note_time("21:05:09.123456"), "09:05 PM"},
        {note_time("14:05:09"), "02:05 PM"},
        {note_time("00:00:00.000000"), "12:00 AM"},
        {note_time("25:00:00.000000"), "25:00:00.000000"},
        {note_time("noon"), "noon"},
        {date_display("2024", "03", "05"), "05/03/2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(DiaryLabels, NoteTimesKeepTheHalfOfTheDayWhereTheLocaleHasNoAmPmMarks) {
    // Without marks, a twelve-hour clock would show 21:07 and 09:07 as the same text, so the
    // 24-hour form is used.
    ASSERT_TRUE(config::_set_system_locale("id"));
    EXPECT_EQ(note_time("21:07:00.123456"), "21:07");
    EXPECT_EQ(note_time("09:07:00"), "09:07");
    EXPECT_EQ(note_time("00:30:00"), "00:30");
    ASSERT_TRUE(config::_set_system_locale("en"));
    EXPECT_EQ(note_time("21:07:00.123456"), "09:07 PM");
}

TEST_F(DiaryLabels, PreviewsCutByCharactersNotBytes) {
    const std::string e = "\xc3\xa9";  // one character, two bytes
    std::string s255, s256;
    // 255 characters make 510 bytes and must come back whole. One more character brings the cut,
    // after the 255th character and never inside a pair of bytes.
    for (int i = 0; i < 255; ++i) s255 += e;
    s256 = s255 + e;
    EXPECT_EQ(note_preview(s255), s255);
    EXPECT_EQ(note_preview(s256), s255 + "...");
    // A CRLF becomes one space, while a lone line feed stays as it is.
    EXPECT_EQ(note_preview("a\r\nb\nc"), "a b\nc");
    // The delete preview adds its dots even when nothing was cut, and it keeps 50 characters at
    // most.
    EXPECT_EQ(delete_preview("hi"), "hi...");
    EXPECT_EQ(delete_preview(std::string(80, 'z')), std::string(50, 'z') + "...");
}

TEST_F(DiaryLabels, PossessivesOfTheUsersName) {
    const auto _ = config::get_translation_func();
    // A name ending in s, in either case, takes only the apostrophe. An empty name gives "My".
    EXPECT_EQ(make_possessive("Meow", _), "Meow's");
    EXPECT_EQ(make_possessive("Boss", _), "Boss'");
    EXPECT_EQ(make_possessive("BOSS", _), "BOSS'");
    EXPECT_EQ(make_possessive("", _), "My");
}

TEST_F(DiaryLabels, MoodGroupsSortByNameAndNotesWithoutAMoodAreOrdinary) {
    // The times are out of order on purpose. A note with no mood joins "ordinary", but a mood that
    // is present and empty is a different case and gets a group of its own.
    notes::Tree day = {{"10:00:00.000000", {{"text", "c"}, {"mood", "sad"}}},
                       {"09:00:00.000000", {{"text", "a"}, {"mood", "happy"}}},
                       {"08:00:00.000000", {{"text", "no mood"}}},
                       {"11:00:00.000000", {{"text", "b"}, {"mood", "happy"}}},
                       {"12:00:00.000000", {{"text", "e"}, {"mood", ""}}}};
    notes::Tree tree = {{"2024", {{"03", {{"05", day}}}}}};
    auto rows = diary_rows(tree, config::get_moods(), config::get_translation_func());
    const auto& moods = rows.at(0).months.at(0).days.at(0).moods;
    std::vector<std::string> labels;
    for (const auto& m : moods) labels.push_back(m.label);
    // "" is not in the table: its group sorts by its own (empty) key, first.
    EXPECT_EQ(labels, (std::vector<std::string>{"Unknown Mood", "Happy", "Ordinary", "Sad"}));
    EXPECT_EQ(moods[1].notes.size(), 2u);
    EXPECT_EQ(moods[1].notes[0].time_key, "09:00:00.000000");
    EXPECT_EQ(moods[1].notes[1].label, "11:00 AM: b");
    EXPECT_EQ(moods[2].mood_key, "ordinary");
}
