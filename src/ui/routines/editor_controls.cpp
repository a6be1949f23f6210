/*
 * Building blocks for the routine editors: reading stored JSON values, pairing stored keys with
 * translated labels, making captioned controls and checking typed text. An editor's values pass
 * from StoredParams through KeyTable or a text field into the controls, and come back through
 * key_of, value_of or trimmed. Readers answer a missing value with the fallback in silence but
 * remember one of the wrong kind, so tell_if_unreadable has to be called after the last read. The
 * controls are children of the frame's panel, whichever sizer they are put into.
 */
#include "ui/routines/editor_controls.h"

#include <cmath>

#include <glib.h>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/text_format.h"
#include "feedback/nvda.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui::routine_editors {
namespace {

// A static text that does not act as the caption of the control after it.
class NoteText : public wxStaticText {
public:
    NoteText(wxWindow* parent, const wxString& text) : wxStaticText(parent, wxID_ANY, text) {}

protected:
    // On GTK, wxWidgets ties a static text that wants a mnemonic to the next control that takes
    // the keyboard. Answering false keeps a note from becoming that control's label.
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};

}  // namespace

wxStaticText* new_note(EditorFrame& frame, wxWindow* parent, const std::string& text) {
    // Each "&" is doubled after translation, so "Save & close" is shown as written instead of
    // losing the sign to a mnemonic.
    return new NoteText(parent, wxControl::EscapeMnemonics(W(frame._(text))));
}

// Null means there are no parameters, they are not an object, or the key is absent. A key that
// holds a JSON null is found, so the readers below count it as unreadable. The pointer leads into
// the stored parameters and is good only while they stay unchanged.
const Params* StoredParams::find(const char* key) const {
    if (!params_ || !params_->is_object()) return nullptr;
    auto it = params_->find(key);
    return it == params_->end() ? nullptr : &*it;
}

// Numbers are accepted as text too: a stored 15 gives "15". Booleans, null, arrays and objects are
// marked and give the fallback.
std::string StoredParams::text(const char* key, const std::string& fallback) {
    const Params* value = find(key);
    if (!value) return fallback;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_integer()) return value->dump();
    if (value->is_number_float()) return text::format_double(value->get<double>());
    mark_unreadable(key);
    return fallback;
}

// Stricter than text: only a string can be a key, so a stored 5 is marked as unreadable here,
// where text would give "5".
std::string StoredParams::key(const char* key, const std::string& fallback) {
    const Params* value = find(key);
    if (!value) return fallback;
    if (value->is_string()) return value->get<std::string>();
    mark_unreadable(key);
    return fallback;
}

long long StoredParams::whole(const char* key, long long fallback) {
    const Params* value = find(key);
    if (!value) return fallback;
    if (value->is_number_integer()) return value->get<long long>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // A fractional type is accepted if its value is whole: 5.0 gives 5, while 5.5 is marked
        // and gives the fallback. Below 1e15 a double holds each whole number exactly and the cast
        // stays within long long.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return static_cast<long long>(d);
    }
    mark_unreadable(key);
    return fallback;
}

// Only a JSON boolean counts; 0, 1 or the string "true" is marked and gives the fallback.
bool StoredParams::flag(const char* key, bool fallback) {
    const Params* value = find(key);
    if (!value) return fallback;
    if (value->is_boolean()) return value->get<bool>();
    mark_unreadable(key);
    return fallback;
}

// All or nothing: one entry that is not a string makes the whole list unreadable, so an editor
// never shows part of it as if it were complete.
std::vector<std::string> StoredParams::texts(const char* key) {
    const Params* value = find(key);
    if (!value) return {};
    std::vector<std::string> out;
    if (value->is_array()) {
        for (const auto& entry : *value) {
            if (!entry.is_string()) {
                out.clear();
                break;
            }
            out.push_back(entry.get<std::string>());
        }
        // The sizes differ exactly when an entry was refused. For ["a", 3] the list was cleared,
        // and 0 is not 2; an empty array gives 0 and 0 and is returned as a valid empty list.
        if (out.size() == value->size()) return out;
    }
    mark_unreadable(key);
    return {};
}

// Speaks as well as shows the notice, since a static text takes no focus and would not be met with
// Tab.
void StoredParams::tell_if_unreadable(EditorFrame& frame) const {
    if (unreadable_.empty()) return;
    const char* notice = "Some saved values of this item could not be read, so their defaults are shown.";
    // Index 0 puts the note above the fields already in the sizer. new_note translates the text
    // itself, so it is given untranslated.
    frame.sizer()->Insert(0, new_note(frame, frame.panel(), notice), 0, wxALL, 5);
    nvda::speak(frame._(notice));
}

// Labels are translated once, here; the keys stay as they are stored. The order of the entries is
// the order of the rows in any control filled from texts, which the lookups below rely on.
KeyTable::KeyTable(const config::TranslateFn& _, std::initializer_list<std::pair<const char*, const char*>> entries) {
    for (const auto& [key, text] : entries) entries_.emplace_back(key, W(_(text)));
}

wxArrayString KeyTable::texts() const {
    wxArrayString out;
    for (const auto& entry : entries_) out.Add(entry.second);
    return out;
}

int KeyTable::index_of(const std::string& key) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == key) return static_cast<int>(i);
    return -1;
}

// Works only for a control filled from this same table. With nothing selected the first key is
// returned, so the table must have at least one entry.
std::string KeyTable::key_of(const wxItemContainerImmutable* control) const {
    const int at = control->GetSelection();
    if (at < 0 || static_cast<size_t>(at) >= entries_.size()) return entries_.front().first;
    return entries_[static_cast<size_t>(at)].first;
}

// `fallback` is a row, not a key, used when the stored key is not in the table. SetSelection sends
// no event, so whatever depends on the choice has to be updated by the caller.
void KeyTable::select(wxItemContainerImmutable* control, const std::string& key, int fallback) const {
    const int at = index_of(key);
    control->SetSelection(at < 0 ? fallback : at);
}

wxTextCtrl* add_text_field(EditorFrame& frame, wxSizer* into, const std::string& caption, const char* name,
                           bool multi_line, int proportion, wxStaticText** made_caption) {
    const wxString label = W(frame._(caption));
    auto* text = new wxStaticText(frame.panel(), wxID_ANY, label);
    // Lets a caller that hides or changes the field later do the same with its caption.
    if (made_caption) *made_caption = text;
    into->Add(text, 0, wxALL, 5);
    auto* field = new wxTextCtrl(frame.panel(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 multi_line ? wxTE_MULTILINE : 0, wxDefaultValidator, name);
    set_accessible_name(field, label);
    into->Add(field, proportion, wxEXPAND | wxALL, 5);
    return field;
}

wxChoice* add_choice(EditorFrame& frame, wxSizer* into, const std::string& caption, const KeyTable& table) {
    const wxString label = W(frame._(caption));
    into->Add(new wxStaticText(frame.panel(), wxID_ANY, label), 0, wxALL, 5);
    auto* choice = new wxChoice(frame.panel(), wxID_ANY, wxDefaultPosition, wxDefaultSize, table.texts());
    // A new wxChoice has nothing selected; starting on row 0 makes the screen agree with the first
    // key that key_of would return.
    choice->SetSelection(0);
    set_accessible_name(choice, label);
    into->Add(choice, 0, wxEXPAND | wxALL, 5);
    return choice;
}

wxRadioBox* add_radio_box(EditorFrame& frame, wxSizer* into, const std::string& caption, const KeyTable& table,
                          const char* name, bool one_column) {
    const wxArrayString texts = table.texts();
    const wxString label = caption.empty() ? wxString() : W(frame._(caption));
    // The number given is that of columns: for three texts, one column stacks them in three rows,
    // and otherwise three columns put them side by side in one row.
    auto* box = new wxRadioBox(frame.panel(), wxID_ANY, label, wxDefaultPosition, wxDefaultSize, texts,
                               one_column ? 1 : static_cast<int>(texts.size()),
                               wxRA_SPECIFY_COLS, wxDefaultValidator, name);
    box->SetSelection(0);
    into->Add(box, 0, wxEXPAND | wxALL, 5);
    return box;
}

void refit(EditorFrame& frame) {
    // Controls shown since the dialog opened join the Tab order only when it is renewed.
    renew_keyboard_order(frame.panel());
    frame.panel()->Layout();
    wxDialog* dialog = frame.dialog();
    // The fitting waits until the current event has been handled. The lambda holds the dialog and
    // not the frame, and a call still pending is dropped when the dialog is destroyed.
    dialog->CallAfter([dialog] { dialog->Fit(); });
}

std::string value_of(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

std::string trimmed(const wxTextCtrl* field) { return text::trim(field->GetValue().utf8_string()); }

std::string lower_case(const std::string& text) {
    // Works on whole UTF-8 characters, so accented and non-Latin capitals are lowered too, which a
    // byte by byte conversion would not do. The new string belongs to this function and is freed
    // after copying.
    gchar* lowered = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = lowered ? lowered : text;
    g_free(lowered);
    return out;
}

// Allows ASCII letters, digits and the underscore, in any position: "2nd_try" passes, "my name"
// fails at the space. Bytes of other UTF-8 characters lie outside these ranges, so accented
// letters are refused whatever the locale.
bool is_variable_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Blanks around the name are forgiven: " count " gives "count". For an empty or unfit name the
// frame is given the refusal, and the caller gets nothing and should stop there.
std::optional<std::string> checked_variable_name(const EditorFrame& frame, const wxTextCtrl* field, const char* refusal) {
    std::string name = trimmed(field);
    if (is_variable_name(name)) return name;
    frame.refuse(refusal);
    return std::nullopt;
}

}  // namespace orvane::ui::routine_editors
