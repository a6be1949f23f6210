// The routine files: their folder, names, exact layout, loading, saving with renames and
// clashes, deleting, duplicating and in-place rewrites.
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include "common/json_format.h"
#include "routines_fixture.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using routines::RoutineRecord;

namespace {

using StoreTest = RoutinesTest;

std::vector<std::string> names_of(const std::vector<RoutineRecord>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.value("name", std::string("<none>")));
    std::sort(out.begin(), out.end());
    return out;
}

// The reader hands out shared records; this copies them and compares by name alone. Tests that
// care whether the very same records came back compare the vectors of pointers directly instead.
std::vector<std::string> names_of(const std::vector<std::shared_ptr<const RoutineRecord>>& list) {
    std::vector<RoutineRecord> copies;
    for (const auto& r : list) copies.push_back(*r);
    return names_of(copies);
}

// Names with non-ASCII letters are written as UTF-8 bytes. The rule lowercases such letters too,
// turns spaces into underscores and drops punctuation such as "!", "%" and "/", while a hyphen, a
// tab and a no-break space stay as they are. Several names can therefore share one file, as
// "Morning Routine", "morning routine!" and "Morning_Routine" do, which is why saving has to check
// for clashes.
TEST(RoutineNames, FileNamesFollowTheNameRule) {
    // "  two  spaces  " loses its outer spaces, and the two inner ones become one underscore each,
    // giving "two__spaces".
    struct Case {
        std::string name, stem, file;
    } cases[] = {
        {"Morning Routine", "morning_routine", "morning_routine.json"},
        {"Wi-Fi Off!", "wi-fi_off", "wi-fi_off.json"},
        {"50% Volume", "50_volume", "50_volume.json"},
        {"Caf\xc3\xa9 au Lait (Copy)", "caf\xc3\xa9_au_lait_copy", "caf\xc3\xa9_au_lait_copy.json"},
        {"A/B Test", "ab_test", "ab_test.json"},
        {"Routine_1", "routine_1", "routine_1.json"},
        {"  two  spaces  ", "two__spaces", "two__spaces.json"},
        {"\xc3\x84\xc3\x96\xc3\x9c Test", "\xc3\xa4\xc3\xb6\xc3\xbc_test", "\xc3\xa4\xc3\xb6\xc3\xbc_test.json"},
        {"tab\there\xc2\xa0nbsp", "tab\there\xc2\xa0nbsp", "tab\there\xc2\xa0nbsp.json"},
        {"morning routine!", "morning_routine", "morning_routine.json"},
        {"Morning_Routine", "morning_routine", "morning_routine.json"},
        {"../../etc/passwd", "etcpasswd", "etcpasswd.json"},
        // Nothing left of the name: never the bare extension, a hidden file.
        {"", "unnamed_routine", "unnamed_routine.json"},
        {"!!!", "", "unnamed_routine.json"},
        {"   ", "", "unnamed_routine.json"},
    };
    for (const auto& c : cases) {
        // The two functions fall back at different points. An empty name already gets
        // "unnamed_routine" as its stem, while "!!!" is reduced to an empty stem and the file name
        // function supplies the fallback.
        EXPECT_EQ(routines::sanitize_filename(c.name), c.stem) << c.name;
        EXPECT_EQ(routines::routine_filename(c.name), c.file) << c.name;
    }
    // A record with no name member at all takes another fallback, "unnamed.json", and not the
    // "unnamed_routine.json" of an empty name.
    EXPECT_EQ(routines::routine_filename_of(RoutineRecord::object()), "unnamed.json");
}

// The extension must match in lower case, and the name must be a bare file name without a folder
// part or a control character. A lone ".json" passes here although routine_filename does not
// produce it for an empty name.
TEST(RoutineNames, OnlyPlainJsonNamesAreRoutineFiles) {
    for (std::string ok : {"a.json", ".json", "caf\xc3\xa9.json"}) EXPECT_TRUE(routines::is_routine_filename(ok)) << ok;
    for (std::string bad : {"", "a.txt", "a.JSON", "../a.json", "sub/a.json", "/etc/a.json", "a\n.json", "..", "."})
        EXPECT_FALSE(routines::is_routine_filename(bad)) << bad;
}

TEST_F(StoreTest, TheFolderLiesBesideTheDataFolderAndComesBackWhenRemoved) {
    auto dir = routines::get_routines_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, routines_dir());
    EXPECT_EQ(dir->parent_path(), fs::path(config::REMINDERS_DATA_PATH.get()).parent_path());
    // Loading is enough to bring the folder back: it returns an empty list and leaves a new
    // directory behind, so callers need no separate step to create it.
    fs::remove_all(*dir);
    EXPECT_TRUE(routines::load_routines().empty());
    EXPECT_TRUE(fs::is_directory(*dir));
}

TEST_F(StoreTest, SavedFilesHaveTheExactLayout) {
    // The accent and the emoji exercise both forms of escaping, and the second item has no params
    // so that an empty object is written too.
    RoutineRecord with_items = routine("Caf\xc3\xa9 \xf0\x9f\x98\x80",
                                       RoutineRecord::array({item("time", {{"value", "08:30"}, {"comparison", "equal_to"}})}),
                                       RoutineRecord::array({item("lock_screen")}));
    ASSERT_TRUE(routines::save_routine(with_items));
    const std::string expected =
        "{\r\n"
        "    \"name\": \"Caf\\u00e9 \\ud83d\\ude00\",\r\n"
        "    \"enabled\": true,\r\n"
        "    \"conditions\": [\r\n"
        "        {\r\n"
        "            \"type\": \"time\",\r\n"
        "            \"params\": {\r\n"
        "                \"value\": \"08:30\",\r\n"
        "                \"comparison\": \"equal_to\"\r\n"
        "            }\r\n"
        "        }\r\n"
        "    ],\r\n"
        "    \"actions\": [\r\n"
        "        {\r\n"
        "            \"type\": \"lock_screen\",\r\n"
        "            \"params\": {}\r\n"
        "        }\r\n"
        "    ],\r\n"
        "    \"condition_logic\": \"and\"\r\n"
        "}";
    EXPECT_EQ(read_text(file("caf\xc3\xa9.json")), expected);

    // An edited routine keeps its members' order and carries the file it came from last.
    RoutineRecord loaded = routines::load_routines().at(0);
    // The assignments hit members that already exist, so they keep their places. The loader added
    // original_filename, which the first save did not write, and that puts it at the end of the
    // expected text.
    loaded["enabled"] = false;
    loaded["conditions"] = RoutineRecord::array();
    // The second argument names the file the routine came from. Without it the save would count as
    // a new routine landing on a file that is already taken.
    ASSERT_TRUE(routines::save_routine(loaded, loaded["original_filename"].get<std::string>()));
    EXPECT_EQ(read_text(file("caf\xc3\xa9.json")),
              "{\r\n    \"name\": \"Caf\\u00e9 \\ud83d\\ude00\",\r\n    \"enabled\": false,\r\n"
              "    \"conditions\": [],\r\n    \"actions\": [\r\n        {\r\n"
              "            \"type\": \"lock_screen\",\r\n            \"params\": {}\r\n        }\r\n    ],\r\n"
              "    \"condition_logic\": \"and\",\r\n    \"original_filename\": \"caf\\u00e9.json\"\r\n}");
}

TEST_F(StoreTest, LoadingTakesEveryObjectFileAndLogsTheRest) {
    ASSERT_TRUE(routines::save_routine(routine("Evening")));
    // A stored original_filename is replaced by the real one, in its place.
    put("moved.json", R"({"name": "Moved", "original_filename": "morning.json", "enabled": true})");
    // Names that do not end in lower-case ".json" are passed over silently, unlike the files
    // below, which have a routine's name but unusable content and are logged.
    put("backup.JSON", "{}");
    put("notes.txt", "not json");
    put("broken.json", "{\"name\": ");
    put("list.json", "[1, 2]");
    // A byte order mark makes the file unusable here even though the text after it is a complete
    // JSON object.
    put("bom.json", "\xEF\xBB\xBF{\"name\": \"Bom\"}");
    // A lone 0xE9 byte is "é" in Latin-1 but is not valid UTF-8, so the whole file is refused
    // instead of the name being repaired.
    put("latin1.json", "{\"name\": \"Caf\xe9\"}");
    // A directory can bear a routine's file name as well. It must end up as a logged error and
    // must not stop the loading of the others.
    fs::create_directories(file("folder.json"));

    auto list = routines::load_routines();
    // One unusable file costs just its own routine: the two good ones still load beside five bad
    // entries.
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"Evening", "Moved"}));
    for (const auto& r : list) {
        if (r["name"] != "Moved") continue;
        EXPECT_EQ(r["original_filename"], "moved.json");
        // Replacing the stored value must not move the member, since a later save writes members
        // in the order the record holds them.
        EXPECT_EQ(r.begin().key(), "name");
        EXPECT_EQ(std::next(r.begin()).key(), "original_filename");
    }
    for (std::string bad : {"broken.json", "list.json", "bom.json", "latin1.json", "folder.json"})
        EXPECT_EQ(logs.count("Error loading routine from " + file(bad).string() + ": "), 1u) << bad;
    EXPECT_TRUE(logs.contains("list.json: the file does not hold a JSON object"));
    EXPECT_FALSE(logs.contains("backup.JSON"));
    EXPECT_FALSE(logs.contains("notes.txt"));
    // The bad files stay as they were.
    EXPECT_EQ(read_text(file("broken.json")), "{\"name\": ");
}

TEST_F(StoreTest, SavingRenamesMovesTheFileAndNeverReplacesAnotherRoutine) {
    ASSERT_TRUE(routines::save_routine(routine("Morning")));
    ASSERT_TRUE(routines::save_routine(routine("Night Mode")));
    // The bytes are kept so that the refused saves further down can be shown to have left this
    // file untouched.
    const std::string night = read_text(file("night_mode.json"));

    // A rename writes the new file and removes the old one.
    RoutineRecord morning = routine("Evening");
    // The routine is now called "Evening" but came from morning.json, so evening.json is written
    // and morning.json goes.
    ASSERT_TRUE(routines::save_routine(morning, std::string("morning.json")));
    EXPECT_TRUE(fs::exists(file("evening.json")));
    EXPECT_FALSE(fs::exists(file("morning.json")));
    // The old file already gone: still a success.
    ASSERT_TRUE(routines::save_routine(routine("Dawn"), std::string("morning.json")));
    // Saved again under its own name: rewritten, nothing removed.
    ASSERT_TRUE(routines::save_routine(routine("Dawn"), std::string("dawn.json")));
    EXPECT_TRUE(fs::exists(file("dawn.json")));

    // A new routine, or a rename, onto another routine's file is refused and spoken.
    EXPECT_FALSE(routines::save_routine(routine("night mode!")));
    // Here the routine does have a file of its own, dawn.json, but its new name maps to
    // night_mode.json, which belongs to another routine.
    EXPECT_FALSE(routines::save_routine(routine("Night Mode"), std::string("dawn.json")));
    EXPECT_EQ(read_text(file("night_mode.json")), night);
    // The refused rename must leave the old file in place. If it were removed before the clash was
    // found, the routine would be lost altogether.
    EXPECT_TRUE(fs::exists(file("dawn.json")));
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Error saving routine file.", "Error saving routine file."}));
    // The first name in the message is the routine being saved, the second the one stored in the
    // file that is in the way.
    EXPECT_TRUE(logs.contains("Routine 'Night Mode' was not saved: its file " + file("night_mode.json").string() +
                              " holds the routine 'Night Mode'."));

    // Renaming to a name of the same file is no clash.
    EXPECT_TRUE(routines::save_routine(routine("night mode!"), std::string("night_mode.json")));
}

// What the editor asks before a save: a name is refused when its file holds another routine,
// or when its file name (with the save's temporary name beside it) is too long for the folder;
// the longest name it accepts can be saved.
TEST_F(StoreTest, ANameIsRefusedBeforeASaveWhenTakenOrTooLong) {
    using Why = routines::RefusedName::Why;
    // std::string's count constructor repeats one byte only, so a letter of several bytes needs
    // this helper.
    const auto repeated = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    ASSERT_TRUE(routines::save_routine(routine("Night Mode")));
    // The second member is the file the edited routine came from, empty for a new one. An empty
    // third member means the name must be accepted. "NIGHT MODE" passes because the file it maps
    // to is its own. The limit lies at a stem of 236 bytes: 78 letters of 3 bytes make 234 and
    // fit, while 80 make 240 and do not.
    struct Case {
        std::string name;
        std::optional<std::string> own;
        std::optional<Why> why;
    } cases[] = {
        {"night mode!", std::nullopt, Why::taken},
        {"Night Mode", std::string("dawn.json"), Why::taken},
        {"NIGHT MODE", std::string("night_mode.json"), std::nullopt},
        {"Free", std::nullopt, std::nullopt},
        {std::string(236, 'x'), std::nullopt, std::nullopt},
        {std::string(237, 'x'), std::nullopt, Why::too_long},
        {repeated("\xe6\x97\xa5", 78), std::nullopt, std::nullopt},  // counted in bytes, not letters
        {repeated("\xe6\x97\xa5", 80), std::nullopt, Why::too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        const auto refused = routines::refused_name(c.name, c.own);
        // This has to be an ASSERT. Once both sides agree on having a value, an empty result skips
        // the rest, and the dereferences of refused and c.why below are valid.
        ASSERT_EQ(refused.has_value(), c.why.has_value());
        if (!refused) continue;
        EXPECT_EQ(refused->why, *c.why);
        // The name reported is the one stored in the file, with its own spelling, not what the
        // user typed: "night mode!" is answered with "Night Mode".
        if (*c.why == Why::taken) { EXPECT_EQ(refused->other_name, "Night Mode"); }
    }
    // The save must agree with the check on both sides of the limit; otherwise the editor would
    // accept a name that then fails, or refuse one that would have worked.
    EXPECT_TRUE(routines::save_routine(routine(std::string(236, 'x'))));
    EXPECT_FALSE(routines::save_routine(routine(std::string(237, 'x'))));
}

TEST_F(StoreTest, AnUnreadableFileInTheWayIsSetAsideFirst) {
    // This file is in the way just like another routine's, but it holds no routine that could be
    // named in a refusal. The save goes ahead and the old bytes move to a copy.
    put("work.json", "{ not json");
    ASSERT_TRUE(routines::save_routine(routine("Work")));
    EXPECT_EQ(routines::load_routines().at(0)["name"], "Work");
    const auto aside = orvane::testing::set_aside_copies(file("work.json"));
    ASSERT_EQ(aside.size(), 1u);
    // The content survives byte for byte, so the user can still rescue it by hand from the name
    // that is spoken.
    EXPECT_EQ(read_text(aside[0]), "{ not json");
    EXPECT_EQ(spoken(), (std::vector<std::string>{"The routine file work.json could not be read. It was kept as " +
                                                  aside[0].filename().string() + "."}));
    EXPECT_TRUE(logs.contains("Unreadable routine file " + file("work.json").string() + " was set aside"));
}

TEST_F(StoreTest, AFileNameFromOutsideIsUsedOnlyWhenPlain) {
    fs::create_directories(home.root() / "outside");
    // A real file outside the routines folder, so that the check that it still exists at the end
    // proves something.
    write_text(home.root() / "outside" / "victim.json", "{}");
    ASSERT_TRUE(routines::save_routine(routine("Keep")));

    // A bad old name stops the whole save before the new file is written. Writing other.json first
    // and failing afterwards would leave a second copy of the routine.
    EXPECT_FALSE(routines::save_routine(routine("Other"), std::string("../../../outside/victim.json")));
    EXPECT_FALSE(fs::exists(file("other.json")));
    EXPECT_FALSE(routines::delete_routine("../../../outside/victim.json"));
    EXPECT_TRUE(fs::exists(home.root() / "outside" / "victim.json"));
    // keep.json does exist in the folder, but the name has a folder part. The result is failed and
    // not missing, so a caller can tell a refused name from a file that has gone.
    EXPECT_EQ(routines::update_routine_file("../keep.json", [](RoutineRecord& r) { r["enabled"] = false; }),
              routines::UpdateResult::failed);
}

TEST_F(StoreTest, DeletingRemovesOnlyAnExistingFile) {
    ASSERT_TRUE(routines::save_routine(routine("Work")));
    // The save may have logged something; clearing here makes the check below speak for the delete
    // alone.
    logs.clear();
    EXPECT_FALSE(routines::delete_routine("nothing.json"));
    // Deleting a file that is not there returns false without a word in the log, so it is treated
    // as an ordinary outcome and not as an error.
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_TRUE(routines::delete_routine("work.json"));
    EXPECT_FALSE(fs::exists(file("work.json")));
}

TEST_F(StoreTest, NoFolderMeansNoRoutinesAndASpokenError) {
    fs::remove_all(home.product_dir());
    fs::create_directories(home.product_dir());
    // A regular file at the folder's path makes creating the directory fail, which brings all
    // three calls onto their error path.
    write_text(routines_dir(), "a file where the folder must go");
    EXPECT_TRUE(routines::load_routines().empty());
    EXPECT_FALSE(routines::save_routine(routine("Work")));
    EXPECT_FALSE(routines::delete_routine("work.json"));
    // Of the three calls just the save speaks, while each of them logs the failed creation, hence
    // one spoken line and a count of 3.
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Error: Could not access routines directory."}));
    EXPECT_EQ(logs.count("Could not create routines directory " + routines_dir().string() + ": "), 3u);
}

TEST_F(StoreTest, ADuplicateTakesTheFirstFreeName) {
    put("work.json", R"({"enabled": true, "name": "Work", "conditions": [], "original_filename": "work.json"})");
    RoutineRecord source = routines::load_routines().at(0);

    RoutineRecord copy = routines::make_duplicate(source);
    // The copy starts disabled and loses original_filename, so that saving it makes a new file
    // instead of touching the source; the other members keep their order. The raw string needs its
    // own delimiter because the text contains )" after "Copy", which would end a plain one.
    EXPECT_EQ(copy.dump(), R"j({"enabled":false,"name":"Work (Copy)","conditions":[]})j");
    ASSERT_TRUE(routines::save_routine(copy));
    EXPECT_TRUE(fs::exists(file("work_copy.json")));

    // "Work (Copy)" is now on disk, so the same source yields the next name. The numbering begins
    // at 2, the unnumbered copy being the first.
    RoutineRecord second = routines::make_duplicate(source);
    EXPECT_EQ(second["name"], "Work (Copy 2)");
    ASSERT_TRUE(routines::save_routine(second));
    EXPECT_EQ(routines::load_routines().size(), 3u);

    // A record without a name is duplicated as "Unnamed". The name is added at the end, and
    // missing members such as conditions are not filled in.
    RoutineRecord nameless = routines::make_duplicate(RoutineRecord{{"enabled", true}});
    EXPECT_EQ(nameless.dump(), R"j({"enabled":false,"name":"Unnamed (Copy)"})j");
}

TEST_F(StoreTest, InPlaceRewritesKeepTheLayoutAndTheMemberOrder) {
    // The input is compact and has a member unknown to the fixtures' routines. The rewrite must
    // give it the standard layout yet keep the unknown member, the order and the number 2.5 as
    // they were.
    put("target.json", R"({"enabled": true, "name": "Target", "extra": [1, 2.5]})");
    EXPECT_EQ(routines::update_routine_file("target.json", [](RoutineRecord& r) { r["enabled"] = false; }),
              routines::UpdateResult::written);
    EXPECT_EQ(read_text(file("target.json")),
              "{\r\n    \"enabled\": false,\r\n    \"name\": \"Target\",\r\n    \"extra\": [\r\n        1,\r\n"
              "        2.5\r\n    ]\r\n}");
    // The three results let a caller tell apart a file that was written, one that is gone and one
    // that cannot be used. In the last case the file is left alone, as the bytes compared at the
    // end show.
    EXPECT_EQ(routines::update_routine_file("gone.json", [](RoutineRecord&) {}), routines::UpdateResult::missing);
    put("bad.json", "[]");
    EXPECT_EQ(routines::update_routine_file("bad.json", [](RoutineRecord&) {}), routines::UpdateResult::unreadable);
    EXPECT_EQ(read_text(file("bad.json")), "[]");
}

TEST_F(StoreTest, TheEnginesReaderParsesOnlyWhatChanged) {
    ASSERT_TRUE(routines::save_routine(routine("Alpha")));
    ASSERT_TRUE(routines::save_routine(routine("Beta")));
    put("bad.json", "[]");
    routines::RoutineFolderReader reader;
    auto first = reader.load();
    EXPECT_EQ(names_of(first), (std::vector<std::string>{"Alpha", "Beta"}));
    auto second = reader.load();
    // Comparing these vectors compares pointers, so equality means that the same objects came back
    // and not merely equal content.
    EXPECT_EQ(second, first);  // the very same records: nothing was parsed again
    // An unusable file is reported once, not at every re-read.
    EXPECT_EQ(logs.count("Error loading routine from " + file("bad.json").string()), 1u);

    RoutineRecord beta = routine("Beta");
    beta["enabled"] = false;
    // Three kinds of change pile up before one load: beta.json gets new content, alpha.json gives
    // way to gamma.json, and the broken file becomes readable. The reader has to pick up all of
    // them at once and drop Alpha.
    ASSERT_TRUE(routines::save_routine(beta, std::string("beta.json")));
    ASSERT_TRUE(routines::save_routine(routine("Gamma"), std::string("alpha.json")));
    put("bad.json", R"({"name": "Mended"})");
    auto list = reader.load();
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"Beta", "Gamma", "Mended"}));
    for (const auto& r : list)
        if ((*r)["name"] == "Beta") { EXPECT_EQ((*r)["enabled"], false); }
    // A removed file must take its record out of the next result; a record kept for a vanished
    // file would let a deleted routine live on.
    fs::remove(file("beta.json"));
    EXPECT_EQ(names_of(reader.load()), (std::vector<std::string>{"Gamma", "Mended"}));
}

// A routine file cut short (a medication reminder, say) never runs, but the user hears once
// which file it is, the manager's listing has it, it is never written over, and it can go.
TEST_F(StoreTest, ADamagedFileIsSaidOnceListedKeptAndDeletable) {
    ASSERT_TRUE(routines::save_routine(routine("Alpha")));
    // The text breaks off inside the actions list: a readable name, but no complete JSON document.
    const std::string cut = "{\r\n    \"name\": \"Medication\",\r\n    \"actions\": [\r\n        {\r\n";
    put("medication.json", cut);
    const std::string said =
        "The routine file medication.json could not be read. It is kept, but its routine does not run.";
    routines::RoutineFolderReader reader;
    EXPECT_EQ(names_of(reader.load()), std::vector<std::string>{"Alpha"});
    // The second load meets the same damaged file; the single spoken line below shows that it was
    // not announced again.
    EXPECT_EQ(names_of(reader.load()), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(spoken(), std::vector<std::string>{said});

    // The listing reports damaged files next to the routines, where the reader leaves them out of
    // its result. Each entry carries the file name, which is what deleting takes, and the reason.
    const routines::RoutineListing listing = routines::list_routines();
    EXPECT_EQ(names_of(listing.routines), std::vector<std::string>{"Alpha"});
    ASSERT_EQ(listing.damaged.size(), 1u);
    EXPECT_EQ(listing.damaged[0].filename, "medication.json");
    EXPECT_EQ(listing.damaged[0].error, "the file is not valid JSON");
    EXPECT_EQ(read_text(file("medication.json")), cut);

    // Still damaged after a change: not said again. Mended and damaged anew: said again.
    feedback_clear();
    // The two extra spaces change the file, so it is read again, but it was damaged before and
    // still is, and the user has already been told.
    put("medication.json", cut + "  ");
    reader.load();
    EXPECT_TRUE(spoken().empty());
    put("medication.json", R"({"name": "Medication"})");
    EXPECT_EQ(names_of(reader.load()), (std::vector<std::string>{"Alpha", "Medication"}));
    // The good version in between ends the earlier damage. The same cut text therefore counts as
    // new damage and is announced again.
    put("medication.json", cut);
    reader.load();
    EXPECT_EQ(spoken(), std::vector<std::string>{said});

    // Deleting goes by file name and does not need the content to be readable; otherwise a damaged
    // file could not be removed through the manager.
    EXPECT_TRUE(routines::delete_routine("medication.json"));
    EXPECT_FALSE(fs::exists(file("medication.json")));
    EXPECT_TRUE(routines::list_routines().damaged.empty());
}

// The folder is watched: a file rewritten in place to the same size, its times put back as
// they were, is still read again; an unchanged folder gives the very same records.
TEST_F(StoreTest, TheEnginesReaderReadsAFileChangedOnDiskAgain) {
    put("a.json", R"({"name": "A"})");
    routines::RoutineFolderReader reader;
    auto first = reader.load();
    ASSERT_EQ(names_of(first), (std::vector<std::string>{"A"}));
    EXPECT_EQ(reader.load(), first);

    struct stat before {};
    ASSERT_EQ(::stat(file("a.json").c_str(), &before), 0);
    // "A" and "B" are one byte each, so the size stays the same and gives no hint of the change.
    put("a.json", R"({"name": "B"})");
    // utimensat takes the access time first and the modification time second. With both restored,
    // a reader that compared size and modification time alone would go on returning "A".
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file("a.json").c_str(), times, 0), 0);
    EXPECT_EQ(names_of(reader.load()), (std::vector<std::string>{"B"}));

    // A folder removed and made again is watched anew.
    fs::remove_all(routines_dir());
    EXPECT_TRUE(reader.load().empty());
    put("c.json", R"({"name": "C"})");
    EXPECT_EQ(names_of(reader.load()), (std::vector<std::string>{"C"}));
}

// A routine file kept elsewhere through a link is followed: a change of its target is read at
// the next load, and the toggle action and the manager's save write the target and keep the
// link. The routines folder replaced by a copy (a backup restored) is read anew.
TEST_F(StoreTest, ALinkedRoutineFileIsFollowedAndStaysLinked) {
    const fs::path synced = home.root() / "synced";
    fs::create_directories(synced);
    fs::create_directories(routines_dir());
    write_text(synced / "a.json", R"({"name": "A", "enabled": true})");
    fs::create_symlink(synced / "a.json", file("a.json"));
    // Settled (a file's times count whole seconds here), so the load trusts its stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    routines::RoutineFolderReader reader;
    auto first = reader.load();
    ASSERT_EQ(names_of(first), std::vector<std::string>{"A"});
    // holds tells whether the given record is still the reader's current one for that file,
    // without a load. Right after a load it has to be true.
    EXPECT_TRUE(reader.holds("a.json", first[0].get()));
    EXPECT_EQ(reader.load(), first);

    // Saved the way editors and sync tools save: the old file renamed away, a new one written.
    fs::rename(synced / "a.json", synced / "a.json.bak");
    write_text(synced / "a.json", R"({"name": "A", "enabled": false})");
    // The answer turns false before any new load, so someone holding an old record can find out
    // that it is stale.
    EXPECT_FALSE(reader.holds("a.json", first[0].get()));
    auto second = reader.load();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ((*second[0])["enabled"], false);

    // The update must write through the link. Replacing the link itself with a regular file would
    // cut the routine off from the folder it is kept in.
    ASSERT_EQ(routines::update_routine_file("a.json", [](RoutineRecord& r) { r["enabled"] = true; }),
              routines::UpdateResult::written);
    // symlink_status looks at the link itself, where status would follow it and report a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file("a.json"))));
    EXPECT_EQ((*json::parse(read_text(synced / "a.json")))["enabled"], true);
    RoutineRecord edited = routine("A");
    edited["condition_logic"] = "or";
    ASSERT_TRUE(routines::save_routine(edited, std::string("a.json")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file("a.json"))));
    // The target holds exactly the text that routine_file_text gives for the record, so saving
    // through a link yields the same bytes as an ordinary save.
    EXPECT_EQ(read_text(synced / "a.json"), routines::routine_file_text(edited));
    EXPECT_EQ((*reader.load()[0])["condition_logic"], "or");

    const fs::path copy = home.root() / "restored";
    // Without an option for symbolic links, fs::copy follows them, so the copy holds a regular
    // a.json. Writing to it next does not touch the file in the synced folder.
    fs::copy(routines_dir(), copy, fs::copy_options::recursive);
    write_text(copy / "a.json", R"({"name": "A", "enabled": true, "condition_logic": "and"})");
    // The old folder has to move away first, because a rename onto a directory that is not empty
    // fails. Afterwards the same path names a different directory, and the reader must notice
    // that.
    fs::rename(routines_dir(), home.root() / "routines.old");
    fs::rename(copy, routines_dir());
    // The last load gave "or", so "and" can come only from the restored folder.
    EXPECT_EQ((*reader.load()[0])["condition_logic"], "and");
}

}  // namespace
