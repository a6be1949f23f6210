/*
 * Checks reading, removing, replacing and setting aside files against a real temporary folder that
 * each test makes for itself. Most tests prepare files, links or folders, make one call and then
 * compare both the content and the sorted list of names in the folder, which is how a leftover
 * temporary file is noticed. Failures are produced by the file system itself: folders in the way,
 * link loops, a limit on file size. The later tests cover writers that run side by side and the
 * clean-up after interrupted saves, where age and file locks decide what may go.
 */
#include "common/fileio.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace orvane;
using orvane::fileio::ReadStatus;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

// Directory iteration has no defined order, so the names are sorted to be comparable with a fixed
// list. Dot files and folders are included, which makes a forgotten temporary file show up.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Limits the size of any file this process writes, so a large write fails with EFBIG even
// for root (permissions cannot make a write fail when tests run as root).
class FileSizeLimit {
public:
    // The limit holds for the whole process, the test's own output files included, so an object of
    // this class should live in a small block around the write under test.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. It has to be ignored before the limit is lowered,
        // so that a write past the limit returns an error instead.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the old values keeps the hard limit as it was. Lowering just the soft
        // limit lets the destructor raise it again without privileges.
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        // The limit goes back first, while the signal is still ignored, so no write can meet the
        // low limit with the old handler in place.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

}  // namespace

TEST(ReadFile, ReturnsEveryByte) {
    TempHome home;
    // The explicit length is needed because the text holds a zero byte: without it the string
    // would end after "line", at 14 bytes. The 20 bytes are the 19 written characters and the
    // literal's own closing zero.
    std::string data("line one\r\nline\0two\n", 20);
    data += std::string(200000, 'x');  // more than one read() worth
    write_text(home.root() / "f.bin", data);
    auto r = fileio::read_file(home.root() / "f.bin");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.data, data);

    // An empty file is a success with no data. The status alone tells it from a missing file,
    // whose data is empty too.
    write_text(home.root() / "empty", "");
    auto e = fileio::read_file(home.root() / "empty");
    EXPECT_TRUE(e.ok());
    EXPECT_EQ(e.data, "");
}

// "Missing" means that nothing stands at the path, "unreadable" that something is there or in the
// way but gives no content. The dangling link is the delicate case: opening it fails with the same
// ENOENT as an absent file, so that error code alone cannot separate the two.
TEST(ReadFile, TellsMissingFromUnreadable) {
    TempHome home;
    const fs::path root = home.root();
    write_text(root / "plain", "x");
    fs::create_directories(root / "folder");
    fs::create_symlink(root / "nowhere", root / "dangling");
    // The link names itself, so following it never reaches a file and the system gives up with
    // ELOOP.
    fs::create_symlink(root / "loop", root / "loop");

    struct Case {
        const char* what;
        fs::path path;
        ReadStatus expected;
    };
    const Case cases[] = {
        {"missing file", root / "absent.json", ReadStatus::missing},
        {"missing folder", root / "no" / "such" / "file", ReadStatus::missing},
        {"a folder", root / "folder", ReadStatus::unreadable},
        {"a file used as a folder", root / "plain" / "child", ReadStatus::unreadable},
        {"a link to nothing", root / "dangling", ReadStatus::unreadable},
        {"a link loop", root / "loop", ReadStatus::unreadable},
    };
    for (const auto& c : cases) {
        auto r = fileio::read_file(c.path);
        EXPECT_EQ(r.status, c.expected) << c.what;
        // A failed read hands out no partial data, whatever the reason.
        EXPECT_EQ(r.data, "") << c.what;
        if (c.expected == ReadStatus::unreadable) {
            EXPECT_FALSE(r.error.empty()) << c.what;
        }
    }
}

TEST(RemoveFile, RemovesFilesOnlyAndTellsWhatHappened) {
    TempHome home;
    const fs::path file = home.root() / "a.json";
    const fs::path folder = home.root() / "b.json";
    write_text(file, "x");
    // The folder has a file-like name and is not empty, so a removal that went into folders would
    // be seen by the loss of "inside".
    fs::create_directories(folder / "inside");
    auto removed = fileio::remove_file(file);
    EXPECT_TRUE(removed.ok() && removed.removed);
    EXPECT_FALSE(fs::exists(file));
    // Removing what is not there counts as success: ok() tells that nothing went wrong, removed
    // whether a file actually went.
    auto missing = fileio::remove_file(file);
    EXPECT_TRUE(missing.ok() && !missing.removed);
    auto refused = fileio::remove_file(folder);
    // The expectation holds just when ok() and removed are both false.
    EXPECT_FALSE(refused.ok() || refused.removed);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_TRUE(fs::exists(folder / "inside"));
}

TEST(WriteAtomic, CreatesAndReplacesLeavingNoTemporaryFile) {
    TempHome home;
    const fs::path target = home.root() / "data" / "notes.json";
    // The folder has to exist beforehand, as write_atomic does not create it.
    fs::create_directories(target.parent_path());

    ASSERT_TRUE(fileio::write_atomic(target, "first").ok());
    EXPECT_EQ(read_text(target), "first");
    // The length of 9 keeps the zero byte and all that follows it. The line ending must come back
    // as "\r\n", unchanged.
    ASSERT_TRUE(fileio::write_atomic(target, std::string("se\0cond\r\n", 9)).ok());
    EXPECT_EQ(read_text(target), std::string("se\0cond\r\n", 9));
    ASSERT_TRUE(fileio::write_atomic(target, "").ok());
    EXPECT_EQ(read_text(target), "");
    // Three saves went through this folder, and any temporary file they left would be listed here.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"notes.json"});
}

TEST(WriteAtomic, KeepsThePermissionsOfTheFileItReplaces) {
    TempHome home;
    const fs::path key = home.root() / "secret.key";
    write_text(key, "old");
    // Owner-only access differs from what a new file gets below, so it can survive the save just
    // if the mode is carried over from the old file.
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(fileio::write_atomic(key, "new").ok());
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const fs::path fresh = home.root() / "fresh.txt";
    // With no mode given, a new file ends up as 0644: its owner reads and writes, others read.
    ASSERT_TRUE(fileio::write_atomic(fresh, "x").ok());
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    const fs::path private_file = home.root() / "private.key";
    // The third argument is the mode for a file that does not exist yet.
    ASSERT_TRUE(fileio::write_atomic(private_file, "x", 0600).ok());
    EXPECT_EQ(fs::status(private_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A file kept elsewhere (a synced folder) through a symbolic link stays linked: the save
// replaces the target, its temporary file beside it, and never the link.
TEST(WriteAtomic, WritesThroughSymbolicLinksToTheirTarget) {
    // The first three links end at the same existing file, one of them by way of another link. The
    // fourth points to a file that is not there yet, and the save has to create it at the far end.
    TempHome home;
    const fs::path here = home.root() / "here", synced = home.root() / "synced";
    fs::create_directories(here);
    fs::create_directories(synced / "deeper");
    write_text(synced / "deeper" / "tasks.json", "old");
    struct Case {
        const char* name;
        fs::path link_to;  // what the link holds
        fs::path target;   // the file the save must write
    } cases[] = {
        {"absolute", synced / "deeper" / "tasks.json", synced / "deeper" / "tasks.json"},
        {"relative", fs::path("..") / "synced" / "deeper" / "tasks.json", synced / "deeper" / "tasks.json"},
        {"chain", here / "absolute", synced / "deeper" / "tasks.json"},
        {"dangling", synced / "new.json", synced / "new.json"},
    };
    for (const auto& c : cases) fs::create_symlink(c.link_to, here / c.name);
    for (const auto& c : cases) {
        // Three cases write the same target one after another, so each needs its own text to prove
        // that its save arrived.
        const std::string text = std::string("via ") + c.name;
        ASSERT_TRUE(fileio::write_atomic(here / c.name, text).ok()) << c.name;
        // symlink_status looks at the link itself, where status would follow it and describe the
        // target.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(here / c.name))) << c.name;
        EXPECT_EQ(fs::read_symlink(here / c.name), c.link_to) << c.name;
        EXPECT_EQ(read_text(c.target), text) << c.name;
    }
    // Neither the folder of the links nor that of the targets may keep a temporary file.
    EXPECT_EQ(names_in(here), (std::vector<std::string>{"absolute", "chain", "dangling", "relative"}));
    EXPECT_EQ(names_in(synced), (std::vector<std::string>{"deeper", "new.json"}));
    EXPECT_EQ(names_in(synced / "deeper"), std::vector<std::string>{"tasks.json"});

    // A loop of links is refused and left as it is.
    fs::create_symlink(here / "loop_b", here / "loop_a");
    fs::create_symlink(here / "loop_a", here / "loop_b");
    EXPECT_FALSE(fileio::write_atomic(here / "loop_a", "x").ok());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(here / "loop_a")));
}

// A file with a second name is replaced whole, as any other: the other name keeps what it
// held, and the log says so.
TEST(WriteAtomic, AHardLinkedFileIsReplacedAndTheOtherNameKeepsItsContent) {
    TempHome home;
    orvane::testing::LogCapture logs;
    const fs::path file = home.root() / "task.orv", other = home.root() / "copy.orv";
    write_text(file, "old");
    fs::create_hard_link(file, other);
    ASSERT_TRUE(fileio::write_atomic(file, "new").ok());
    // The new content is a new file put under the old name. The other name still refers to the old
    // file, which explains both its old text and the link count of 1.
    EXPECT_EQ(read_text(file), "new");
    EXPECT_EQ(read_text(other), "old");
    EXPECT_EQ(fs::hard_link_count(file), 1u);
    EXPECT_EQ(logs.count(file.string() + " had other names (hard links)"), 1u);
    // After the first save the file has a single name, so the second has nothing to report and the
    // count of log lines stays at 1.
    ASSERT_TRUE(fileio::write_atomic(file, "newer").ok());
    EXPECT_EQ(logs.count("had other names"), 1u);
}

TEST(WriteAtomic, FailureReportsAndKeepsWhatWasThere) {
    TempHome home;
    const fs::path root = home.root();

    // A file where the folder must be.
    write_text(root / "blocker", "I am a file");
    // The path needs "blocker" to be a folder, so no temporary file can be made beside the target.
    auto blocked = fileio::write_atomic(root / "blocker" / "config.ini", "data");
    EXPECT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error, "");
    EXPECT_EQ(read_text(root / "blocker"), "I am a file");

    // The folder does not exist: it is not created.
    EXPECT_FALSE(fileio::write_atomic(root / "absent" / "config.ini", "data").ok());
    EXPECT_FALSE(fs::exists(root / "absent"));

    // A folder in place of the target.
    fs::create_directories(root / "target" / "inside");
    EXPECT_FALSE(fileio::write_atomic(root / "target", "data").ok());
    EXPECT_TRUE(fs::is_directory(root / "target" / "inside"));
    // "appdata" and "home" belong to the temporary home. The exact list shows that none of the
    // refused saves left a file behind.
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"appdata", "blocker", "home", "target"}));
}

TEST(WriteAtomic, WriteThatFailsHalfwayKeepsTheOldFile) {
    TempHome home;
    const fs::path dir = home.root() / "data";
    fs::create_directories(dir);
    const fs::path target = dir / "diary.dat";
    write_text(target, "the old, complete record");

    std::string err;
    {
        // 4096 of the 100000 bytes fit, so the write fails partway and not at the start. The block
        // ends before the checks, which puts the normal limit back; the error text is therefore
        // kept in a variable outside.
        FileSizeLimit limit(4096);
        err = fileio::write_atomic(target, std::string(100000, 'n')).error;
    }
    EXPECT_NE(err, "");
    EXPECT_EQ(read_text(target), "the old, complete record");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"diary.dat"});
}

// A content written in parts: the target keeps its old content until the commit, and a writer
// given up, or one whose part could not be written, leaves nothing behind.
TEST(AtomicWriter, PartsReachTheTargetOnlyAtTheCommit) {
    TempHome home;
    const fs::path dir = home.root() / "program";
    fs::create_directories(dir);
    const fs::path target = dir / "Updater.exe";
    write_text(target, "old program");
    {
        // The sequence is construct, check ok(), write the parts, commit. Being destroyed without
        // a commit means giving up.
        fileio::AtomicWriter writer(target, 0755);
        ASSERT_TRUE(writer.ok()) << writer.error();
        // The temporary file must be in the target's folder, because a rename replaces a file in
        // one step just within one file system.
        EXPECT_EQ(writer.temporary().parent_path(), dir);
        EXPECT_TRUE(writer.write("new "));
        EXPECT_TRUE(writer.write("program"));
        // The parts can be read back at once, so write() does not hold them in a buffer of its own
        // until the commit.
        EXPECT_EQ(read_text(writer.temporary()), "new program");
        EXPECT_EQ(read_text(target), "old program");
        EXPECT_TRUE(writer.commit().ok());
    }
    EXPECT_EQ(read_text(target), "new program");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"Updater.exe"});

    {
        // No commit follows: leaving the block has to delete the temporary file with its half
        // content.
        fileio::AtomicWriter given_up(target);
        given_up.write("half of a download");
    }
    std::string err;
    {
        FileSizeLimit limit(4096);
        fileio::AtomicWriter too_large(target);
        EXPECT_FALSE(too_large.write(std::string(100000, 'n')));
        // A writer stays failed after one bad part. Were the commit to go through anyway, a
        // truncated file would replace a complete one.
        EXPECT_FALSE(too_large.write("more"));
        err = too_large.commit().error;
    }
    EXPECT_NE(err, "");
    EXPECT_EQ(read_text(target), "new program");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"Updater.exe"});

    // A new file gets the mode asked for.
    const fs::path fresh = dir / "fresh.exe";
    fileio::AtomicWriter writer(fresh, 0755);
    // A commit without any part is valid and creates an empty file, here with the requested 0755.
    ASSERT_TRUE(writer.commit().ok());
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
}

TEST(WriteAtomic, ReadersNeverSeeAHalfWrittenFile) {
    TempHome home;
    // Each version of the file is 65536 copies of a single letter. A reader that met a
    // half-written or mixed state would find another size or a second letter.
    const fs::path target = home.root() / "shared.json";
    const size_t size = 64 * 1024;
    ASSERT_TRUE(fileio::write_atomic(target, std::string(size, 'a')).ok());

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The reader goes on until the writers have finished, so its reads fall among the 60 saves of
    // four threads with 15 rounds each.
    std::thread reader([&] {
        while (!done) {
            auto r = fileio::read_file(target);
            // The order of the tests matters: the size is checked before data[0] is used, so empty
            // data is never indexed.
            if (!r.ok() || r.data.size() != size || r.data.find_first_not_of(r.data[0]) != std::string::npos) ++torn;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < 4; ++w) {
        // The number w is captured by value because the loop changes it while the threads run. The
        // rest is shared by reference and outlives the threads, which are joined below.
        writers.emplace_back([&, w] {
            for (int i = 0; i < 15; ++i)
                if (!fileio::write_atomic(target, std::string(size, static_cast<char>('b' + w))).ok()) ++failures;
        });
    }
    for (auto& t : writers) t.join();
    // Set after the writers are joined and before the reader is, or the reader's loop would never
    // end.
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(names_in(home.root()), (std::vector<std::string>{"appdata", "home", "shared.json"}));
}

TEST(SetAside, MovesTheFileToADatedNameWithoutOverwritingAnEarlierOne) {
    TempHome home;
    const fs::path file = home.root() / "config.ini";
    write_text(file, "damaged one");
    // The two calls usually fall within the same second and would then get the same dated name, so
    // the second needs a number at its end. The pattern below allows for it: config.ini.damaged-,
    // eight digits, six digits and perhaps "-1".
    fs::path first = fileio::set_aside(file).path;
    write_text(file, "damaged two");
    fs::path second = fileio::set_aside(file).path;

    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(first.parent_path(), home.root());
    EXPECT_TRUE(std::regex_match(first.filename().string(), std::regex(R"(config\.ini\.damaged-\d{8}-\d{6}(-\d+)?)")))
        << first;
    EXPECT_EQ(read_text(first), "damaged one");
    EXPECT_EQ(read_text(second), "damaged two");

    auto absent = fileio::set_aside(home.root() / "absent.ini");
    // With nothing to move, the result has an error and no path, so an empty path can be read as
    // "not kept".
    EXPECT_FALSE(absent.ok());
    EXPECT_TRUE(absent.path.empty());
    EXPECT_NE(absent.error, "");

    // A file whose name leaves no room for the date is still kept, under a shortened name.
    const fs::path long_file = home.root() / (std::string(240, 'n') + ".json");
    write_text(long_file, "damaged three");
    fs::path third;
    ASSERT_NO_THROW(third = fileio::set_aside(long_file).path);
    ASSERT_FALSE(third.empty());
    EXPECT_FALSE(fs::exists(long_file));
    EXPECT_EQ(third.parent_path(), home.root());
    EXPECT_LE(third.filename().string().size(), 255u);
    EXPECT_NE(third.filename().string().find(".damaged-"), std::string::npos);
    EXPECT_EQ(read_text(third), "damaged three");
}

TEST(StaleTemporaries, OnlyOldTemporariesOfInterruptedSavesGo) {
    TempHome home;
    const auto dir = home.root();
    // Five minutes is old enough for the clean-up, while a file written just now counts as
    // possibly still in use.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    // A temporary name is a dot, a file name, ".tmp" and then digits to the end. The last five
    // rows each break one part of that rule, and they are old, so their name alone must save them.
    const struct {
        const char* name;
        bool old;
        bool removed;
    } files[] = {
        {".config.ini.tmp123456", true, true},
        {".user_events.json.tmp9", true, true},
        {".config.ini.tmp777", false, false},  // a save under way
        {"config.ini", true, false},
        {".config.ini.tmpx1", true, false},
        {".tmp123", true, false},
        {"notes.tmp123", true, false},
        {".config.ini.tmp", true, false},
    };
    for (const auto& f : files) {
        write_text(dir / f.name, "x");
        // Writing sets the time to now, so the age can be given just after the content.
        if (f.old) std::filesystem::last_write_time(dir / f.name, old);
    }
    std::filesystem::create_directory(dir / ".folder.tmp42");
    // The folder has a matching name and a matching age, which leaves its being a folder as the
    // reason it stays.
    std::filesystem::last_write_time(dir / ".folder.tmp42", old);

    auto removed = fileio::remove_stale_temporaries(dir);
    // The order of the returned names is not part of the promise.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{".config.ini.tmp123456", ".user_events.json.tmp9"}));
    for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(dir / f.name), !f.removed) << f.name;
    EXPECT_TRUE(std::filesystem::exists(dir / ".folder.tmp42"));
    // A folder that does not exist yields an empty list and no exception.
    EXPECT_TRUE(fileio::remove_stale_temporaries(dir / "missing").empty());
}

TEST(StaleTemporaries, ASaveRemovesWhatKilledSavesOfItsFileLeftButNotASaveUnderWay) {
    TempHome home;
    const auto dir = home.root();
    // A killed save a moment ago, one of an hour ago, another file's, and one a save in
    // another process is writing now (it holds the lock).
    write_text(dir / ".notes.dat.tmp123", std::string(4096, 'x'));
    write_text(dir / ".notes.dat.tmp77", "old");
    // One leftover is an hour old and one is fresh, and a save removes both. Unlike the general
    // clean-up it does not go by age: a lock on the file is what marks a save under way.
    fs::last_write_time(dir / ".notes.dat.tmp77", fs::file_time_type::clock::now() - std::chrono::hours(1));
    write_text(dir / ".notes.dat.tmp5", "being written");
    write_text(dir / ".period.json.tmp9", "another file's");
    write_text(dir / ".notes.dat.tmpx", "not a temporary name");
    // An flock lock belongs to the opened file, not to the process. This separate open therefore
    // conflicts with one made inside write_atomic just as another process would.
    const int held = ::open((dir / ".notes.dat.tmp5").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(fileio::write_atomic(dir / "notes.dat", "notes").ok());
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{".notes.dat.tmp5", ".notes.dat.tmpx", ".period.json.tmp9",
                                                       "appdata", "home", "notes.dat"}));
    // The start's clean-up leaves it too while it is held, and takes it once its save is gone.
    fs::last_write_time(dir / ".notes.dat.tmp5", fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_TRUE(fileio::remove_stale_temporaries(dir).empty());
    EXPECT_TRUE(fs::exists(dir / ".notes.dat.tmp5"));
    ::close(held);
    // Closing the descriptor released the lock, so the next save of notes.dat may take the file
    // away. The names that do not match and the other file's temporary still stay.
    ASSERT_TRUE(fileio::write_atomic(dir / "notes.dat", "notes again").ok());
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{".notes.dat.tmpx", ".period.json.tmp9", "appdata", "home", "notes.dat"}));
    EXPECT_EQ(read_text(dir / "notes.dat"), "notes again");
}
