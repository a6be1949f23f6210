#pragma once
// The questions a dialog's save asks when its record changed or went elsewhere, and the guard
// that keeps a list as the user heard it while a question or an act is open.
#include <optional>

#include <wx/string.h>

class wxWindow;

namespace orvane::ui {

// Shows `question` in the "Changed Elsewhere" box: true to keep the saved version of those
// fields (the default: it may hold what the user has not seen), false to keep the user's
// changes, nothing (Cancel) to go back to the dialog.
std::optional<bool> ask_keep_saved(wxWindow* parent, const wxString& question);

// Shows `question` in the "Removed Elsewhere" box, asked only when no file holds the record:
// true (Yes) to store it anew, false (No, the default) to go back to the dialog with nothing
// lost. A key pressed in passing never stores a record again that a sync may be bringing back.
bool ask_save_again(wxWindow* parent, const wxString& question);

// While one lives, `flag` is set: a list's look at its files leaves the rows as the user heard
// them, and no second act starts. Nested guards keep it set until the outer one ends.
class Acting {
public:
    explicit Acting(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Acting() { flag_ = was_; }
    Acting(const Acting&) = delete;
    Acting& operator=(const Acting&) = delete;

private:
    bool& flag_;
    bool was_;
};

}  // namespace orvane::ui
