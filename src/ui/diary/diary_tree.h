#pragma once
// What the diary view lists, without the toolkit: years newest first, then months, days,
// mood groups and notes, each with its label and the keys it stands for.
#include <string>
#include <vector>

#include "config/config.h"
#include "data/notes.h"

namespace orvane::ui::diary {

struct NoteRow {
    std::string year, month, day, time_key;
    notes::DiaryNote note;  // as stored
    std::string label;      // "09:05 PM: preview"
};
struct MoodRow {
    std::string mood_key;
    std::string label;  // the mood's name, or "Unknown Mood"
    std::vector<NoteRow> notes;
};
struct DayRow {
    std::string day, label;  // "05 (Tuesday)", or the key alone
    std::vector<MoodRow> moods;
};
struct MonthRow {
    std::string month, label;  // "03 - March", or the key alone
    std::vector<DayRow> days;
};
struct YearRow {
    std::string year;
    std::vector<MonthRow> months;
};

// `moods`: the mood table (key -> display name) of the moment.
std::vector<YearRow> diary_rows(const notes::Tree& tree, const config::OrderedMap<std::string>& moods,
                                const config::TranslateFn& _);

std::string month_label(const std::string& year_str, const std::string& month_str);
std::string day_label(const std::string& year_str, const std::string& month_str, const std::string& day_str);
// The time of a time key in the configuration's fixed time pattern, or the key itself when it
// does not read as hours, minutes and seconds.
std::string note_time(const std::string& time_key);
// At most 255 characters of the text, "..." after a longer one; "\r\n" read as one blank.
std::string note_preview(const std::string& text);
// The first 50 characters of the text, always followed by "...".
std::string delete_preview(const std::string& text);
// "DD/MM/YYYY" from the stored keys as they are.
std::string date_display(const std::string& year_str, const std::string& month_str, const std::string& day_str);
// "Meow's", "Boss'"; the translated "My" for an empty name.
std::string make_possessive(const std::string& name, const config::TranslateFn& _);

// A mood's name in the mood table, or "Unknown Mood".
std::string mood_name(const std::string& mood_key, const config::OrderedMap<std::string>& moods,
                      const config::TranslateFn& _);

// A note as the user is told it now is: its preview and, in brackets, its mood's name.
std::string note_as_heard(const notes::DiaryNote& note, const config::TranslateFn& _);

// The note's text and mood as the diary reads them ("" and "ordinary" when missing).
std::string note_text(const notes::DiaryNote& note);
std::string note_mood(const notes::DiaryNote& note);

}  // namespace orvane::ui::diary
