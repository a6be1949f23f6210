// The editors of the two conditions that follow the clock over a day: the recurring interval
// and the days of the week.
#include <optional>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dateevt.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

#include "common/text_format.h"
#include "routines/registries.h"
#include "routines/routines_internal.h"
#include "ui/core/accessibility.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/wx_text.h"
#include "ui/routines/system_editor_controls.h"
#include "ui/routines/system_and_schedule_editors.h"

namespace orvane::ui::routine_editors {
namespace {

// Builds two modal editors for clock-based conditions, each returning the finished record, or
// nothing when the frame's run reports no acceptance. Both create their controls first, then fill
// them from the stored values, tell the user of values that could not be read, and only then run
// the dialog. The interval editor reads its controls once at the end. The weekday editor shows one
// day at a time, so it keeps a record per day in `day_settings` and copies the controls into it at
// every change, before another day can be shown. Both share the start and end pickers built by
// add_time_range.
struct TimeRange {
    wxStaticText* lbl_start;
    wxTimePickerCtrl* time_start;
    wxStaticText* lbl_end;
    wxTimePickerCtrl* time_end;
};

// The "Start Time:" and "End Time:" rows, each picker's parts named after its caption. The
// captions label no control: tied to a picker, a caption names the box around its parts, which
// a screen reader says before the part that has the focus says the same.
TimeRange add_time_range(EditorFrame& frame, wxWindow* parent, wxSizer* sizer) {
    // The pickers and captions belong to their parent window; the struct only carries plain
    // pointers, so it can be copied freely and must not be used after the dialog is gone.
    TimeRange range{};
    auto* grid = new wxFlexGridSizer(2, 2, 5, 5);
    grid->AddGrowableCol(1);
    range.lbl_start = new_note(frame, parent, "Start Time:");
    range.time_start = new_time_picker(parent);
    range.lbl_end = new_note(frame, parent, "End Time:");
    range.time_end = new_time_picker(parent);
    // Name and grid position are set pair by pair, so each caption lands in the left column beside
    // its own picker; the two-column grid fills row by row in the order of the Add calls.
    for (auto [label, picker] : {std::pair{range.lbl_start, range.time_start}, std::pair{range.lbl_end, range.time_end}}) {
        name_control(picker, label->GetLabelText());
        grid->Add(label, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        grid->Add(picker, 1, wxEXPAND);
    }
    sizer->Add(grid, 0, wxEXPAND | wxALL, 5);
    return range;
}

}  // namespace

// Edits "every N minutes or hours", with an optional time range. With no stored values it opens at
// 1 hour, range on, 09:00 to 17:00. The handler captures locals by reference, which holds because
// the dialog runs inside this function.
std::optional<Params> edit_run_every(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Recurring Condition", wxSize(450, 350));
    StoredValues stored(params);
    wxPanel* panel = frame.panel();
    // The first text of a pair is the key that is stored, the second the label shown. Row numbers
    // of the choice are positions in this table, so reordering it also changes what the fallback
    // position below refers to.
    const ShownTable units = {{"minutes", "Minutes"}, {"hours", "Hours"}};

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* caption = new_caption(frame, panel, "Run every:");
    auto* spin_interval = new wxSpinCtrl(panel, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 999, 1);
    auto* choice_unit = new_choice(frame, panel, units);
    name_control(spin_interval, caption->GetLabelText());
    name_control(choice_unit, caption->GetLabelText());
    row->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    row->Add(spin_interval, 1, wxRIGHT, 5);
    row->Add(choice_unit, 1);
    frame.sizer()->Add(row, 0, wxEXPAND | wxALL, 10);

    wxStaticBoxSizer* group = frame.add_group("Within Time Range");
    wxWindow* box = group->GetStaticBox();
    auto* chk_use_range = new wxCheckBox(box, wxID_ANY, W(frame._("Only run between specific times")));
    group->Add(chk_use_range, 0, wxALL, 5);
    const TimeRange range = add_time_range(frame, box, group);

    spin_interval->SetValue(stored.whole("interval_value", 1));
    // The 1 is the row of "hours" in `units`, matching the default key; the two have to change
    // together.
    choice_unit->SetSelection(position_of(units, stored.key("interval_unit", "hours"), 1));
    chk_use_range->SetValue(stored.flag("use_time_range", true));
    set_picker_time(range.time_start, stored.text("start_time", "09:00"));
    set_picker_time(range.time_end, stored.text("end_time", "17:00"));

    // Switching the range off only disables the pickers. Their times stay as they are and are
    // still stored, so a later edit that switches the range on again finds them.
    auto on_toggle_range = [&] {
        enable_controls({range.lbl_start, range.time_start, range.lbl_end, range.time_end}, chk_use_range->GetValue());
    };
    chk_use_range->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { on_toggle_range(); });
    // Setting a check box from code raises no event, so the first state of the pickers has to be
    // set by hand.
    on_toggle_range();

    stored.tell_if_unreadable(frame);

    if (!frame.run(EditorFrame::Layout::fitted)) return std::nullopt;
    Params result = Params::object();
    // The result is written whole from the controls. For example, 30 with the first unit chosen
    // gives interval_value 30 and interval_unit "minutes", the key and not the label.
    result["interval_value"] = spin_interval->GetValue();
    result["interval_unit"] = selected_key(units, choice_unit->GetSelection());
    result["use_time_range"] = chk_use_range->GetValue();
    result["start_time"] = picker_time(range.time_start);
    result["end_time"] = picker_time(range.time_end);
    // A start after the end is a range over midnight, which the engine reads as such.
    return result;
}

// Edits which weekdays count and, for each, an optional time range of its own. List row i,
// WEEKDAYS_EN[i] and the translated name i must mean the same day: rows are shown translated,
// while records are stored under the English name, so a routine survives a change of language.
std::optional<Params> edit_day_of_week(wxWindow* parent, const std::string&, const Params* params) {
    using routines::WEEKDAYS_EN;
    EditorFrame frame(parent, "Edit Day of Week Condition", wxSize(550, 400));
    StoredValues stored(params);
    wxPanel* panel = frame.panel();

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* days_caption = new_caption(frame, panel, "Select Days:");
    wxArrayString day_names;
    for (const std::string& name : routines::get_translated_weekdays()) day_names.Add(W(name));
    auto* clb_days = new wxCheckListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, day_names);
    name_control(clb_days, days_caption->GetLabelText());
    left->Add(days_caption, 0, wxALL, 5);
    left->Add(clb_days, 1, wxEXPAND | wxALL, 5);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new_note(frame, panel, "Settings for Selected Day:"), 0, wxALL, 5);
    auto* chk_use_custom_time = new wxCheckBox(panel, wxID_ANY, W(frame._("Use custom time range for this day")));
    right->Add(chk_use_custom_time, 0, wxALL, 5);
    auto* group = new wxStaticBoxSizer(new_group_box(panel, W(frame._("Time Range"))), wxVERTICAL);
    const TimeRange range = add_time_range(frame, group->GetStaticBox(), group);
    right->Add(group, 0, wxEXPAND | wxALL, 5);

    columns->Add(left, 1, wxEXPAND);
    columns->Add(right, 1, wxEXPAND | wxLEFT, 10);
    frame.sizer()->Add(columns, 1, wxEXPAND | wxALL, 10);

    // Each day's record, by English name; the controls on the right always show the selected one.
    Params day_settings = Params::object();
    const Params default_settings = {{"enabled", false}, {"use_custom_time", false}, {"start", "08:00"}, {"end", "17:00"}};
    const Params* stored_days = stored.value("days");
    // A "days" value of the wrong shape is reported and then treated as absent, so all days start
    // from the defaults.
    if (stored_days && !stored_days->is_object()) {
        stored.mark_unreadable("days");
        stored_days = nullptr;
    }
    for (size_t i = 0; i < WEEKDAYS_EN.size(); ++i) {
        const std::string& name = WEEKDAYS_EN[i];
        // A day that is merely missing takes the defaults without being reported. The contains
        // test must come first, because looking up a key in a const object requires the key to
        // exist.
        const Params* record = stored_days && stored_days->contains(name) ? &(*stored_days)[name] : &default_settings;
        if (!record->is_object()) {
            stored.mark_unreadable("days");
            record = &default_settings;
        }
        // The record is copied as stored, so a day the user never selects goes back into the
        // result unchanged apart from its tick.
        day_settings[name] = *record;
        if (counts_as_true(*record, "enabled", false)) clb_days->Check(static_cast<unsigned>(i));
    }
    // A day's time as stored; one that is not text cannot be shown.
    auto day_time = [&](const Params& record, const char* key, const char* fallback) {
        const Params& value = routines::detail::member(record, key);
        // A missing key quietly gives the fallback, while a stored null passes this line and, like
        // a number, is marked unreadable below.
        if (value.is_null() && !routines::detail::has(record, key)) return std::string(fallback);
        if (value.is_string()) return value.get<std::string>();
        stored.mark_unreadable("days");
        return std::string(fallback);
    };

    // Rebuilds a day's record from the controls. Tick and index belong to the given day, but the
    // times come from whatever the right side shows, so call it only for the selected day; with
    // another index it would give that day the selected day's times.
    auto save_day_settings = [&](int day_index) {
        Params record = Params::object();
        record["enabled"] = clb_days->IsChecked(static_cast<unsigned>(day_index));
        record["use_custom_time"] = chk_use_custom_time->GetValue();
        record["start"] = picker_time(range.time_start);
        record["end"] = picker_time(range.time_end);
        day_settings[WEEKDAYS_EN[static_cast<size_t>(day_index)]] = std::move(record);
    };
    // A window over midnight ends on the next day's morning: its end says which day.
    const std::vector<std::string> shown_days = routines::get_translated_weekdays();
    auto tell_end_day = [&] {
        int start_hour = 0, start_minute = 0, end_hour = 0, end_minute = 0, second = 0;
        range.time_start->GetTime(&start_hour, &start_minute, &second);
        range.time_end->GetTime(&end_hour, &end_minute, &second);
        const int selected = clb_days->GetSelection();
        std::string caption = frame._("End Time:");
        // Times are compared in minutes since midnight: 22:30 is 1350 and 06:15 is 375, so that
        // window ends the next day, while equal times do not. The remainder wraps the last day to
        // the first: with seven days, row 6 gives (6 + 1) % 7 = 0.
        if (selected != wxNOT_FOUND && start_hour * 60 + start_minute > end_hour * 60 + end_minute)
            caption = text::format_braces(frame._("End Time, next day ({day}):"),
                                          {{"day", shown_days[static_cast<size_t>(selected + 1) % shown_days.size()]}});
        // Most time changes leave the caption as it was; returning here avoids renaming the picker
        // and laying out the panel each time.
        if (range.lbl_end->GetLabelText() == W(caption)) return;
        range.lbl_end->SetLabelText(W(caption));
        // The picker's name was copied from the caption when it was built, so it has to be set
        // again for a screen reader to say the new one.
        name_control(range.time_end, W(caption));
        panel->Layout();
    };
    auto toggle_time_controls = [&] {
        enable_controls({range.time_start, range.lbl_start, range.time_end, range.lbl_end}, chk_use_custom_time->GetValue());
        // Saves as well as enables, so a change of the custom-time box reaches the day's record at
        // once.
        if (int selected = clb_days->GetSelection(); selected != wxNOT_FOUND) save_day_settings(selected);
        tell_end_day();
    };
    auto load_day_settings = [&](int day_index) {
        const Params& record = day_settings[WEEKDAYS_EN[static_cast<size_t>(day_index)]];
        chk_use_custom_time->SetValue(counts_as_true(record, "use_custom_time", false));
        set_picker_time(range.time_start, day_time(record, "start", "08:00"));
        set_picker_time(range.time_end, day_time(record, "end", "17:00"));
        // Must stay last: it saves the controls into this day's record, and run any earlier it
        // would overwrite the day with the times of the one shown before. It also refreshes the
        // end caption for the new day.
        toggle_time_controls();
    };
    auto save_selected = [&] {
        if (int selected = clb_days->GetSelection(); selected != wxNOT_FOUND) save_day_settings(selected);
    };

    // By the time this event arrives the selection has already moved, so the day just left can no
    // longer be saved from here; that is why the other handlers save at each change.
    clb_days->Bind(wxEVT_LISTBOX, [&](wxCommandEvent& event) {
        if (event.GetInt() >= 0 && event.GetInt() < static_cast<int>(WEEKDAYS_EN.size())) load_day_settings(event.GetInt());
    });
    clb_days->Bind(wxEVT_CHECKLISTBOX, [&](wxCommandEvent& event) {
        const int index = event.GetInt();
        if (index < 0 || index >= static_cast<int>(WEEKDAYS_EN.size())) return;
        // A box can be ticked on a row that is not selected. The controls on the right then belong
        // to another day, so only "enabled" is changed and the times of the ticked day are kept.
        if (index == clb_days->GetSelection())
            save_day_settings(index);
        else
            day_settings[WEEKDAYS_EN[static_cast<size_t>(index)]]["enabled"] = clb_days->IsChecked(static_cast<unsigned>(index));
    });
    chk_use_custom_time->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { toggle_time_controls(); });
    // Saved at once, since the next selection replaces what the picker shows. The caption follows
    // because moving the start can turn the window into one over midnight or back.
    range.time_start->Bind(wxEVT_TIME_CHANGED, [&](wxDateEvent&) {
        save_selected();
        tell_end_day();
    });
    range.time_end->Bind(wxEVT_TIME_CHANGED, [&](wxDateEvent&) {
        save_selected();
        tell_end_day();
    });

    // The row is selected before its settings are loaded, because loading asks the list for the
    // selection when it saves and words the end caption.
    select_row(clb_days, 0);
    load_day_settings(0);
    clb_days->SetFocus();

    // Comes after the first day is loaded, since its times are read only then and may be what is
    // marked unreadable.
    stored.tell_if_unreadable(frame);

    if (!frame.run(EditorFrame::Layout::fixed)) return std::nullopt;
    // Takes the controls once more, so the selected day is stored as shown when the dialog closed.
    save_selected();
    // A start after the end is the chosen day's night into the next morning, as the engine reads it.
    Params result = Params::object();
    result["days"] = std::move(day_settings);
    return result;
}

}  // namespace orvane::ui::routine_editors
