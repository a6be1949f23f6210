#pragma once
// What the item editors share: reading stored params without trusting a hand-edited file,
// captioned fields named for a screen reader, and choices whose entries stand for stored keys.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "ui/routines/item_editor.h"

class wxChoice;
class wxItemContainerImmutable;
class wxRadioBox;
class wxSizer;
class wxStaticText;
class wxTextCtrl;

namespace orvane::ui::routine_editors {

// The params an editor was opened with. A key that is missing gives the fallback silently; a
// key whose value cannot be read (a routine file changed by hand) gives the fallback too and
// is remembered, so that the dialog can say so instead of failing to open.
class StoredParams {
public:
    // `params` is null for a new item.
    explicit StoredParams(const Params* params) : params_(params) {}

    bool given() const { return params_ != nullptr; }

    // Text; a number is shown in its text form.
    std::string text(const char* key, const std::string& fallback);
    // The stored key of a choice: text only.
    std::string key(const char* key, const std::string& fallback);
    long long whole(const char* key, long long fallback);
    bool flag(const char* key, bool fallback);
    // A list of texts.
    std::vector<std::string> texts(const char* key);

    // For a value the editor itself finds unusable (a time it cannot read).
    void mark_unreadable(const char* key) { unreadable_.emplace_back(key); }
    const std::vector<std::string>& unreadable() const { return unreadable_; }

    // When some value could not be read: a line at the top of the dialog, spoken as it opens.
    void tell_if_unreadable(EditorFrame& frame) const;

private:
    const Params* find(const char* key) const;
    const Params* params_;
    std::vector<std::string> unreadable_;
};

// Stored keys paired with the English texts shown for them, in the order shown.
class KeyTable {
public:
    KeyTable(const config::TranslateFn& _, std::initializer_list<std::pair<const char*, const char*>> entries);

    wxArrayString texts() const;
    // Position of `key`, or -1.
    int index_of(const std::string& key) const;
    // The key of the control's selected entry (the first key when nothing is selected).
    std::string key_of(const wxItemContainerImmutable* control) const;
    // Selects the entry of `key`; a key outside the table selects the entry at `fallback`.
    void select(wxItemContainerImmutable* control, const std::string& key, int fallback = 0) const;

private:
    std::vector<std::pair<std::string, wxString>> entries_;
};

// A text that labels no control: wxGTK makes each text the label of the next control in the
// Tab order, which a screen reader then reads instead of that control's own name. `text` is
// translated here.
wxStaticText* new_note(EditorFrame& frame, wxWindow* parent, const std::string& text);

// A caption above a one-line (or multi-line) text field, both added to `into`; the field is
// named by its caption. `name` is the field's window name; `made_caption` receives the caption.
wxTextCtrl* add_text_field(EditorFrame& frame, wxSizer* into, const std::string& caption, const char* name = "",
                           bool multi_line = false, int proportion = 0, wxStaticText** made_caption = nullptr);

// A caption above a choice of the table's entries, the first selected; named by the caption.
wxChoice* add_choice(EditorFrame& frame, wxSizer* into, const std::string& caption, const KeyTable& table);

// A radio box of the table's entries in one row (or one column), the first selected. Without
// a caption the box has no frame and each button speaks for itself.
wxRadioBox* add_radio_box(EditorFrame& frame, wxSizer* into, const std::string& caption, const KeyTable& table,
                          const char* name = "", bool one_column = false);

// Lays the panel out again and fits the dialog to it once the current event is handled.
void refit(EditorFrame& frame);

// Text fields read as the user typed them, and trimmed of white space at both ends.
std::string value_of(const wxTextCtrl* field);
std::string trimmed(const wxTextCtrl* field);
// Lower case by Unicode's rules, whatever the process locale ("É" gives "é").
std::string lower_case(const std::string& text);

// Routine variable names: ASCII letters, digits and underscores, at least one.
bool is_variable_name(const std::string& name);

// The field's trimmed text when it is a variable name; otherwise the refusal is shown.
std::optional<std::string> checked_variable_name(
    const EditorFrame& frame, const wxTextCtrl* field,
    const char* refusal = "Variable Name is required and can only contain letters, numbers, and underscores.");

}  // namespace orvane::ui::routine_editors
