#pragma once
// The edit dialog of each routine condition and action. The routine editor creates and
// changes items only through get_item_editor_dialog; every editor builds its dialog in the
// shared frame below, so that all of them look, check and answer alike.
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <wx/gdicmn.h>

#include "config/config.h"
#include "routines/routine_types.h"

class wxBoxSizer;
class wxDialog;
class wxPanel;
class wxStaticBoxSizer;
class wxWindow;

namespace orvane::ui::routine_editors {

using routines::Params;
using routines::RoutineItem;

// Opens the modal editor of `item_type`, pre-filled from `item_data` when one is given (an
// empty record counts as none). Returns the new item when the user confirmed and the input
// passed the editor's checks; nothing otherwise, and nothing for a type without an editor.
// lock_screen has no dialog: it always comes back with empty params.
std::optional<RoutineItem> get_item_editor_dialog(wxWindow* parent, const std::string& item_type,
                                                  const RoutineItem* item_data = nullptr);

// Whether `item_type` has an editor (lock_screen counts as one).
bool has_item_editor(const std::string& item_type);

// One editor: `params` is null for a new item, else the stored params (an empty object when the
// item had none). Returns the new params on OK with valid input.
using EditorFn = std::optional<Params> (*)(wxWindow* parent, const std::string& item_type, const Params* params);

struct ItemEditor {
    const char* type;
    EditorFn edit;
};

// The two groups of editors, each kept in its own file.
std::span<const ItemEditor> messaging_and_input_editors();
std::span<const ItemEditor> system_and_schedule_editors();

// The dialog every editor is built in: a panel with a vertical sizer, the OK/Cancel row last.
class EditorFrame {
public:
    enum class Layout { fixed, fitted };

    // `title` is the English source text; it is translated here.
    EditorFrame(wxWindow* parent, const std::string& title, wxSize size, bool resizable = false);
    ~EditorFrame();
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    const config::TranslateFn _;
    wxWindow* const parent;
    wxDialog* dialog() const { return dialog_; }
    wxPanel* panel() const { return panel_; }
    wxBoxSizer* sizer() const { return sizer_; }

    // A captioned frame ("1. Trigger"), added at full width with a 10-pixel border.
    wxStaticBoxSizer* add_group(const std::string& caption);

    // Adds the button row, lays the dialog out and runs its modal loop; true on OK.
    bool run(Layout layout);
    // The same, with OK reading the controls through `collect`: its result ends the dialog, and
    // nothing (after a refusal told) keeps it open with everything the user entered.
    std::optional<Params> run(Layout layout, const std::function<std::optional<Params>()>& collect);

    // The "Input Error" box, over the edit dialog while it shows, else over its parent.
    void refuse(const std::string& message) const;

private:
    wxDialog* dialog_;
    wxPanel* panel_;
    wxBoxSizer* sizer_;
};

// The editor's "Error" box shown instead of a dialog when it lacks what it needs to open.
void show_editor_error(wxWindow* parent, const std::string& message);

}  // namespace orvane::ui::routine_editors
