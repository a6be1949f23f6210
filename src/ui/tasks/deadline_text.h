#pragma once
// The task editor's deadline as text: what a typed deadline reads as, and the arrow keys'
// steps on the part of the date under the caret. No toolkit here: the editor moves these
// texts in and out of its field.
#include <optional>
#include <string>
#include <string_view>

#include "common/date.h"

namespace orvane::ui {

// The date a typed deadline stands for: first the user's own date format when it is all
// numbers (`user_pattern`, e.g. "%d/%m/%Y", so 05/06/2027 is 5 June for a user who writes days
// first), then every form the go-to-date dialog reads (ISO, month names, parts missing taken
// from `today`); nothing for a text neither reads.
std::optional<dates::Date> read_deadline(std::string_view text, const std::string& user_pattern,
                                         const dates::Date& today);

// What the field shows of a date: "YYYY-MM-DD".
std::string deadline_text(const dates::Date& date);

// The date one step up (+1) or down (-1) in the part of its shown text ("YYYY-MM-DD") under
// the caret at `caret`: the year up to the first "-", then the month, then the day; a month or year step
// keeps the day where the month has it, else takes its last day. Nothing past the supported
// years.
std::optional<dates::Date> step_deadline(const dates::Date& date, size_t caret, int step);

}  // namespace orvane::ui
