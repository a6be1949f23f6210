// The shortcut table: defaults, keys.cfg merge and layout, saving, display texts, key names.
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "keyboard_support.h"

namespace fs = std::filesystem;

namespace orvane::keypress::test {
namespace {

using orvane::testing::read_text;
using orvane::testing::write_text;

// Sums the list lengths, which can differ from m.size() because one action may hold no binding or
// several.
size_t binding_count(const HotkeyMap& m) {
    size_t n = 0;
    for (const auto& [a, list] : m) n += list.size();
    return n;
}

// Keeps the map's iteration order, so comparing two results checks the order of the actions as
// well as their names.
std::vector<std::string> action_names(const HotkeyMap& m) {
    std::vector<std::string> names;
    for (const auto& [a, list] : m) names.push_back(a);
    return names;
}

// rfind with start position 0 works as a starts-with test on the file name. Directory order is
// unspecified, so callers index the result only where they expect a single copy.
std::vector<fs::path> damaged_copies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("keys.cfg.damaged-", 0) == 0) out.push_back(e.path());
    return out;
}

using KeyboardTable = KeyboardTest;

TEST_F(KeyboardTable, DefaultTableShape) {
    const HotkeyMap& d = DEFAULT_HOTKEYS();
    // 48 actions but 49 bindings: run_snapshot_narrative accounts for the difference with its two,
    // a local W and a global D.
    EXPECT_EQ(d.size(), 48u);
    EXPECT_EQ(binding_count(d), 49u);
    auto names = action_names(d);
    // First, thirteenth and last name pin the order of the table, which is also the order in which
    // the file is written.
    EXPECT_EQ(names.front(), "navigate_prev_day");
    EXPECT_EQ(names[12], "run_snapshot_narrative");
    EXPECT_EQ(names.back(), "toggle_hide_show_window");
    // Modifiers are held in the order they were entered: CTRL, WIN, SHIFT here, but CTRL, SHIFT,
    // WIN in the next check. Sorting happens only for display, see DisplayText.
    EXPECT_EQ(*d.find("run_snapshot_narrative"),
              (std::vector<HotkeyBinding>{{"Action: Run Daily Snapshot", "W", std::vector<std::string>{}, "local"},
                                          {"Global: Run Daily Snapshot", "D", std::vector<std::string>{"CTRL", "WIN", "SHIFT"}, "global"}}));
    EXPECT_EQ(d.find("toggle_hide_show_window")->at(0),
              (HotkeyBinding{"Global: Show/Hide Main Window", "H", std::vector<std::string>{"CTRL", "SHIFT", "WIN"}, "global"}));
    EXPECT_EQ(d.find("increase_volume")->at(0).description, "Action: Increase MasterVolume");
}

TEST_F(KeyboardTable, FirstStartCreatesTheFileFromTheDefaults) {
    // With the file gone, the forced load takes the not-found branch, which writes a file. A file
    // that exists but cannot be read takes another branch and is left alone.
    fs::remove(keys_path());
    auto table = load_hotkeys(true);
    EXPECT_EQ(*table, DEFAULT_HOTKEYS());
    EXPECT_NE(log_text().find("INFO - keypress - 'keys.cfg' not found. Using default hotkeys and creating the file."),
              std::string::npos);
    std::string file = read_text(keys_path());
    // This equality alone would miss a mistake inside render_hotkeys, since both sides would share
    // it. The literal head and tail below pin the actual text.
    EXPECT_EQ(file, render_hotkeys(DEFAULT_HOTKEYS()));
    // Fixes the two-space indent, the member order description, key, modifiers, scope, and an
    // empty list written as [] on one line.
    const std::string head =
        "{\n"
        "  \"navigate_prev_day\": [\n"
        "    {\n"
        "      \"description\": \"Calendar: Previous Day\",\n"
        "      \"key\": \"LEFT\",\n"
        "      \"modifiers\": [],\n"
        "      \"scope\": \"local\"\n"
        "    }\n"
        "  ],\n"
        "  \"navigate_next_day\": [\n";
    EXPECT_EQ(file.substr(0, head.size()), head);
    // A list with entries puts each on its own line, and the file ends at the closing brace
    // without a line break.
    const std::string tail =
        "  \"toggle_hide_show_window\": [\n"
        "    {\n"
        "      \"description\": \"Global: Show/Hide Main Window\",\n"
        "      \"key\": \"H\",\n"
        "      \"modifiers\": [\n"
        "        \"CTRL\",\n"
        "        \"SHIFT\",\n"
        "        \"WIN\"\n"
        "      ],\n"
        "      \"scope\": \"global\"\n"
        "    }\n"
        "  ]\n"
        "}";
    // Must hold before the subtraction below: the sizes are unsigned, so a shorter file would wrap
    // round to a huge offset and substr would throw.
    ASSERT_GE(file.size(), tail.size());
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
}

TEST_F(KeyboardTable, LayoutOfAWrittenTable) {
    // Three layouts in one table: text that needs escaping, an action with no binding, and a
    // binding with only a key. The bytes of the umlaut are written raw while the quote and
    // backslash gain a backslash, and fields without a value are left out instead of being written
    // as null.
    HotkeyMap m{
        {"navigate_prev_day", {{"Kalender: Vorheriger Tag \xC3\xA4 \"q\" \\", "a", std::vector<std::string>{"ctrl", "WIN"}, "local"}}},
        {"quit_application", {}},
        {"refresh_data", {HotkeyBinding{std::nullopt, "R", std::nullopt, std::nullopt}}},
    };
    // Only the three actions of this table reach the file; a save does not fill in the missing
    // defaults. Case is kept too, so "a" and "ctrl" stay lower case.
    ASSERT_TRUE(save_hotkeys(m));
    EXPECT_EQ(read_text(keys_path()),
              "{\n"
              "  \"navigate_prev_day\": [\n"
              "    {\n"
              "      \"description\": \"Kalender: Vorheriger Tag \xC3\xA4 \\\"q\\\" \\\\\",\n"
              "      \"key\": \"a\",\n"
              "      \"modifiers\": [\n"
              "        \"ctrl\",\n"
              "        \"WIN\"\n"
              "      ],\n"
              "      \"scope\": \"local\"\n"
              "    }\n"
              "  ],\n"
              "  \"quit_application\": [],\n"
              "  \"refresh_data\": [\n"
              "    {\n"
              "      \"key\": \"R\"\n"
              "    }\n"
              "  ]\n"
              "}");
}

// What a file holds and what the table then is.
struct MergeCase {
    const char* name;
    std::string content;
    // An empty function states that the content must leave the defaults as they are.
    std::function<void(HotkeyMap& expected)> change;  // applied to the defaults
};

TEST_F(KeyboardTable, MergeWithTheDefaults) {
    // The modifiers are an empty list, not a missing one. The two are distinct values, as the
    // "missing fields stay missing" case shows with nullopt.
    const HotkeyBinding a_binding{"Mine", "A", std::vector<std::string>{}, "local"};
    // A list in the file replaces the action's whole default list; it is not merged binding by
    // binding. An empty list is a valid choice and unbinds the action, but [5, {"key": 7}] loses
    // both entries as malformed and so falls back to the default. A value that is no list at all
    // also leaves the default.
    const std::vector<MergeCase> cases = {
        {"empty object", "{}", [](HotkeyMap&) {}},
        {"one action replaced",
         R"({"navigate_prev_day": [{"description": "Mine", "key": "A", "modifiers": [], "scope": "local"}]})",
         [&](HotkeyMap& m) { *m.find("navigate_prev_day") = {a_binding}; }},
        {"empty array leaves no binding", R"({"quit_application": []})",
         [](HotkeyMap& m) { m.find("quit_application")->clear(); }},
        {"object instead of array keeps the defaults", R"({"quit_application": {"key": "X"}})", [](HotkeyMap&) {}},
        {"text, number, null keep the defaults", R"({"quit_application": "Q", "refresh_data": 5, "show_help_dialog": null})",
         [](HotkeyMap&) {}},
        {"unknown action ignored", R"({"no_such_action": [{"key": "A"}]})", [](HotkeyMap&) {}},
        {"a repeated member counts with its later value",
         R"({"quit_application": [], "quit_application": [{"description": "Mine", "key": "A", "modifiers": [], "scope": "local"}]})",
         [&](HotkeyMap& m) { *m.find("quit_application") = {a_binding}; }},
        {"missing fields stay missing", R"({"quit_application": [{"key": "q"}]})",
         [](HotkeyMap& m) { *m.find("quit_application") = {HotkeyBinding{std::nullopt, "q", std::nullopt, std::nullopt}}; }},
        {"malformed entries dropped, the rest kept",
         R"({"quit_application": [5, {"key": 7}, {"key": "A", "modifiers": "CTRL"}, {"key": "A", "modifiers": [1]},)"
         R"( {"description": "Mine", "key": "A", "modifiers": [], "scope": "local"}]})",
         [&](HotkeyMap& m) { *m.find("quit_application") = {a_binding}; }},
        {"every binding malformed keeps the default", R"({"quit_application": [5, {"key": 7}]})", [](HotkeyMap&) {}},
        {"non-ASCII text", "{\"quit_application\": [{\"description\": \"\xC3\xA9t\xC3\xA9\", \"key\": \"Q\"}]}",
         [](HotkeyMap& m) { *m.find("quit_application") = {HotkeyBinding{"\xC3\xA9t\xC3\xA9", "Q", std::nullopt, std::nullopt}}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(keys_path(), c.content);
        // Emptied for each case, so the log checks below see the messages of this load only.
        clear_log();
        // The argument forces a read of the file; without it the table cached by the previous case
        // would come back.
        auto table = load_hotkeys(true);
        // A copy, so the change is made to this case's expectation and not to the shared defaults.
        HotkeyMap expected = DEFAULT_HOTKEYS();
        c.change(expected);
        EXPECT_EQ(*table, expected);
        // A replaced action keeps its place in the table instead of moving to where the file names
        // it.
        EXPECT_EQ(action_names(*table), action_names(DEFAULT_HOTKEYS()));
        EXPECT_EQ(read_text(keys_path()), c.content) << "a load never rewrites an existing file";
        EXPECT_EQ(log_text().find("ERROR"), std::string::npos) << log_text();
        // Compares two truth values: the message must appear in the one named case and be absent
        // in the others. The match is by case name, so renaming that case means changing the text
        // here as well.
        EXPECT_EQ(log_text().find("its default binding is kept") != std::string::npos,
                  std::string(c.name) == "every binding malformed keeps the default");
    }
}

TEST_F(KeyboardTable, UnusableFileGivesTheDefaultsAndIsKept) {
    // Each content fails for a different reason. The array and the text are valid JSON but no
    // object, and the byte-order mark stands before an object that would be accepted alone. The
    // 200000 open brackets are deep enough to exhaust the stack of a parser that recurses per
    // level, so the load has to end in an error, not a crash.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"truncated", R"({"quit_application": [)"},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"top-level array", "[]"},
        {"top-level text", "\"x\""},
        {"nested too deep", "{\"quit_application\": " + std::string(200000, '[') + "}"},
        {"not UTF-8", "{\"quit_application\": [{\"key\": \"\xFF\"}]}"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        write_text(keys_path(), content);
        clear_log();
        auto table = load_hotkeys(true);
        EXPECT_EQ(*table, DEFAULT_HOTKEYS());
        // Compares pointers, not contents: a second parse that gave an equal table would fail
        // here.
        EXPECT_EQ(load_hotkeys(), table) << "the defaults are cached";
        EXPECT_NE(log_text().find("ERROR - keypress - Failed to load or parse 'keys.cfg': "), std::string::npos) << log_text();
        EXPECT_NE(log_text().find(". Using default hotkeys."), std::string::npos);
        EXPECT_EQ(read_text(keys_path()), content);
    }
}

TEST_F(KeyboardTable, UnreadablePathGivesTheDefaults) {
    // The regular file has to go first, because a directory cannot be created under a name a file
    // holds.
    fs::remove(keys_path());
    fs::create_directories(keys_path());  // something is there, but it is no file
    // A directory counts as something present but unreadable, so the log has the parse failure and
    // not the "not found" text, and no default file is written over it.
    auto table = load_hotkeys(true);
    EXPECT_EQ(*table, DEFAULT_HOTKEYS());
    EXPECT_NE(log_text().find("Failed to load or parse 'keys.cfg'"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(keys_path()));
}

TEST_F(KeyboardTable, SavingOverAnUnreadableFileSetsItAside) {
    const std::string damaged = "{\"quit_application\": [";
    write_text(keys_path(), damaged);
    // The load falls back to the defaults, so the table saved below is the defaults plus one edit
    // and holds nothing of the damaged text. The copy set aside is then the only place where that
    // text survives.
    auto table = load_hotkeys(true);
    (*table)["quit_application"] = {binding("Z", {}, "local")};
    // Drops the error logged by the load, leaving only what the save reports.
    clear_log();
    ASSERT_TRUE(save_hotkeys(table));
    auto aside = damaged_copies(home_.product_dir());
    // Stops the test before aside[0] is read from an empty list.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text(aside[0]), damaged);
    EXPECT_NE(log_text().find("WARNING - keypress - Set aside the unreadable 'keys.cfg' as '"), std::string::npos);
    EXPECT_EQ(read_text(keys_path()), render_hotkeys(*table));

    // A readable file is simply replaced.
    ASSERT_TRUE(save_hotkeys(table));
    // Still one copy: the second save finds the readable file written by the first and sets
    // nothing aside.
    EXPECT_EQ(damaged_copies(home_.product_dir()).size(), 1u);
}

TEST_F(KeyboardTable, AFileDamagedWhileTheProgramRunsLeavesTheKeysInForce) {
    // Differs from the defaults in one action, so the result of the later load shows which
    // fallback was used: the keys in force, not the defaults.
    HotkeyMap mine = DEFAULT_HOTKEYS();
    mine["quit_application"] = {binding("Z", {}, "local")};
    ASSERT_TRUE(save_hotkeys(mine));
    EXPECT_TRUE(last_hotkeys_read().damage.empty());
    write_text(keys_path(), "{not json");
    // Even a forced load keeps the table in force when the file cannot be parsed; the failure
    // shows only in last_hotkeys_read().damage and the log.
    EXPECT_EQ(*load_hotkeys(true), mine);
    EXPECT_FALSE(last_hotkeys_read().damage.empty());
    EXPECT_EQ(read_text(keys_path()), "{not json");
    // Once the file is readable again its content wins over the keys in force, and the damage text
    // is cleared.
    write_text(keys_path(), render_hotkeys(DEFAULT_HOTKEYS()));
    EXPECT_EQ(*load_hotkeys(true), DEFAULT_HOTKEYS());
    EXPECT_TRUE(last_hotkeys_read().damage.empty());
}

// The settings page's save: its edits, made on the table as it read the file, go onto what the
// file holds at the save.
TEST_F(KeyboardTable, SavedChangesGoOntoWhatTheFileHoldsNow) {
    // The two keys go to different actions, quit_application and speak_current_time, so each
    // side's change can be checked on its own after the save.
    const HotkeyBinding user_key = binding("J", {"CTRL"}, "local");
    const HotkeyBinding outside_key = binding("K", {"ALT"}, "local");
    // Valid JSON, but a list where an object is needed, so it counts as damaged. The 200 blanks
    // let the later comparison show that the copy set aside is the original text and not a
    // re-rendered [].
    const std::string list = "[" + std::string(200, ' ') + "]";
    // Writes straight to the file and not through save_hotkeys, so the cached table knows nothing
    // of the change, as with an edit by another program.
    const std::function<void()> give_outside_key = [&] {
        HotkeyMap t = DEFAULT_HOTKEYS();
        t["speak_current_time"] = {outside_key};
        write_text(keys_path(), render_hotkeys(t));
    };
    struct Case {
        const char* name;
        std::string at_read;                 // keys.cfg when the page read it ("" for the defaults' file)
        std::function<void()> outside;       // what happens to it before the save
        bool edit;                           // the page changed quit_application
        // Decides which checks run: the two flags for kept and saved keys are looked at only when
        // this is saved, while set_aside is checked in every case.
        SavedChanges::Outcome outcome;
        bool outside_kept, edit_saved, set_aside;
    };
    // What counts is whether the page already knew of the damage. Damage present at the read is
    // set aside and replaced once there is an edit to save; damage that came later makes the save
    // refuse and leave the file. A file mended in between is merged into like a healthy one, with
    // no copy made.
    const std::vector<Case> cases = {
        {"unchanged", "", [] {}, true, SavedChanges::saved, false, true, false},
        {"another action changed outside", "",
         give_outside_key,
         true, SavedChanges::saved, true, true, false},
        {"damaged outside", "", [&] { write_text(keys_path(), "{not json"); }, true, SavedChanges::unreadable_now,
         false, false, false},
        {"damaged at the read, no edit", "{not json", [] {}, false, SavedChanges::nothing_to_save, false, false, false},
        {"damaged at the read, edited", "{not json", [] {}, true, SavedChanges::saved, false, true, true},
        {"a list at the read, edited", list, [] {}, true, SavedChanges::saved, false, true, true},
        {"damaged at the read, mended outside", "{not json",
         give_outside_key,
         true, SavedChanges::saved, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because a failed read falls back to the keys in force, which would otherwise be
        // those of the previous case.
        ASSERT_TRUE(save_hotkeys(DEFAULT_HOTKEYS()));  // the keys in force before the page opens
        // Comes after the save above, since that save may itself set aside a damaged file left by
        // the previous case. Removing the copies first would leave one to be counted below.
        for (const auto& copy : damaged_copies(home_.product_dir())) fs::remove(copy);
        write_text(keys_path(), c.at_read.empty() ? render_hotkeys(DEFAULT_HOTKEYS()) : c.at_read);
        // Copies the table, because the loaded one is shared and must not change under the
        // comparison with the edited one.
        const HotkeyMap as_read = *load_hotkeys(true);
        // Taken right after the load it describes; a later load would replace it.
        const HotkeysRead read = last_hotkeys_read();
        HotkeyMap edited = as_read;
        if (c.edit) edited["quit_application"] = {user_key};
        // The comma operator runs the outside change first and then reads the file, so this is the
        // text the save will find.
        const std::string before_save = (c.outside(), read_text(keys_path()));

        const SavedChanges saved = save_hotkey_changes(as_read, edited, read);
        EXPECT_EQ(saved.outcome, c.outcome);
        // Two truth values again: a name is reported exactly when a copy is expected.
        EXPECT_EQ(saved.set_aside_as.empty(), !c.set_aside);
        EXPECT_EQ(damaged_copies(home_.product_dir()).size(), c.set_aside ? 1u : 0u);
        // In the cases that set a file aside nothing happens outside, so the copy must equal the
        // text the page read.
        if (c.set_aside) { EXPECT_EQ(read_text(damaged_copies(home_.product_dir())[0]), c.at_read); }
        // Covers both outcomes that write nothing. The rest of the loop is skipped because the
        // file may not parse.
        if (c.outcome != SavedChanges::saved) {
            EXPECT_EQ(read_text(keys_path()), before_save) << "kept as it is";
            continue;
        }
        // Reads the file again, so the checks judge what reached the disk; the last one compares
        // that with the table the save handed back.
        const HotkeyMap now = *load_hotkeys(true);
        EXPECT_EQ(*now.find("quit_application") == std::vector{user_key}, c.edit_saved);
        EXPECT_EQ(*now.find("speak_current_time") == std::vector{outside_key}, c.outside_kept);
        EXPECT_EQ(*saved.table, now);
    }
}

TEST_F(KeyboardTable, CacheIsSharedUntilReloadOrSave) {
    auto first = load_hotkeys();
    EXPECT_EQ(load_hotkeys(), first);
    (*first)["quit_application"].clear();  // an unsaved edit is what later loads see
    EXPECT_TRUE(load_hotkeys()->find("quit_application")->empty());

    auto reloaded = load_hotkeys(true);
    // first still owns the old table, so its address cannot have been reused and different
    // pointers do mean different tables.
    EXPECT_NE(reloaded, first);
    EXPECT_EQ(*reloaded, DEFAULT_HOTKEYS());
    EXPECT_EQ(load_hotkeys(), reloaded);

    auto mine = std::make_shared<HotkeyMap>(DEFAULT_HOTKEYS());
    ASSERT_TRUE(save_hotkeys(mine));
    // The cache now holds the very object passed to the save, not a copy, so later changes through
    // mine would be seen by other callers.
    EXPECT_EQ(load_hotkeys(), mine);
    EXPECT_NE(log_text().find("INFO - keypress - Hotkeys configuration saved to '" + keys_path().string() + "'."),
              std::string::npos);
}

TEST_F(KeyboardTable, UnknownActionIsDroppedAtTheNextSave) {
    write_text(keys_path(), R"({"no_such_action": [{"key": "A"}]})");
    // The file is written from the table, and the load never put the unknown action there. An
    // unknown member inside a known binding does survive, as the next test shows.
    ASSERT_TRUE(save_hotkeys(load_hotkeys(true)));
    EXPECT_EQ(read_text(keys_path()), render_hotkeys(DEFAULT_HOTKEYS()));
}

TEST_F(KeyboardTable, SavingKeepsEachBindingsMembersAsLoaded) {
    // ordered_json keeps the members in file order. The plain json type sorts them by name, which
    // would hide a reordering.
    auto quit_on_disk = [&] { return nlohmann::ordered_json::parse(read_text(keys_path()))["quit_application"].dump(); };
    // The members stand in another order than the writer's own, with an extra "note", so both
    // order and extras are put to the test.
    write_text(keys_path(), R"({"quit_application": [{"scope": "local", "note": "mine", "key": "Q", "modifiers": []}]})");
    auto table = load_hotkeys(true);
    ASSERT_TRUE(save_hotkeys(table));
    EXPECT_EQ(quit_on_disk(), R"([{"scope":"local","note":"mine","key":"Q","modifiers":[]}])");

    // A changed binding keeps each member in its place; a member taken away goes.
    HotkeyBinding& quit = table->find("quit_application")->front();
    // Edits through a reference into the cached table, so the save below sees both changes.
    quit.key = "X";
    quit.scope.reset();
    ASSERT_TRUE(save_hotkeys(table));
    EXPECT_EQ(quit_on_disk(), R"([{"note":"mine","key":"X","modifiers":[]}])");
}

TEST_F(KeyboardTable, FailedWriteKeepsTheFileAndTheCache) {
    const std::string before = read_text(keys_path());
    // Held to compare pointers later: a failed save must leave this same object in the cache.
    auto cached = load_hotkeys();
    auto other = std::make_shared<HotkeyMap>(DEFAULT_HOTKEYS());
    (*other)["quit_application"].clear();

    // A full disk, as far as this process can tell (root ignores permissions, not limits).
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the file size limit returns an error; by default the
    // signal would end the process.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    rlimit tiny = old;
    // 100 bytes is far less than the rendered table, so the write fails after it has begun.
    tiny.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &tiny);
    // The result is stored and judged only after the limit is back, because the limit applies to
    // every file this process writes.
    bool saved = save_hotkeys(other);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(saved);
    EXPECT_EQ(load_hotkeys(), cached);
    EXPECT_EQ(read_text(keys_path()), before);
    EXPECT_NE(log_text().find("ERROR - keypress - Failed to save hotkeys to '" + keys_path().string() + "': "),
              std::string::npos)
        << log_text();
    // No temporary file may stay behind after the failed write.
    for (const auto& e : fs::directory_iterator(home_.product_dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(KeyboardTable, DisplayText) {
    // Modifiers are sorted by character code and the key comes last. Capitals sort before small
    // letters, 'A' being 65 and 'c' 99, which puts ALT before ctrl. An empty key and a missing key
    // give the same text, with no trailing plus sign.
    const std::vector<std::pair<HotkeyBinding, std::string>> cases = {
        {binding("D", {"CTRL", "WIN", "SHIFT"}, "global"), "CTRL+SHIFT+WIN+D"},
        {binding("SPACE", {}, "local"), "SPACE"},
        {binding("", {"SHIFT"}, "local"), "SHIFT"},
        {HotkeyBinding{std::nullopt, std::nullopt, std::vector<std::string>{"SHIFT"}, std::nullopt}, "SHIFT"},
        {binding("", {}, "local"), ""},
        {binding("c", {"ctrl", "ALT"}, "local"), "ALT+ctrl+c"},  // shown as stored, sorted by character
        {binding("A", {"SHIFT"}, "local"), "SHIFT+A"},
    };
    for (const auto& [b, text] : cases) EXPECT_EQ(hotkey_data_to_string(b), text);
}

TEST_F(KeyboardTable, KeyNameNormalisation) {
    // Blanks, tabs and line breaks around the name are trimmed, then the name is put in capitals
    // and looked up. F24 is the last function key accepted, and a combination such as ctrl+c is no
    // key name. CTRL is refused although control passes.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {" f5 ", "F5"},        {"pageup", "PAGEUP"}, {"a", "A"},          {"\tnum0\n", "NUM0"},
        {"*", "*"},            {"f24", "F24"},       {"enter", std::nullopt}, {"ctrl+c", std::nullopt},
        {"", std::nullopt},    {"f25", std::nullopt}, {"CTRL", std::nullopt}, {"control", "CONTROL"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(validate_and_normalize_key_string(in), out) << "'" << in << "'";
}

}  // namespace
}  // namespace orvane::keypress::test
