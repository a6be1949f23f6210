// The Sounds page and the theme editor on a real sounds folder: listing and choosing themes,
// creating and deleting them, and editing one whose archive is rebuilt on OK.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/textdlg.h>

#include "feedback/sound_theme_manager.h"
#include "feedback/sounds.h"
#include "file_writes.h"
#include "log_capture.h"
#include "settings_support.h"
#include "sound_files.h"
#include "ui/core/accessibility.h"
#include "ui/settings/sounds_page.h"
#include "ui/settings/theme_editor.h"

namespace fs = std::filesystem;
using namespace orvane;
namespace stm = orvane::sound_theme_manager;
using orvane::testing::ModalResponder;
using orvane::testing::no_event;
using orvane::testing::read_text;
using orvane::testing::write_text;
using Texts = std::vector<std::string>;

namespace {

// Adds a running sound system and a real default theme to the settings fixture. Each theme the
// tests add starts as a byte copy of that default, so it is a readable archive with known
// contents.
class SoundsPage : public orvane::testing::SettingsUiTest {
protected:
    void SetUp() override {
        SettingsUiTest::SetUp();
        // The base class creates the frame last, so a null parent means its set-up ended early and
        // there may be no home folder to work in.
        if (!parent) return;
        sounds::setup();
        ASSERT_TRUE(sounds::initialize_sounds());
        dir = stm::get_sounds_dir();
        // Kept in memory as the source for add_theme and as the reference for checking that an
        // archive was copied exactly or left untouched.
        builtin = read_text(dir / stm::DEFAULT_THEME_FILENAME);
        ASSERT_FALSE(builtin.empty());
    }
    void TearDown() override {
        // Shut down while the home folder still exists, because the base class removes it. The
        // condition mirrors SetUp, which starts the sounds only when there is a parent.
        if (parent) sounds::shutdown();
        SettingsUiTest::TearDown();
    }
    ui::SoundSettingsPanel* new_page() { return new ui::SoundSettingsPanel(parent); }
    // Gives the names as the user sees them, without the extension; selected() gives the file name
    // behind the chosen entry.
    Texts shown(ui::SoundSettingsPanel* page) {
        Texts out;
        for (unsigned i = 0; i < page->choice_theme->GetCount(); ++i) out.push_back(page->choice_theme->GetString(i).utf8_string());
        return out;
    }
    std::string selected(ui::SoundSettingsPanel* page) {
        int at = page->choice_theme->GetSelection();
        // The position in the list is also the index into full_theme_names. If the two ever fell
        // out of step, at() would throw instead of reading past the end.
        return at == wxNOT_FOUND ? "" : page->full_theme_names.at(static_cast<size_t>(at));
    }
    void add_theme(const std::string& file) { write_text(dir / file, builtin); }
    // Reads the archive's index from disk on each call, so it sees a rebuild at once. A missing or
    // unreadable sound comes back as a marker text, which shows up plainly in a failed comparison.
    std::string sound_in(const std::string& theme, const std::string& name) {
        auto index = stm::get_archive_index(dir / theme);
        auto it = index.find(name);
        if (it == index.end()) return "<absent>";
        return stm::read_raw_data(dir / theme, it->second.offset, it->second.size).value_or("<failed>");
    }
    fs::path dir;
    std::string builtin;
};

std::string cell(wxDataViewListCtrl* list, long row, unsigned column) {
    return list->GetTextValue(static_cast<unsigned>(row), column).utf8_string();
}

// The row whose first column reads `label`, selected as the user would (the native list
// reports only the user's own selections).
long select_row(ui::EditSoundThemeDialog& editor, const std::string& label) {
    auto* list = editor.sound_list_ctrl;
    for (int row = 0; row < list->GetItemCount(); ++row)
        if (cell(list, row, 0) == label) {
            list->SelectRow(static_cast<unsigned>(row));
            // Selecting a row from code sends no event, so the buttons are brought up to date by
            // hand.
            editor.UpdateButtonsState();
            return row;
        }
    // Reached when no row has the label; the selection and the buttons are then as they were.
    return -1;
}

// Answers the text-entry dialog with `typed`, or cancels it.
std::function<int(wxDialog*)> type_into(const std::string& typed, int result = wxID_OK) {
    // Captures by value because the function outlives the call and the text is often a temporary.
    // Other kinds of dialog are simply closed with the same result.
    return [=](wxDialog* d) {
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(d)) entry->SetValue(wxString::FromUTF8(typed));
        return result;
    };
}

}  // namespace

TEST_F(SoundsPage, ListsTheThemesDefaultFirstAndSelectsTheActiveOne) {
    add_theme("Rain.orv");
    add_theme("My.Theme.ORV");
    add_theme("a.orv");
    // Lies in the same folder without a theme's extension, so it must not appear in the list.
    write_text(dir / "notes.txt", "x");
    const struct {
        std::string setting, selected;
        // True where the setting names no listed theme: the page then falls back to the default
        // and writes that to config.ini.
        bool saved_as_default;
    } cases[] = {
        {"Rain.orv", "Rain.orv", false},
        {"default.orv", "default.orv", false},
        {"rain.orv", "default.orv", true},  // letter case differs: not listed
        {"gone.orv", "default.orv", true},
    };
    for (const auto& c : cases) {
        config::SOUND_THEME = c.setting;
        // Removed so that the line looked for below can only come from the page just built.
        fs::remove(config::CONFIG_FILE.get());
        auto* page = new_page();
        // The default leads and the rest follow in byte order, so capitals come before "a". Only
        // the last extension is cut, in either letter case: "My.Theme.ORV" shows as "My.Theme".
        EXPECT_EQ(shown(page), (Texts{"default", "My.Theme", "Rain", "a"}));
        EXPECT_EQ(selected(page), c.selected) << c.setting;
        EXPECT_EQ(config::SOUND_THEME.get(), c.selected);
        EXPECT_EQ(ini().find("theme = default.orv") != std::string::npos, c.saved_as_default) << c.setting;
        EXPECT_TRUE(page->btn_edit->IsEnabled());
        // The default theme can be edited but never deleted.
        EXPECT_EQ(page->btn_delete->IsEnabled(), c.selected != "default.orv");
        EXPECT_EQ(ui::get_accessible_name(page->choice_theme), "Active Theme:");
        page->Destroy();
    }
    // Correcting a stale setting happens silently, with neither speech nor sound.
    EXPECT_TRUE(heard->spoken().empty());
    EXPECT_TRUE(heard->played().empty());
}

TEST_F(SoundsPage, ChoosingAThemeMakesItActiveAtOnceAndSaysSo) {
    add_theme("Rain.orv");
    auto* page = new_page();
    orvane::testing::FileWrites writes(config::CONFIG_FILE.get());
    // Choosing the same theme twice must announce it twice. The bound of one write leaves room for
    // a choice that has nothing new to store.
    for (int at : {1, 1, 0}) {
        page->choice_theme->SetSelection(at);
        page->OnThemeSelected(no_event());
        EXPECT_LE(writes.taken(), 1) << "config.ini is written once per choice";
    }
    EXPECT_EQ(config::SOUND_THEME.get(), "default.orv");
    EXPECT_EQ(heard->spoken(), (Texts{"Sound theme set to Rain", "Sound theme set to Rain", "Sound theme set to default"}));
    EXPECT_EQ(heard->played(), (Texts{"confirm.wav", "confirm.wav", "confirm.wav"}));
    EXPECT_FALSE(page->btn_delete->IsEnabled());
    // The loop ended on the default, so another theme is chosen once more to see its name in
    // config.ini and Delete enabled again.
    page->choice_theme->SetSelection(1);
    page->OnThemeSelected(no_event());
    EXPECT_NE(ini().find("theme = Rain.orv"), std::string::npos);
    EXPECT_TRUE(page->btn_delete->IsEnabled());
    page->Destroy();
}

TEST_F(SoundsPage, AThemeThatCannotBeStoredIsSaidSoAndTheOldOneStays) {
    add_theme("Rain.orv");
    auto* page = new_page();
    ASSERT_EQ(selected(page), "default.orv");
    // Blocked only once the page is built, so that the save made by the choice is the one that
    // fails.
    block_config();
    page->choice_theme->SetSelection(1);
    page->OnThemeSelected(no_event());
    EXPECT_EQ(heard->spoken(), Texts{"The settings could not be saved. The previous settings stay in effect."});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    EXPECT_EQ(config::SOUND_THEME.get(), "default.orv");
    // The list must go back as well, or it would show a theme that is not in effect.
    EXPECT_EQ(selected(page), "default.orv");
    page->Destroy();
}

TEST_F(SoundsPage, AThemeWhoseFileWentMeanwhileIsRefusedAndSaid) {
    add_theme("Hail.ORV");
    add_theme("Rain.orv");
    add_theme("Wind.orv");
    // The themes list as default 0, Hail 1, Rain 2 and Wind 3, and the numbers chosen below rely
    // on that order.
    config::SOUND_THEME = "Wind.orv";
    auto* page = new_page();
    ASSERT_EQ(selected(page), "Wind.orv");
    // Both files change after the page has listed them, so its entries are out of date when they
    // are chosen.
    fs::remove(dir / "Rain.orv");
    write_text(dir / "Wind.orv", "no theme");
    // The second case chooses the active theme itself, so even the theme in use is read again and
    // refused when its file is no longer an archive.
    for (const auto& [at, said] : {std::pair{2, "Theme not found."},
                                   std::pair{3, "The soundpack file Wind.orv cannot be read as a sound theme."}}) {
        heard->clear();
        ModalResponder user;
        page->choice_theme->SetSelection(at);
        page->OnThemeSelected(no_event());
        EXPECT_EQ(user.messages, Texts{said});
        EXPECT_EQ(heard->spoken(), Texts{said});
        EXPECT_EQ(heard->played(), Texts{"error.wav"});
        EXPECT_EQ(config::SOUND_THEME.get(), "Wind.orv");
        EXPECT_EQ(selected(page), "Wind.orv");  // back on the active one
    }
    // A theme whose file is there is chosen, whatever the letter case of its extension.
    heard->clear();
    page->choice_theme->SetSelection(1);
    page->OnThemeSelected(no_event());
    EXPECT_EQ(config::SOUND_THEME.get(), "Hail.ORV");
    EXPECT_EQ(heard->spoken(), Texts{"Sound theme set to Hail"});
    page->Destroy();
}

TEST_F(SoundsPage, CreatingAThemeCopiesTheBuiltInOneUnderAPlainName) {
    const struct {
        std::string typed;
        int answer;
        // Shows the naming rule: outer spaces are trimmed, and the extension is added only where
        // there is none in either letter case, so "Storm.orv" does not become "Storm.orv.orv".
        std::string file;  // the archive expected afterwards, "" for none
        Texts spoken, box;
    } cases[] = {
        {"  Rain  ", wxID_OK, "Rain.orv", {"Theme 'Rain' created."}, {}},
        {"Storm.orv", wxID_OK, "Storm.orv", {"Theme 'Storm.orv' created."}, {}},
        {"Hail.ORV", wxID_OK, "Hail.ORV", {"Theme 'Hail.ORV' created."}, {}},
        {"   ", wxID_OK, "", {}, {}},
        {"\xe3\x80\x80", wxID_OK, "", {}, {}},  // one ideographic space: no name either
        {"Snow", wxID_CANCEL, "", {}, {}},
        {"default", wxID_OK, "", {}, {"A theme with that name already exists."}},
        {"../escape", wxID_OK, "", {}, {"Invalid theme name."}},
        {"C:evil", wxID_OK, "", {}, {"Invalid theme name."}},
    };
    // Themes created by earlier rows stay in the folder, and each row builds a new page that lists
    // them too.
    for (const auto& c : cases) {
        heard->clear();
        auto* page = new_page();
        // A copy, taken before the handler can change the page's own list, to show that a refused
        // or cancelled name adds nothing.
        auto before = page->full_theme_names;
        ModalResponder user;
        user.answer = type_into(c.typed, c.answer);
        page->OnCreateTheme(no_event());
        EXPECT_EQ(heard->spoken(), c.spoken) << c.typed;
        EXPECT_TRUE(heard->played().empty());
        EXPECT_EQ(user.messages, c.box) << c.typed;
        EXPECT_EQ(selected(page), "default.orv");  // the new theme is not made active
        if (!c.file.empty()) {
            // The new archive equals the built-in one byte for byte.
            EXPECT_EQ(read_text(dir / c.file), builtin) << c.typed;
            EXPECT_NE(std::find(page->full_theme_names.begin(), page->full_theme_names.end(), c.file),
                      page->full_theme_names.end());
        } else {
            EXPECT_EQ(page->full_theme_names, before) << c.typed;
        }
        page->Destroy();
    }
    // The name "../escape" would have landed one level above the sounds folder, so that is where
    // to look for a stray file.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.orv"));
    EXPECT_EQ(config::SOUND_THEME.get(), "default.orv");
}

TEST_F(SoundsPage, DeletingAThemeAsksFirstAndFallsBackWhenItWasActive) {
    const struct {
        std::string theme, active;
        int answer;
        bool gone_before;  // removed by another program meanwhile
        Texts spoken, played, box;
        std::string active_after;
    } cases[] = {
        {"Rain.orv", "default.orv", wxID_YES, false, {"Theme deleted successfully."}, {"delete.wav"}, {}, "default.orv"},
        {"Rain.orv", "Rain.orv", wxID_YES, false, {"Theme deleted successfully."}, {"delete.wav"}, {}, "default.orv"},
        {"Rain.orv", "Rain.orv", wxID_NO, false, {}, {}, {}, "Rain.orv"},
        {"Rain.orv", "default.orv", wxID_YES, true, {}, {}, {"Theme not found."}, "default.orv"},
    };
    for (const auto& c : cases) {
        heard->clear();
        add_theme(c.theme);
        config::SOUND_THEME = c.active;
        auto* page = new_page();
        // The added theme is the only one besides the default, so it stands at position 1. No
        // selection handler runs, and the active theme stays the one set above.
        page->choice_theme->SetSelection(1);
        // Removed after the page was built, so the page still lists it and the handler finds out
        // only when it tries.
        if (c.gone_before) fs::remove(dir / c.theme);
        ModalResponder user;
        user.answer = [&](wxDialog*) { return c.answer; };
        page->OnDeleteTheme(no_event());
        // The question comes first; whatever follows it in the list of messages is the outcome,
        // compared with the row's box texts.
        EXPECT_EQ(user.titles.front(), "Confirm Deletion");
        EXPECT_EQ(user.messages.front(), "Are you sure you want to permanently delete the theme 'Rain'?");
        EXPECT_EQ(Texts(user.messages.begin() + 1, user.messages.end()), c.box);
        EXPECT_EQ(heard->spoken(), c.spoken);
        EXPECT_EQ(heard->played(), c.played);
        EXPECT_EQ(config::SOUND_THEME.get(), c.active_after);
        // Only a No leaves the file in place. In the last row it is absent already, although the
        // deletion itself is refused.
        EXPECT_EQ(fs::exists(dir / c.theme), c.answer == wxID_NO);
        // Two entries are the default and the theme. They remain after a No and also after "Theme
        // not found.", while a successful deletion leaves one.
        EXPECT_EQ(shown(page).size(), c.spoken.empty() ? 2u : 1u);  // a failure leaves the list as it was
        if (!c.spoken.empty()) { EXPECT_EQ(selected(page), c.active_after); }
        page->Destroy();
        // Clears what a No left behind, so the next row starts with the default alone. Removing a
        // file that is already gone is not an error.
        fs::remove(dir / c.theme);
    }
    // The built-in theme is never deleted, whatever reaches the handler.
    auto* page = new_page();
    ModalResponder user;
    // The answer would be Yes, so only the handler's own check protects the default theme. No
    // title is recorded, which means the question is not even asked.
    user.answer = [](wxDialog*) { return wxID_YES; };
    page->OnDeleteTheme(no_event());
    EXPECT_TRUE(user.titles.empty());
    EXPECT_EQ(read_text(dir / stm::DEFAULT_THEME_FILENAME), builtin);
    page->Destroy();
}

TEST_F(SoundsPage, DeletingTheActiveThemeWhileTheSettingsCannotBeSavedSaysWhatPlaysInstead) {
    add_theme("Rain.orv");
    config::SOUND_THEME = "Rain.orv";
    auto* page = new_page();
    ASSERT_EQ(selected(page), "Rain.orv");
    // A folder now stands where config.ini belongs. The theme file can still be deleted, but the
    // change of setting that follows cannot be stored.
    block_config();
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_YES; };
    page->OnDeleteTheme(no_event());
    EXPECT_FALSE(fs::exists(dir / "Rain.orv"));
    // Two announcements, in this order: the deletion did succeed, and only the save after it
    // failed.
    EXPECT_EQ(heard->spoken(),
              (Texts{"Theme deleted successfully.",
                     "The settings could not be saved. They still name the theme 'Rain', which is no longer in the "
                     "sounds folder; the default theme's sounds play in its place."}));
    EXPECT_EQ(heard->played(), (Texts{"delete.wav", "error.wav"}));
    EXPECT_EQ(selected(page), "default.orv");
    // Compares the bytes the program would play with those in the default archive, so the fallback
    // is checked in the sound system and not just in the list.
    EXPECT_EQ(sounds::get_theme_sound_data("confirm.wav"), sound_in("default.orv", "confirm.wav"));
    page->Destroy();
}

TEST_F(SoundsPage, TheEditorListsEverySlotByItsEnglishLabelWithWhatItPlays) {
    add_theme("rain.orv");
    // The second theme has no file at all. The editor must still open and show each changeable
    // slot as using the default.
    const struct {
        std::string theme;
        std::string changeable_text;
    } cases[] = {{"rain.orv", "Custom Sound"}, {"vanished.orv", "Using Default"}};
    for (const auto& c : cases) {
        ui::EditSoundThemeDialog editor(parent, c.theme);
        EXPECT_EQ(editor.GetTitle().utf8_string(), "Edit Sound Theme: " + c.theme);
        auto* list = editor.sound_list_ctrl;
        ASSERT_EQ(list->GetItemCount(), 24);
        Texts labels;
        for (int i = 0; i < 24; ++i) labels.push_back(cell(list, i, 0));
        // Sorted by the label shown, in byte order; the row numbers checked below depend on it.
        EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
        // An unknown label gives 24, one past the last row.
        auto row = [&](const std::string& label) {
            return static_cast<long>(std::find(labels.begin(), labels.end(), label) - labels.begin());
        };
        EXPECT_EQ(row("Application Startup"), 0);
        EXPECT_EQ(row("Thank you Message"), row("Pen Click (Focus)") + 1);
        EXPECT_EQ(cell(list, row("Thank you Message"), 1), "Unchangeable (uses default)");
        EXPECT_EQ(cell(list, row("Confirmation"), 1), c.changeable_text);
        // Opens on the first row, which cannot be changed: only Preview.
        EXPECT_EQ(list->GetSelectedRow(), 0);
        EXPECT_FALSE(editor.btn_assign->IsEnabled());
        EXPECT_FALSE(editor.btn_reset->IsEnabled());
        EXPECT_TRUE(editor.btn_preview->IsEnabled());
        select_row(editor, "Confirmation");
        EXPECT_TRUE(editor.btn_assign->IsEnabled());
        // As with selecting, clearing the selection from code sends no event, hence the update by
        // hand.
        list->UnselectAll();
        editor.UpdateButtonsState();
        EXPECT_FALSE(editor.btn_assign->IsEnabled() || editor.btn_reset->IsEnabled() || editor.btn_preview->IsEnabled());
        // Without a selected row the actions do nothing.
        ModalResponder user;
        editor.OnAssignSound(no_event());
        editor.OnReset(no_event());
        editor.OnPreview(no_event());
        // All three handlers return early: no change is recorded, no box opens and no sound plays,
        // even though they were called past their disabled buttons.
        EXPECT_TRUE(editor.sound_updates.empty());
        EXPECT_TRUE(user.titles.empty());
        EXPECT_TRUE(heard->played().empty());
    }
}

TEST_F(SoundsPage, TheEditorRebuildsTheThemeFromItsPendingChangesOnOK) {
    add_theme("rain.orv");
    config::SOUND_THEME = "rain.orv";
    const std::string bell = orvane::testing::make_wav(0.05, 1234);
    // Lies outside the sounds folder, as a file picked by the user may.
    const fs::path bell_file = env->home().root() / "picked" / "bell.wav";
    write_text(bell_file, bell);

    ui::EditSoundThemeDialog editor(parent, "rain.orv");
    auto* list = editor.sound_list_ctrl;
    auto select = [&](const std::string& label) { return select_row(editor, label); };
    // The chooser below captures this by reference, so the test can turn the next choice into a
    // cancelled one by resetting it.
    std::optional<std::string> picked = bell_file.string();
    editor.choose_wav_file = [&](wxWindow*) { return picked; };
    long confirm_row = select("Confirmation");
    editor.OnAssignSound(no_event());
    EXPECT_EQ(cell(list, confirm_row, 1), "bell.wav");
    EXPECT_EQ(list->GetSelectedRow(), confirm_row);
    EXPECT_TRUE(editor.btn_assign->IsEnabled());
    select("Error / Failure");
    editor.OnAssignSound(no_event());
    // The reset replaces the assignment made just before it, so one slot holds one pending change
    // and the latest wins.
    editor.OnReset(no_event());
    long error_row = list->GetSelectedRow();
    EXPECT_EQ(cell(list, error_row, 1), "Pending Reset to Default");
    picked.reset();  // a cancelled file dialog changes nothing
    editor.OnAssignSound(no_event());
    // In the pending changes, an empty value means back to the default and a path means a new
    // sound; a slot without an entry is left alone.
    EXPECT_EQ(editor.sound_updates.at("error.wav"), std::nullopt);
    EXPECT_EQ(editor.sound_updates.at("confirm.wav"), bell_file.string());

    // Preview: a pending file plays on the mixer; any other slot as the program plays it now.
    ModalResponder user;
    // The error slot is still selected. Its pending change is a reset and there is no file to
    // play, so the preview goes through the ordinary sound by name.
    editor.OnPreview(no_event());
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    select("Confirmation");
    editor.OnPreview(no_event());
    // The bell's preview is not in the list of played names, so the absence of an error box is
    // what shows that it worked.
    EXPECT_TRUE(user.titles.empty());

    const std::string default_error = sound_in("default.orv", "error.wav");
    // Stores the setting before the writes are watched, so any write counted afterwards comes from
    // the editor's OK.
    ASSERT_TRUE(config::save_config());
    orvane::testing::FileWrites writes(config::CONFIG_FILE.get());
    // Shown without a modal loop, so the test keeps control and can call the OK handler itself.
    editor.Show();
    editor.OnSave(no_event());
    EXPECT_EQ(writes.taken(), 0) << "the setting did not change";
    EXPECT_EQ(editor.GetReturnCode(), wxID_OK);
    EXPECT_EQ(sound_in("rain.orv", "confirm.wav"), bell);
    EXPECT_EQ(sound_in("rain.orv", "error.wav"), default_error);
    // A slot without a pending change keeps its sound through the rebuild. This theme began as a
    // copy of the default, so the two must be equal.
    EXPECT_EQ(sound_in("rain.orv", "move.wav"), sound_in("default.orv", "move.wav"));
    EXPECT_EQ(heard->spoken(), Texts{"Theme updated successfully."});
    // The active theme was rebuilt: the program now plays the new sound.
    EXPECT_EQ(sounds::get_theme_sound_data("confirm.wav"), bell);
    EXPECT_NE(ini().find("theme = rain.orv"), std::string::npos);
}

TEST_F(SoundsPage, ARebuildThatFailsIsReportedAndTheEditorStaysOpen) {
    add_theme("rain.orv");
    const fs::path gone = env->home().root() / "gone.wav";
    write_text(gone, orvane::testing::make_wav(0.05, 500));
    ui::EditSoundThemeDialog editor(parent, "rain.orv");
    editor.choose_wav_file = [&](wxWindow*) { return std::optional<std::string>(gone.string()); };
    select_row(editor, "Deletion");
    editor.OnAssignSound(no_event());
    // Deleted after it was assigned, so the pending change points to nothing when Preview and OK
    // try to read it.
    fs::remove(gone);

    ModalResponder user;
    editor.OnPreview(no_event());
    ASSERT_EQ(user.titles, Texts{"Preview Error"});
    EXPECT_EQ(user.messages.at(0).rfind("Could not preview file:\n", 0), 0u);
    // Longer than its fixed beginning, so some reason follows, whatever its wording.
    EXPECT_GT(user.messages.at(0).size(), std::string("Could not preview file:\n").size());

    orvane::testing::LogCapture log;
    editor.Show();
    // A known starting value: still finding 0 after OK shows that the dialog was not ended with
    // wxID_OK.
    editor.SetReturnCode(0);
    // Pressed twice to show that the first failure leaves the editor usable, and that the second
    // is reported in the same way.
    for (int press = 0; press < 2; ++press) editor.OnSave(no_event());
    const Texts failed(2, "Failed to update the theme. Check logs for details.");
    // The first message belongs to the failed preview, so the comparison starts at the second.
    EXPECT_EQ(Texts(user.messages.begin() + 1, user.messages.end()), failed);
    EXPECT_TRUE(log.contains("ERROR - settings - Failed to update the theme rain.orv: "));
    EXPECT_EQ(editor.GetReturnCode(), 0);
    EXPECT_TRUE(editor.IsShown());
    // The pending change survives the failure, so the user does not have to pick the file again.
    EXPECT_EQ(editor.sound_updates.count("delete.wav"), 1u);
    // The failed rebuild must leave the old archive byte for byte as it was.
    EXPECT_EQ(read_text(dir / "rain.orv"), builtin);
    EXPECT_EQ(heard->spoken(), failed);
}

TEST_F(SoundsPage, TheEditorsOkOnAThemeDeletedOrCutElsewhereRefusesAndSaysSo) {
    const struct {
        const char* what;
        bool cut;  // else deleted
        std::string said;
    } cases[] = {
        {"deleted", false,
         "The theme 'rain' was deleted elsewhere while you edited it. Your changes were not stored."},
        {"cut", true,
         "The theme 'rain' cannot be read whole: another program may be writing it, or it is damaged. It was kept as "
         "it is, and your changes were not stored."},
    };
    for (const auto& c : cases) {
        add_theme("rain.orv");
        // What a copy half-written by another program looks like.
        const std::string half = builtin.substr(0, builtin.size() / 2);
        ui::EditSoundThemeDialog editor(parent, "rain.orv");
        // OK needs some pending change before it has work to do. This file is at hand, and its
        // contents play no part in the messages checked below.
        editor.choose_wav_file = [&](wxWindow*) { return std::optional<std::string>((dir / "default.orv").string()); };
        select_row(editor, "Deletion");
        editor.OnAssignSound(no_event());
        // The theme is damaged or removed only now, after the editor has opened it and a change is
        // pending.
        if (c.cut) write_text(dir / "rain.orv", half);
        else fs::remove(dir / "rain.orv");
        heard->clear();
        ModalResponder user;
        editor.Show();
        editor.SetReturnCode(0);
        editor.OnSave(no_event());
        EXPECT_EQ(user.messages, Texts{c.said}) << c.what;
        EXPECT_EQ(heard->spoken(), Texts{c.said}) << c.what;
        EXPECT_EQ(heard->played(), Texts{"error.wav"}) << c.what;
        EXPECT_EQ(editor.GetReturnCode(), 0) << c.what;
        // A deleted theme must not be created again by OK, and a cut one must stay in place.
        EXPECT_EQ(fs::exists(dir / "rain.orv"), c.cut) << c.what;
        if (c.cut) {
            // Compared inside EXPECT_TRUE, so a failure does not print two binary archives.
            EXPECT_TRUE(read_text(dir / "rain.orv") == half) << c.what;
        }
    }
}

TEST_F(SoundsPage, OkWithNothingPendingClosesWithoutTouchingTheTheme) {
    add_theme("rain.orv");
    // Taken before the editor opens, so a rewrite with identical bytes would also be noticed.
    auto before = fs::last_write_time(dir / "rain.orv");
    ui::EditSoundThemeDialog editor(parent, "rain.orv");
    editor.Show();
    editor.OnSave(no_event());
    // With nothing pending, OK ends with wxID_OK but makes no announcement, since nothing was
    // updated.
    EXPECT_EQ(editor.GetReturnCode(), wxID_OK);
    EXPECT_EQ(fs::last_write_time(dir / "rain.orv"), before);
    EXPECT_TRUE(heard->spoken().empty());
}

TEST_F(SoundsPage, ThePageOpensTheEditorAndTheManagerAndListsAgainAfterwards) {
    add_theme("rain.orv");
    auto* page = new_page();
    ModalResponder user;
    // Adds a file while each dialog is open, then cancels. The page must list again even after a
    // cancel, because the folder may have changed meanwhile.
    user.answer = [&](wxDialog* d) {
        add_theme(d->GetTitle().StartsWith("Edit") ? "after-edit.orv" : "after-manager.orv");
        return wxID_CANCEL;
    };
    // Only moves the selection without making the theme active, so after the lists are rebuilt the
    // page is expected back on the default.
    page->choice_theme->SetSelection(1);
    page->OnEditTheme(no_event());
    page->OnManageCloud(no_event());
    EXPECT_EQ(user.titles, (Texts{"Edit Sound Theme: rain.orv", "Soundpack Manager"}));
    EXPECT_EQ(shown(page), (Texts{"default", "after-edit", "after-manager", "rain"}));
    EXPECT_EQ(selected(page), "default.orv");
    EXPECT_EQ(heard->played().front(), "button.wav");
    page->Destroy();
}
