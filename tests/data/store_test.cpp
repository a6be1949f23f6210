// The task store: file names, the user's folder, the exact file layout, loading, deleting,
// snoozing and marking done.
#include <fstream>
#include <regex>
#include <thread>

#include "task_fixture.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using reminders::TaskRecord;

namespace {

using StoreTest = TaskTest;

TEST(TaskNames, FileNamesFollowTheNameRule) {
    struct Case {
        std::string name, file;
    } cases[] = {
        {"Buy milk!", "Buy_milk.orv"},
        {"  Call -- Mom  ", "Call_Mom.orv"},
        {"Report (Q3)/final", "Report_Q3final.orv"},
        {"Caf\xc3\xa9 au lait", "Caf\xc3\xa9_au_lait.orv"},
        {"\xd0\x97\xd0\xb2\xd0\xbe\xd0\xbd\xd0\xbe\xd0\xba \xe5\x8c\xbb\xe7\x94\x9f 42", "\xd0\x97\xd0\xb2\xd0\xbe\xd0\xbd\xd0\xbe\xd0\xba_\xe5\x8c\xbb\xe7\x94\x9f_42.orv"},
        {"a__b", "a__b.orv"},
        {"_x_", "x.orv"},
        {"tab\there\u00a0nbsp", "tab_here_nbsp.orv"},
        {std::string(60, 'x'), std::string(50, 'x') + ".orv"},
        {std::string(49, 'x') + " y", std::string(49, 'x') + "_.orv"},
        // An accented letter counts once towards the 50 characters.
        {std::string(45, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", std::string(45, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.orv"},
        {"", "_.orv"},
        // Nothing left of the name: a visible name, not the bare extension.
        {"???", "_.orv"},
    };
    // Runs of blanks and hyphens become one underscore, other punctuation vanishes without a gap
    // ("(Q3)/final" gives "Q3final"), and underscores at the ends are trimmed, while those inside
    // stay as typed. The cut to 50 characters comes after the trimming: 49 x's, a blank and a y
    // keep their underscore at position 50. The limit counts characters, not bytes: 45 x's and
    // five accented letters make 50 characters but 55 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reminders::task_filename(c.name), c.file);
    }
    // The two empty cases differ. A missing value already gives "_", but a name with no usable
    // character gives an empty string, and the "_" seen in "_.orv" is added by task_filename.
    // Other callers of this function have to deal with the empty result themselves.
    EXPECT_EQ(reminders::sanitize_filename_component(std::nullopt), "_");
    EXPECT_EQ(reminders::sanitize_filename_component(std::string("???")), "");
}

TEST_F(StoreTest, EachUserHasAFolderAndNoNameReachesTheDataFolderItself) {
    const fs::path data = home.product_dir() / "data";
    struct Case {
        std::string user, folder;
    } cases[] = {{"", "default_user"}, {"John Smith", "John_Smith"}, {"???", "default_user"}, {"../..", "default_user"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        config::user_name = c.user;
        auto dir = reminders::get_user_task_dir();
        ASSERT_TRUE(dir);
        EXPECT_EQ(*dir, data / c.folder);
        EXPECT_TRUE(fs::is_directory(*dir));
    }
}

TEST_F(StoreTest, AFileWhereTheFolderMustGoMeansNoFolder) {
    // A plain file named like the user's folder makes it impossible to create the directory. Each
    // operation then has to cope with the missing folder: saving fails and says so aloud, loading
    // yields an empty list instead of throwing.
    write_text(home.product_dir() / "data" / "Ann", "not a folder");
    EXPECT_FALSE(reminders::get_user_task_dir());
    EXPECT_TRUE(logs.contains("Could not create task directory"));
    TaskRecord t = one_time_task("Dentist", "2024-05-15", "09:00:00");
    EXPECT_FALSE(reminders::save_task(t));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Error: Could not access task directory."});
    EXPECT_TRUE(reminders::load_tasks().empty());
}

TEST_F(StoreTest, SavedFileHasTheExactLayout) {
    TaskRecord t = one_time_task("Caf\xc3\xa9 \xf0\x9f\x8e\x82", "2024-05-15", "09:00:00");
    t["enable_advanced_reminders"] = true;
    t["advanced_reminder_intervals_days"] = {7, 1};
    t["subtasks"] = TaskRecord::array({TaskRecord{{"name", "Call"}, {"status", "pending"}}});
    ASSERT_TRUE(reminders::save_task(t));
    // The emoji is dropped and the blank before it becomes an underscore at the end, which is
    // trimmed; hence no "_" before the extension.
    fs::path path = file("Caf\xc3\xa9.orv");
    ASSERT_TRUE(fs::exists(path)) << "the emoji is no word character";
    std::string bytes = read_text(path);
    // save_task puts both stamps into the caller's record as well, which is why they can be read
    // from t and need not be parsed out of the file.
    std::string created = t["created_at_utc"], updated = t["updated_at_utc"];
    // The fraction is six digits or absent altogether, so code that reads the stamps must accept
    // both forms.
    EXPECT_TRUE(std::regex_match(created, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?)"))) << created;
    const std::string expected =
        "{\n"
        "    \"task_name\": \"Caf\\u00e9 \\ud83c\\udf82\",\n"
        "    \"time\": \"09:00:00\",\n"
        "    \"sound_file\": null,\n"
        "    \"repetition_type\": \"none\",\n"
        "    \"repetition_days\": [],\n"
        "    \"enable_advanced_reminders\": true,\n"
        "    \"advanced_reminder_intervals_days\": [\n"
        "        7,\n"
        "        1\n"
        "    ],\n"
        "    \"target_date\": \"2024-05-15\",\n"
        "    \"notified_final\": false,\n"
        "    \"last_notified_date\": \"\",\n"
        "    \"sent_advanced_reminders\": [],\n"
        "    \"created_at\": \"2024-05-01T08:00:00\",\n"
        "    \"deadline\": null,\n"
        "    \"subtasks\": [\n"
        "        {\n"
        "            \"name\": \"Call\",\n"
        "            \"status\": \"pending\"\n"
        "        }\n"
        "    ],\n"
        "    \"status\": \"pending\",\n"
        "    \"created_at_utc\": \"" + created + "\",\n"
        "    \"updated_at_utc\": \"" + updated + "\"\n"
        "}";
    EXPECT_EQ(bytes, expected);

    // A load gives the letters back and names the file; a second save keeps the first time
    // stamp in its place and appends nothing but the file name.
    auto tasks = reminders::load_tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["task_name"], "Caf\xc3\xa9 \xf0\x9f\x8e\x82");
    EXPECT_EQ(tasks[0]["original_filename"], "Caf\xc3\xa9.orv");
    ASSERT_TRUE(reminders::save_task(tasks[0]));
    TaskRecord again = read_task(path);
    EXPECT_EQ(again["created_at_utc"], created);
    std::vector<std::string> keys;
    for (auto it = again.begin(); it != again.end(); ++it) keys.push_back(it.key());
    // Third from the end, because updated_at_utc and original_filename follow it. Had the second
    // save removed the stamp and added it again, the order would differ.
    EXPECT_EQ(keys[keys.size() - 3], "created_at_utc");
    EXPECT_EQ(keys.back(), "original_filename");
    // The stored file name is replaced by the actual one at every load.
    again["original_filename"] = "elsewhere.orv";
    write_text(path, again.dump());
    EXPECT_EQ(reminders::load_tasks()[0]["original_filename"], "Caf\xc3\xa9.orv");
}

TEST_F(StoreTest, RenamingMovesTheFileAndAClashingNameIsRefused) {
    put_task(one_time_task("Buy milk", "2024-05-15", "09:00:00"));
    TaskRecord t = reminders::load_tasks()[0];
    t["task_name"] = "Buy bread";
    // The second argument is the name the task had before the edit. It leads to the old file,
    // which must go once the new one is written, or the task would exist twice.
    ASSERT_TRUE(reminders::save_task(t, std::string("Buy milk")));
    EXPECT_TRUE(fs::exists(file("Buy_bread.orv")));
    EXPECT_FALSE(fs::exists(file("Buy_milk.orv")));

    t["task_name"] = "Buy bread!";
    // Both names lead to Buy_bread.orv. Here the old file and the new one are the same, so
    // removing the old file after the save would delete the task just written.
    ASSERT_TRUE(reminders::save_task(t, std::string("Buy bread")));
    EXPECT_TRUE(fs::exists(file("Buy_bread.orv")));
    EXPECT_EQ(read_task(file("Buy_bread.orv"))["task_name"], "Buy bread!");

    // Another task whose name leads to the same file is not overwritten.
    TaskRecord other = one_time_task("Buy bread?", "2024-06-01", "10:00:00");
    // A clash is judged by the task_name stored in the file: "Buy bread?" is not "Buy bread!", so
    // the save is refused and the file keeps its content.
    EXPECT_FALSE(reminders::save_task(other));
    EXPECT_EQ(read_task(file("Buy_bread.orv"))["task_name"], "Buy bread!");
    EXPECT_EQ(spoken().back(), "Error saving task file.");
    // Saving the same task again is no clash.
    TaskRecord same = one_time_task("Buy bread!", "2024-06-01", "10:00:00");
    // This record was built afresh and carries no original_filename. The equal task_name is enough
    // to pass as the same task, although date and time differ.
    EXPECT_TRUE(reminders::save_task(same));
}

TEST_F(StoreTest, AWriteFailureKeepsTheOldFile) {
    put_task(one_time_task("Buy milk", "2024-05-15", "09:00:00"));
    fail_writes("disk full");
    TaskRecord t = reminders::load_tasks()[0];
    t["task_name"] = "Buy bread";
    // A rename whose write fails must leave the old file in place. Removing Buy_milk.orv before
    // the new file is stored would lose the task.
    EXPECT_FALSE(reminders::save_task(t, std::string("Buy milk")));
    EXPECT_TRUE(fs::exists(file("Buy_milk.orv")));
    EXPECT_TRUE(logs.contains("Error saving task to "));
    EXPECT_EQ(spoken().back(), "Error saving task file.");
    TaskRecord nameless = TaskRecord::object();
    EXPECT_FALSE(reminders::save_task(nameless));
}

TEST_F(StoreTest, AnUnreadableFileInTheWayIsSetAsideAndSaid) {
    write_text(file("Buy_milk.orv"), "\x01 not a task");
    TaskRecord task = one_time_task("Buy milk", "2024-05-15", "09:00:00");
    // Unlike a clash with another task, unreadable content does not stop the save. The old bytes
    // are kept under another name, the new task takes the file name, and the user hears the name
    // of the copy.
    ASSERT_TRUE(reminders::save_task(task));
    EXPECT_EQ(read_task(file("Buy_milk.orv"))["task_name"], "Buy milk");
    const auto aside = orvane::testing::set_aside_copies(file("Buy_milk.orv"));
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text(aside[0]), "\x01 not a task");
    EXPECT_EQ(spoken(), (std::vector<std::string>{"The task file Buy_milk.orv could not be read. It was kept as " +
                                                  aside[0].filename().string() + "."}));
}

TEST_F(StoreTest, SavesLeaveNoTemporaryFiles) {
    for (int i = 0; i < 5; ++i) put_task(one_time_task("Task " + std::to_string(i), "2024-05-15", "09:00:00"));
    size_t n = 0;
    // The iterator lists every entry, hidden ones too, so a leftover from any of the five saves
    // fails either the extension check or the final count.
    for (const auto& e : fs::directory_iterator(task_dir())) {
        ++n;
        EXPECT_EQ(e.path().extension(), ".orv") << e.path();
    }
    EXPECT_EQ(n, 5u);
}

TEST_F(StoreTest, LoadSkipsOtherFilesAndDamagedOnesWithALogLine) {
    put_task(one_time_task("Good", "2024-05-15", "09:00:00"));
    write_text(file("Notes.txt"), "{}");
    write_text(file("TASK.ORV"), "{}");
    write_text(file("broken.orv"), "{\"task_name\": ");
    write_text(file("latin1.orv"), "{\"task_name\": \"Caf\xe9\"}");
    write_text(file("list.orv"), "[1, 2]");
    write_text(file("compact.orv"), "{\"task_name\":\"Compact\",\"time\":\"10:00:00\"}");
    fs::create_directory(file("folder.orv"));
    // The extension has to be .orv in lower case, so TASK.ORV is passed over like Notes.txt. Four
    // entries fail in different ways: JSON cut short, a byte that is not valid UTF-8, an array
    // where an object is needed, and a directory with a task's name. None of them may stop the
    // rest from loading. The compact file shows that neither the layout nor the full set of fields
    // matters for reading.
    auto tasks = reminders::load_tasks();
    std::set<std::string> names;
    for (const auto& t : tasks) names.insert(t["task_name"]);
    EXPECT_EQ(names, (std::set<std::string>{"Good", "Compact"}));
    for (const char* bad : {"broken.orv", "latin1.orv", "list.orv", "folder.orv"})
        EXPECT_EQ(logs.count(std::string("Error loading task from ") + file(bad).string()), 1u) << bad;
}

// Files left alone are kept from the last load; every kind of change on disk is read again,
// even one that keeps the size and puts the modification time back.
TEST_F(StoreTest, LoadReadsAgainEveryFileThatChangedOnDisk) {
    auto task_time = [](const std::string& file_name) -> std::string {
        for (const auto& t : reminders::load_tasks())
            if (t["original_filename"] == file_name) return t["time"];
        return "gone";
    };
    for (const char* name : {"Saved", "InPlace", "Removed"}) put_task(one_time_task(name, "2024-05-15", "09:00:00"));
    // Older than the file times' granularity, so the load keeps them.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // This load has to come before the changes below: it fills what the later loads could wrongly
    // reuse. Without it they would read each file for the first time and prove nothing.
    ASSERT_EQ(task_time("Saved.orv"), "09:00:00");
    ASSERT_EQ(reminders::load_tasks().size(), 3u);

    put_task(one_time_task("Saved", "2024-05-15", "10:00:00"));
    // Both times have eight characters, so the file keeps its size; neither size nor modification
    // time gives this edit away.
    rewrite_in_place(file("InPlace.orv"), "09:00:00", "11:00:00");
    fs::remove(file("Removed.orv"));
    put_task(one_time_task("Added", "2024-05-15", "12:00:00"));

    EXPECT_EQ(task_time("Saved.orv"), "10:00:00");
    EXPECT_EQ(task_time("InPlace.orv"), "11:00:00");
    EXPECT_EQ(task_time("Removed.orv"), "gone");
    EXPECT_EQ(task_time("Added.orv"), "12:00:00");
    EXPECT_EQ(reminders::load_task("InPlace.orv").value()["time"], "11:00:00");
    EXPECT_FALSE(reminders::load_task("Removed.orv"));
    EXPECT_FALSE(reminders::load_task("../InPlace.orv"));
}

// Changes no notice of the folder tells: a linked file's target replaced or edited in place,
// a file with a second name written through it, the data folder replaced by a copy (a backup
// restored). Each is read at the next load; a save through a link keeps the link.
TEST_F(StoreTest, LoadSeesChangesTheFoldersNoticesDoNotTell) {
    auto time_of = [](const std::string& file_name) -> std::string {
        for (const auto& t : reminders::load_tasks())
            if (t["original_filename"] == file_name) return t["time"];
        return "gone";
    };
    const fs::path synced = home.root() / "synced";
    fs::create_directories(synced);
    write_text(synced / "Linked.orv", one_time_task("Linked", "2024-05-15", "09:00:00").dump(4));
    // The entry in the task folder is only a link, and the content lies in synced. Twin.orv below
    // is one file with two names. In both cases an edit can be made through synced without
    // touching any entry of the task folder.
    fs::create_symlink(synced / "Linked.orv", file("Linked.orv"));
    put_task(one_time_task("Twin", "2024-05-15", "09:00:00"));
    fs::create_hard_link(file("Twin.orv"), synced / "Twin.orv");
    put_task(one_time_task("Plain", "2024-05-15", "09:00:00"));
    // Older than the file times' granularity, so the load keeps them.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ASSERT_EQ(time_of("Linked.orv"), "09:00:00");
    ASSERT_EQ(time_of("Twin.orv"), "09:00:00");

    // Saved the way editors and sync tools save: the old file renamed away, a new one written.
    fs::rename(synced / "Linked.orv", synced / "Linked.orv.bak");
    write_text(synced / "Linked.orv", one_time_task("Linked", "2024-05-15", "11:00:00").dump(4));
    EXPECT_EQ(time_of("Linked.orv"), "11:00:00");
    rewrite_in_place(synced / "Linked.orv", "11:00:00", "11:30:00");
    EXPECT_EQ(time_of("Linked.orv"), "11:30:00");
    rewrite_in_place(synced / "Twin.orv", "09:00:00", "10:00:00");
    EXPECT_EQ(time_of("Twin.orv"), "10:00:00");

    const fs::path data = task_dir().parent_path(), backup = home.root() / "backup";
    // copy_symlinks keeps Linked.orv a link in the copy. Without it the copy would hold a plain
    // file, and the check for a link at the end would fail.
    fs::copy(data, backup, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    rewrite_in_place(backup / "Ann" / "Plain.orv", "09:00:00", "12:00:00");
    fs::rename(data, home.root() / "data.old");
    // The path is the same as before but names another directory, so anything tied to the old
    // directory no longer applies. Plain.orv was edited before the swap, so nothing changes inside
    // the folder afterwards.
    fs::rename(backup, data);
    EXPECT_EQ(time_of("Plain.orv"), "12:00:00");

    auto linked = reminders::load_task("Linked.orv");
    ASSERT_TRUE(linked);
    // The function changes the record and returns true to have it written.
    EXPECT_EQ(reminders::update_task_file(*linked, [](TaskRecord& r) {
                  r["status"] = "in_progress";
                  return true;
              }),
              reminders::UpdateResult::written);
    // symlink_status looks at the link itself, where status would follow it. Replacing the entry
    // by renaming a new file over it would turn the link into a plain file and leave the copy in
    // synced behind.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file("Linked.orv"))));
    EXPECT_EQ(read_task(synced / "Linked.orv")["status"], "in_progress");
}

TEST_F(StoreTest, DeleteTakesOnlyABareTaskFileNameOfTheFolder) {
    put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    write_text(home.product_dir() / "data" / "outside.orv", "{}");
    write_text(home.product_dir() / "config.orv", "{}");
    logs.clear();
    EXPECT_FALSE(reminders::delete_task_by_filename("Nothing.orv"));
    EXPECT_TRUE(logs.lines().empty()) << "a missing file is no error";
    // Parent paths, an absolute path, another extension, ".." and an empty name are all refused.
    // The two outside files exist and end in .orv, so for them only the path can be the reason.
    for (const char* bad : {"../outside.orv", "../../config.orv", "/etc/passwd", "Dentist.txt", "..", ""})
        EXPECT_FALSE(reminders::delete_task_by_filename(bad)) << bad;
    EXPECT_TRUE(fs::exists(home.product_dir() / "data" / "outside.orv"));
    EXPECT_TRUE(fs::exists(home.product_dir() / "config.orv"));
    EXPECT_TRUE(reminders::delete_task_by_filename("Dentist.orv"));
    EXPECT_FALSE(fs::exists(file("Dentist.orv")));

    // A record whose file name points outside the folder does not lead mark-done there.
    TaskRecord forged = one_time_task("Forged", "2024-05-15", "09:00:00");
    forged["original_filename"] = "../outside.orv";
    // Marking a one-time task without steps as done deletes its file, so a forged name would
    // otherwise reach the delete.
    EXPECT_FALSE(reminders::mark_task_as_done(forged).result.done());
    EXPECT_TRUE(fs::exists(home.product_dir() / "data" / "outside.orv"));
}

TEST_F(StoreTest, MarkDone) {
    put_task(one_time_task("Plain", "2024-05-15", "09:00:00"));
    TaskRecord weekly = one_time_task("Weekly", "2024-05-15", "09:00:00");
    weekly["repetition_type"] = "weekly";
    weekly["repetition_days"] = {"Monday"};
    put_task(weekly);
    TaskRecord project = one_time_task("Project", "2024-05-15", "09:00:00");
    project["subtasks"] = TaskRecord::array({TaskRecord{{"name", "a"}, {"status", "completed"}},
                                             TaskRecord{{"name", "b"}, {"status", "pending"}}});
    put_task(project);

    std::map<std::string, TaskRecord> by_name;
    // Loaded records carry original_filename, which ties each one to its file. The map makes the
    // test independent of the order of loading.
    for (auto& t : reminders::load_tasks()) by_name[t["task_name"]] = t;

    std::string weekly_before = read_text(file("Weekly.orv"));
    // A repeating task has no final done state here: the call is refused and the file stays the
    // same to the byte.
    EXPECT_FALSE(reminders::mark_task_as_done(by_name["Weekly"]).result.done());
    EXPECT_EQ(read_text(file("Weekly.orv")), weekly_before);

    // A task with steps is kept and marked completed, and its steps keep their own statuses. Step
    // b stays pending, so the progress of this finished task is still 50.
    EXPECT_TRUE(reminders::mark_task_as_done(by_name["Project"]).result.done());
    TaskRecord done = read_task(file("Project.orv"));
    EXPECT_EQ(done["status"], "completed");
    EXPECT_EQ(done["subtasks"][1]["status"], "pending");

    EXPECT_TRUE(reminders::mark_task_as_done(by_name["Plain"]).result.done());
    EXPECT_FALSE(fs::exists(file("Plain.orv")));

    TaskRecord unsaved = one_time_task("Unsaved", "2024-05-15", "09:00:00");
    // This record never had a file. The outcome is gone, which callers can tell apart from a
    // failed write.
    EXPECT_EQ(reminders::mark_task_as_done(unsaved).result.outcome, store::Outcome::gone);
}

TEST_F(StoreTest, MarkDoneDecidesOnTheFileAsItIsNow) {
    put_task(one_time_task("Plan", "2024-05-15", "09:00:00"));
    TaskRecord held = reminders::load_tasks()[0];
    // Steps were added in the editor after the record was read: the task stays.
    TaskRecord edited = held;
    edited["subtasks"] = TaskRecord::array({TaskRecord{{"name", "step"}, {"status", "pending"}}});
    ASSERT_TRUE(reminders::save_task(edited));
    // Judged by the held record, which has no steps, the file would be deleted and the new step
    // lost with it.
    EXPECT_TRUE(reminders::mark_task_as_done(held).result.done());
    TaskRecord now = read_task(file("Plan.orv"));
    EXPECT_EQ(now["status"], "completed");
    EXPECT_EQ(now["subtasks"].size(), 1u);
}

TEST_F(StoreTest, Snooze) {
    using namespace std::chrono;
    set_now(at(year_month_day{year(2024), May, day(15)}, 14, 20, 5));
    TaskRecord once = one_time_task("Dentist", "2024-05-10", "09:00:00");
    once["notified_final"] = true;
    once["last_notified_date"] = "2024-05-10";
    once["sent_advanced_reminders"] = {7};
    put_task(once);
    TaskRecord weekly = one_time_task("Gym", "", "09:00:00");
    weekly["repetition_type"] = "weekly";
    weekly["repetition_days"] = {"Monday"};
    weekly["last_notified_date"] = "2024-05-13";
    put_task(weekly);
    std::map<std::string, TaskRecord> by_name;
    for (auto& t : reminders::load_tasks()) by_name[t["task_name"]] = t;

    // Snoozing sets the reminder to ten minutes from now, not from its old time: 14:20:05 gives
    // 14:30:05, and the target moves from the 10th to today. Both marks of the last notification
    // are cleared so that the reminder can fire again, while the list of advance reminders already
    // sent stays.
    ASSERT_TRUE(reminders::snooze_task(by_name["Dentist"]).result.done());
    TaskRecord d = read_task(file("Dentist.orv"));
    EXPECT_EQ(d["time"], "14:30:05");
    EXPECT_EQ(d["target_date"], "2024-05-15");
    EXPECT_EQ(d["notified_final"], false);
    EXPECT_EQ(d["last_notified_date"], "");
    EXPECT_EQ(d["sent_advanced_reminders"], TaskRecord::array({7}));

    set_now(at(year_month_day{year(2024), May, day(13)}, 9, 0, 10));
    // For a repeating task the time changes but the empty target date stays empty. It was already
    // notified on this same Monday, so last_notified_date has to be cleared for it to come up
    // again today.
    ASSERT_TRUE(reminders::snooze_task(by_name["Gym"]).result.done());
    TaskRecord g = read_task(file("Gym.orv"));
    EXPECT_EQ(g["time"], "09:10:10");
    EXPECT_EQ(g["target_date"], "");
    EXPECT_EQ(g["last_notified_date"], "");

    // Shortly before midnight the snoozed reminder belongs to the next day.
    set_now(at(year_month_day{year(2024), May, day(15)}, 23, 55));
    by_name["Dentist"] = read_task(file("Dentist.orv"));
    // The file name is filled in by hand, as load_tasks would do it, because this record was read
    // straight from the file.
    by_name["Dentist"]["original_filename"] = "Dentist.orv";
    ASSERT_TRUE(reminders::snooze_task(by_name["Dentist"]).result.done());
    d = read_task(file("Dentist.orv"));
    EXPECT_EQ(d["time"], "00:05:00");
    EXPECT_EQ(d["target_date"], "2024-05-16");

    // A task deleted meanwhile is not brought back.
    ASSERT_TRUE(reminders::delete_task_by_filename("Dentist.orv"));
    // The record in memory is still complete, so writing it out would create the file again. The
    // missing file has to decide.
    EXPECT_EQ(reminders::snooze_task(by_name["Dentist"]).result.outcome, store::Outcome::gone);
    EXPECT_FALSE(fs::exists(file("Dentist.orv")));
}

TEST_F(StoreTest, SnoozeKeepsAnEditMadeMeanwhile) {
    put_task(one_time_task("Dentist", "2024-05-10", "09:00:00"));
    TaskRecord held = reminders::load_tasks()[0];
    TaskRecord edited = held;
    edited["sound_file"] = "/home/ann/bell.wav";
    edited["subtasks"] = TaskRecord::array({TaskRecord{{"name", "Bring card"}, {"status", "pending"}}});
    ASSERT_TRUE(reminders::save_task(edited));
    // The held record knows neither the sound nor the step. The snooze has to apply its changes to
    // the file's present content; the clock stands at 12:00:00 here, hence 12:10:00 below.
    ASSERT_TRUE(reminders::snooze_task(held).result.done());
    TaskRecord now = read_task(file("Dentist.orv"));
    EXPECT_EQ(now["sound_file"], "/home/ann/bell.wav");
    EXPECT_EQ(now["subtasks"].size(), 1u);
    EXPECT_EQ(now["time"], "12:10:00");
}

}  // namespace
