#pragma once
// Pieces the schedule and system editors build their dialogs from: captions that also name
// their control for a screen reader, choice tables, stored values read as the engine reads
// them (a text of digits is a number, a fraction is cut), and time pickers.
#include <initializer_list>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "ui/routines/editor_controls.h"

class wxChoice;
class wxRadioBox;
class wxSizer;
class wxStaticText;
class wxTimePickerCtrl;

namespace orvane::ui::routine_editors {

// A caption (translated) on `parent`; the control it stands for is named after it.
wxStaticText* new_caption(EditorFrame& frame, wxWindow* parent, const std::string& text);
// Names `control`, or the parts inside it that take the focus (a time picker's field).
void name_control(wxWindow* control, const wxString& name);

// A stored key and the English text shown for it, in the order of the list.
struct Shown {
    std::string key;
    std::string text;
};
using ShownTable = std::vector<Shown>;

// Where `key` stands in the table, or `fallback` when it is not there.
int position_of(const ShownTable& table, const std::string& key, int fallback = 0);
// The translated texts of the table, in order.
wxArrayString shown_texts(EditorFrame& frame, const ShownTable& table);
wxChoice* new_choice(EditorFrame& frame, wxWindow* parent, const ShownTable& table);
// A radio box of the table's texts; `columns` 1 stands them in one column, 0 in one row.
wxRadioBox* new_radio_box(EditorFrame& frame, wxWindow* parent, const std::string& label, const ShownTable& table,
                          int columns = 0);
// The key of the selected entry; selection goes by position, so two entries that read alike
// stay apart.
std::string selected_key(const ShownTable& table, int selection);

// The params an editor was opened with, read as the engine reads them: a whole number may be
// stored as text or as a fraction (cut towards zero), a flag as any value that counts as true.
// A value that cannot be read gives the fallback and is noted, so the dialog opens and says so.
class StoredValues : public StoredParams {
public:
    explicit StoredValues(const Params* params) : StoredParams(params), params_(params) {}

    int whole(const char* key, int fallback);
    bool flag(const char* key, bool fallback) const;
    // The stored key of a choice; anything but text falls back, as a key outside the table does.
    std::string key(const char* key, const std::string& fallback) const;
    // The raw value, or null when the key is missing.
    const Params* value(const char* key) const;

private:
    const Params* params_;
};

// Whether the record's `key` counts as true: false, 0, null, "" and empty lists and maps do not.
bool counts_as_true(const Params& record, const char* key, bool fallback);

// Time pickers that hold hours and minutes; a text that does not read as "HH:MM" leaves the
// current time of day.
wxTimePickerCtrl* new_time_picker(wxWindow* parent);
void set_picker_time(wxTimePickerCtrl* picker, const std::string& text);
std::string picker_time(const wxTimePickerCtrl* picker);

// Enables, or shows, the controls together; on GTK the keyboard order is made again so that
// what comes back can be reached with Tab.
void enable_controls(std::initializer_list<wxWindow*> controls, bool enabled);
void show_controls(std::initializer_list<wxWindow*> controls, bool shown);

}  // namespace orvane::ui::routine_editors
