// keys.cfg: the Hotkeys page has read it, the file changes outside, then the page's edits are
// saved. The user's keys never give way to the defaults unseen, and no key ends on two actions.
#include <filesystem>

#include "acts_table.h"
#include "keyboard/keypress.h"
#include "test_env.h"

namespace orvane::testing::acts {
namespace {

namespace fs = std::filesystem;
using keypress::HotkeyBinding;
using keypress::HotkeyMap;
using keypress::SavedChanges;

fs::path keys() { return keypress::get_hotkey_config_filepath(); }

HotkeyBinding local_key(const HotkeyMap& table, const std::string& action, const std::string& key) {
    HotkeyBinding b = table.find(action)->front();
    b.key = key;
    return b;
}

// The user's own keys in the file, then the page as it opens on them.
struct Page {
    HotkeyMap as_read, edited;
    keypress::HotkeysRead read;
    Page() {
        HotkeyMap own = keypress::DEFAULT_HOTKEYS();
        own.find("speak_current_time")->front() = local_key(own, "speak_current_time", "K");
        EXPECT_TRUE(keypress::save_hotkeys(own));
        as_read = *keypress::load_hotkeys(true);
        read = keypress::last_hotkeys_read();
        edited = as_read;
    }
    void set(const std::string& action, const std::string& key) {
        edited.find(action)->front() = local_key(edited, action, key);
    }
    SavedChanges save() const { return keypress::save_hotkey_changes(as_read, edited, read); }
};

std::string key_of(const HotkeyMap& table, const std::string& action) { return table.find(action)->front().key_or_empty(); }

// What a fresh load finds in the file.
HotkeyMap stored() { return *keypress::load_hotkeys(true); }

// Another copy of the program saves a key of its own.
void set_outside(const std::string& action, const std::string& key) {
    HotkeyMap table = stored();
    table.find(action)->front() = local_key(table, action, key);
    write_text(keys(), keypress::render_hotkeys(table));
}

static ActRows added{{
    {"keys.cfg", "save the page's edits", "deleted",
     [](ActsTest&) {
         Page page;
         fs::remove(keys());
         page.set("refresh_data", "J");
         const SavedChanges saved = page.save();
         ASSERT_EQ(saved.outcome, SavedChanges::saved);
         const HotkeyMap now = stored();
         EXPECT_EQ(key_of(now, "refresh_data"), "J");
         EXPECT_EQ(key_of(now, "speak_current_time"), "K") << "the user's own key, not the default T";
     }},
    {"keys.cfg", "save the page's edits", "changed (another action)",
     [](ActsTest&) {
         Page page;
         set_outside("show_help_dialog", "F2");
         page.set("refresh_data", "J");
         ASSERT_EQ(page.save().outcome, SavedChanges::saved);
         const HotkeyMap now = stored();
         EXPECT_EQ(key_of(now, "show_help_dialog"), "F2");
         EXPECT_EQ(key_of(now, "refresh_data"), "J");
         EXPECT_EQ(key_of(now, "speak_current_time"), "K");
     }},
    {"keys.cfg", "save the page's edits", "the same key set on another action",
     [](ActsTest&) {
         Page page;
         set_outside("show_help_dialog", "J");
         const std::string outside = read_text(keys());
         page.set("refresh_data", "J");
         const SavedChanges saved = page.save();
         ASSERT_EQ(saved.outcome, SavedChanges::taken);
         EXPECT_EQ(saved.taken_by, "show_help_dialog");
         EXPECT_EQ(saved.taken_hotkey, "J");
         EXPECT_EQ(read_text(keys()), outside) << "nothing written";
         // The page goes on from the file as it is now, with its edit; a key changed there saves.
         Page again = page;
         again.as_read = *saved.file_table;
         again.edited = *saved.table;
         again.read = saved.read;
         EXPECT_EQ(key_of(again.edited, "show_help_dialog"), "J");
         again.set("refresh_data", "F9");
         ASSERT_EQ(again.save().outcome, SavedChanges::saved);
         EXPECT_EQ(key_of(stored(), "show_help_dialog"), "J");
         EXPECT_EQ(key_of(stored(), "refresh_data"), "F9");
     }},
    {"keys.cfg", "save the page's edits again after a key was found taken", "unchanged since",
     [](ActsTest&) {
         Page page;
         set_outside("show_help_dialog", "J");
         page.set("refresh_data", "J");
         const SavedChanges saved = page.save();
         ASSERT_EQ(saved.outcome, SavedChanges::taken);
         // Saved again as the page holds it, the key still taken: refused again.
         Page again = page;
         again.as_read = *saved.file_table;
         again.edited = *saved.table;
         again.read = saved.read;
         const SavedChanges twice = again.save();
         EXPECT_EQ(twice.outcome, SavedChanges::taken);
         EXPECT_EQ(twice.taken_by, "show_help_dialog");
         EXPECT_EQ(key_of(stored(), "refresh_data"), "R") << "J not written on two actions";
         // The same once the file is deleted: written again, but never with J twice.
         fs::remove(keys());
         EXPECT_EQ(again.save().outcome, SavedChanges::taken);
         EXPECT_FALSE(fs::exists(keys()));
     }},
    {"keys.cfg", "save the page's edits", "half-written",
     [](ActsTest&) {
         Page page;
         const std::string whole = read_text(keys());
         write_text(keys(), whole.substr(0, whole.size() / 2));
         page.set("refresh_data", "J");
         EXPECT_EQ(page.save().outcome, SavedChanges::unreadable_now);
         EXPECT_EQ(read_text(keys()), whole.substr(0, whole.size() / 2)) << "kept as it is";
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
