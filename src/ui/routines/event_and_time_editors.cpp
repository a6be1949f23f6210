// The conditions on calendar events, the time of day and the clipboard.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/date.h"
#include "common/gui_call.h"
#include "common/guard.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "data/holidays.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/routines/editor_controls.h"
#include "ui/routines/messaging_and_input_editors.h"

namespace orvane::ui::routine_editors {
namespace {

// Guards g_source. Readers copy the source under the lock and call its functions only after
// releasing it, so a slow fetch cannot hold up set_event_type_source.
std::mutex g_source_mutex;
EventTypeSource g_source;

// Returns a copy in which an unset function is replaced by the holidays one. The two are filled in
// separately, so a source may set just one of them.
EventTypeSource event_type_source() {
    EventTypeSource source;
    {
        std::lock_guard lock(g_source_mutex);
        source = g_source;
    }
    // No value means "not in memory", and the dialog then starts a worker. An empty list is an
    // answer in itself and starts none.
    if (!source.at_hand)
        source.at_hand = [](int year, const std::string& country) -> std::optional<std::vector<std::string>> {
            if (!holidays::cached_holidays_for_year(year, country)) return std::nullopt;
            return holidays::get_distinct_event_types_for_year(year, country);
        };
    if (!source.fetch) source.fetch = holidays::get_distinct_event_types_for_year;
    return source;
}

// Made at the first lookup and shared by all later ones, so the group outlives the dialog that
// started a lookup.
threads::WorkerGroup& lookups() {
    static threads::WorkerGroup group("routines", "event types", std::chrono::milliseconds(1000));
    return group;
}

const guard::Failure kTypesFailure = guard::Failure::lines("Could not fetch event types for dialog: ",
                                                           "Could not fetch event types for dialog: unknown error");

// Rebuilds the list with `any` at position 0, so a selection above 0 is what callers read as a
// real type. With types "B" and "A" and keep "B", the list is any, A, B and position 2 is
// selected. An empty `keep`, or one that is not in the list (case counts), selects position 0.
void fill_types(wxChoice* choice, const wxString& any, std::vector<std::string> types, const wxString& keep) {
    std::sort(types.begin(), types.end());
    choice->Clear();
    choice->Append(any);
    for (const auto& type : types) choice->Append(W(type));
    const int at = keep.empty() ? wxNOT_FOUND : choice->FindString(keep, true);
    choice->SetSelection(at == wxNOT_FOUND ? 0 : at);
}

}  // namespace

// Takes effect the next time the dialog opens; one already open goes on with the copy it took.
void set_event_type_source(EventTypeSource source) {
    std::lock_guard lock(g_source_mutex);
    g_source = std::move(source);
}

// Splits the signed stored offset into a direction (the radio box) and a size (the spin control),
// and joins them again on OK. A stored -3 with "weeks" opens as "Before the event", 3, Week(s).
std::optional<Params> edit_event_occurs(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Event Occurs Condition", wxSize(500, 450));
    const auto& _ = frame._;
    wxPanel* panel = frame.panel();
    // The order matters: the code below selects and tests these entries by position, 0 for today,
    // 1 for before and 2 for after.
    const KeyTable triggers(_, {{"today", "On the day of the event (Today)"},
                                {"before", "Before the event"},
                                {"after", "After the event"}});
    const KeyTable units(_, {{"days", "Day(s)"}, {"weeks", "Week(s)"}, {"months", "Month(s)"}});

    wxStaticBoxSizer* trigger_group = frame.add_group("1. Trigger");
    wxRadioBox* trigger = add_radio_box(frame, trigger_group, "Run routine:", triggers);
    auto* offset_row = new wxBoxSizer(wxHORIZONTAL);
    const wxString offset_caption = W(_("Offset:"));
    offset_row->Add(new wxStaticText(panel, wxID_ANY, offset_caption), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Holds the size of the offset only. Starting at 1 keeps "before" and "after" from producing
    // 0, which stands for the day itself.
    auto* offset = new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                  1, 365, 1);
    set_accessible_name(offset, offset_caption);
    offset_row->Add(offset, 1, wxALL, 5);
    auto* unit = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, units.texts());
    unit->SetSelection(0);
    set_accessible_name(unit, W(_("Unit:")));
    offset_row->Add(unit, 1, wxALL, 5);
    trigger_group->Add(offset_row, 0, wxEXPAND);

    wxStaticBoxSizer* filter_group = frame.add_group("2. Filters (Optional, leave blank to match any)");
    wxTextCtrl* name_filter = add_text_field(frame, filter_group, "Event name contains:");
    const wxString type_caption = W(_("Event type is exactly:"));
    filter_group->Add(new wxStaticText(panel, wxID_ANY, type_caption), 0, wxALL, 5);
    auto* type = new wxChoice(panel, wxID_ANY);
    set_accessible_name(type, type_caption);
    filter_group->Add(type, 0, wxEXPAND | wxALL, 5);

    // The year's types come at once when they are in memory; otherwise from a worker, and a
    // stored filter stays offered until they arrive, so that an early OK keeps it.
    const wxString any = "(" + W(_("Any Type")) + ")";
    // Year and country are read once, so the look in memory and the worker's fetch ask for the
    // same list.
    const int year = static_cast<int>(dates::today().year());
    const std::string country = config::current_country_code.get();
    const EventTypeSource source = event_type_source();
    // The fallback is a present but empty list, not a missing one: a look-up that fails counts as
    // answered and starts no worker.
    auto at_hand = guard::call("routines", kTypesFailure, std::optional<std::vector<std::string>>(std::vector<std::string>()),
                               [&] { return source.at_hand(year, country); });

    StoredParams stored(params);
    long long stored_offset = 0;
    std::string stored_type;
    if (stored.given()) {
        stored_offset = stored.whole("trigger_offset", 0);
        units.select(unit, stored.key("trigger_unit", "days"));
        name_filter->ChangeValue(W(stored.text("name_filter", "")));
        stored_type = stored.text("type_filter", "");
    }
    std::vector<std::string> first_types = at_hand ? *at_hand : std::vector<std::string>();
    if (!at_hand && !stored_type.empty()) first_types.push_back(stored_type);
    fill_types(type, any, first_types, W(stored_type));
    trigger->SetSelection(stored_offset < 0 ? 1 : stored_offset > 0 ? 2 : 0);
    // Clamped before the sign is dropped, so the negation and the cast to int cannot overflow. A
    // stored -400 shows as 365, and 0 shows as 1, the lowest value the control takes.
    const long long within = std::clamp<long long>(stored_offset, -365, 365);
    offset->SetValue(static_cast<int>(within < 0 ? -within : within == 0 ? 1 : within));

    // The delivery below holds a bare pointer to the choice, which is deleted with the frame; the
    // token ties that delivery to the life of the dialog.
    gui::Liveness alive;
    if (!at_hand) {
        threads::run_then_on_window(
            lookups(), alive.token(),
            [fetch = source.fetch, year, country] {
                // Works on copies of the function, year and country alone, because the worker may
                // still be running after this function has returned.
                return guard::call("routines", kTypesFailure, std::vector<std::string>(), [&] { return fetch(year, country); });
            },
            [type, any](std::vector<std::string> types) {
                // Keeps what is selected when the types arrive, which may no longer be the stored
                // filter if the user has picked something else.
                const wxString keep = type->GetSelection() > 0 ? type->GetStringSelection() : wxString();
                fill_types(type, any, std::move(types), keep);
            });
    }

    // The day itself needs no offset or unit, so both are disabled for it. The keyboard order is
    // renewed after each change of what is enabled.
    auto on_trigger_change = [&] {
        const bool on_the_day = trigger->GetSelection() == 0;
        offset->Enable(!on_the_day);
        unit->Enable(!on_the_day);
        renew_keyboard_order(frame.panel());
    };
    trigger->Bind(wxEVT_RADIOBOX, [&](wxCommandEvent&) { on_trigger_change(); });
    // Setting the selection from code sends no radio box event, so the state for the opening
    // selection is applied by hand.
    on_trigger_change();
    stored.tell_if_unreadable(frame);

    const bool confirmed = frame.run(EditorFrame::Layout::fixed);
    // Must come before the frame goes, so that a late result finds the token ended and not a
    // deleted choice.
    alive.end();
    if (!confirmed) return std::nullopt;
    const std::string which = triggers.key_of(trigger);
    const int spin = offset->GetValue();
    Params out = Params::object();
    // "Before" with 3 gives -3 and "after" with 3 gives 3. Today gives 0 whatever the disabled
    // control shows, and that 0 selects Today again at the next opening.
    out["trigger_offset"] = which == "before" ? -spin : which == "after" ? spin : 0;
    out["trigger_unit"] = units.key_of(unit);
    out["name_filter"] = value_of(name_filter);
    // Position 0 is stored as empty text, so the translated "Any Type" label does not end up in
    // the params.
    out["type_filter"] = type->GetSelection() > 0 ? type->GetStringSelection().utf8_string() : std::string();
    return out;
}

// Edits a comparison and a time kept as "HH:MM" text. The spin controls hold hour and minute
// within range, so OK needs no further check.
std::optional<Params> edit_time(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Time Condition", wxDefaultSize);
    const auto& _ = frame._;
    wxPanel* panel = frame.panel();
    const KeyTable comparisons(_, {{"equal_to", "Is exactly"}, {"before", "Is before"}, {"after", "Is after"}});
    wxChoice* comparison = add_choice(frame, frame.sizer(), "Run when the time:", comparisons);

    auto* grid = new wxFlexGridSizer(2, 2, 5, 5);
    grid->AddGrowableCol(1);
    // The grid fills row by row, so each call must add exactly a caption and then its control to
    // keep the two columns aligned.
    auto spin_row = [&](const char* caption, int max, int initial) {
        const wxString label = W(_(caption));
        grid->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
        auto* spin = new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                    0, max, initial);
        set_accessible_name(spin, label);
        grid->Add(spin, 1, wxEXPAND);
        return spin;
    };
    wxSpinCtrl* hour = spin_row("Hour (0-23):", 23, 12);
    wxSpinCtrl* minute = spin_row("Minute (0-59):", 59, 0);
    frame.sizer()->Add(grid, 0, wxEXPAND | wxALL, 5);

    StoredParams stored(params);
    if (stored.given()) {
        comparisons.select(comparison, stored.key("comparison", "equal_to"));
        // text() marks a value it cannot read by itself; the count from before the call shows
        // whether it did, so that the key is not listed twice.
        const size_t unreadable_before = stored.unreadable().size();
        const std::string value = stored.text("value", "12:00");
        const auto colon = value.find(':');
        long long h = -1, m = -1;
        // Accepts exactly one colon with a number in range on either side. "18:45" sets 18 and 45;
        // "12:30:15" fails on its second colon and "24:00" on its hour. After a failure the
        // controls stay at 12 and 0 and the key is reported.
        if (colon != std::string::npos && value.find(':', colon + 1) == std::string::npos &&
            text::parse_int(value.substr(0, colon), h) && text::parse_int(value.substr(colon + 1), m) && h >= 0 &&
            h <= 23 && m >= 0 && m <= 59) {
            hour->SetValue(static_cast<int>(h));
            minute->SetValue(static_cast<int>(m));
        } else if (stored.unreadable().size() == unreadable_before) {
            stored.mark_unreadable("value");
        }
    }
    stored.tell_if_unreadable(frame);

    if (!frame.run(EditorFrame::Layout::fitted)) return std::nullopt;
    char value[8];
    // Two digits each, so 7 and 5 become "07:05": five characters and the closing zero, which fit
    // the buffer.
    std::snprintf(value, sizeof value, "%02d:%02d", hour->GetValue(), minute->GetValue());
    Params out = Params::object();
    out["comparison"] = comparisons.key_of(comparison);
    out["value"] = value;
    return out;
}

// Edits a choice between two criteria, of which only "contains" uses the text field.
std::optional<Params> edit_monitor_clipboard(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Monitor Clipboard Condition", wxDefaultSize);
    const auto& _ = frame._;
    const KeyTable criteria(_, {{"is_url", "Is a URL (contains http:// or https://)"},
                                {"contains", "Contains the following text:"}});
    wxRadioBox* choice = add_radio_box(frame, frame.sizer(), "Run when clipboard content:", criteria, "", true);
    auto* value = new wxTextCtrl(frame.panel(), wxID_ANY);
    // The field has no caption of its own, so it is named with the wording of the radio entry it
    // belongs to.
    set_accessible_name(value, W(_("Contains the following text:")));
    frame.sizer()->Add(value, 0, wxEXPAND | wxALL, 5);

    StoredParams stored(params);
    // The text is read only for "contains", so an unreadable value stored beside "is_url" is not
    // reported. Position 1 below is "contains" in the table above.
    if (stored.given() && stored.key("criteria", "is_url") == "contains") {
        choice->SetSelection(1);
        value->ChangeValue(W(stored.text("value", "")));
    }
    auto on_radio_change = [&] {
        value->Enable(criteria.key_of(choice) != "is_url");
        renew_keyboard_order(frame.panel());
    };
    choice->Bind(wxEVT_RADIOBOX, [&](wxCommandEvent&) { on_radio_change(); });
    on_radio_change();
    stored.tell_if_unreadable(frame);

    if (!frame.run(EditorFrame::Layout::fitted)) return std::nullopt;
    Params out = Params::object();
    out["criteria"] = criteria.key_of(choice);
    // The disabled field may still hold text typed before the user switched to the URL entry; it
    // is dropped here. The criteria must already be in `out`, as this line reads them back.
    out["value"] = out["criteria"] == "contains" ? value_of(value) : std::string();
    return out;
}

}  // namespace orvane::ui::routine_editors
