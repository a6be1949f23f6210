// The diary store and notes.dat: the exact plaintext, the files it refuses to overwrite, the
// older note form, the note operations with their rollback, mood counts and the snapshot.
#include "data/notes.h"

#include <atomic>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "common/crypto.h"
#include "diary_env.h"
#include "log_capture.h"

namespace fs = std::filesystem;
using namespace orvane;
using notes::NoteManager;
using notes::Tree;
using orvane::testing::DiaryEnv;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::write_text;

namespace {

// Builds a moment from calendar fields taken as local time, with no zone conversion, so the keys
// can be read off the arguments: at(2025, 3, 14, 21, 7, 33, 250114) is stored under
// 2025/03/14/21:07:33.250114.
notes::Moment at(int y, unsigned mo, unsigned d, int h, int mi, int s, long us) {
    using namespace std::chrono;
    return local_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) + microseconds(us);
}

// A note as the user saw it in the diary (one they never saw when it is not there).
notes::SeenNote seen(const NoteManager& diary, const std::string& y, const std::string& m, const std::string& d,
                     const std::string& t) {
    // For a path that holds no note, value_or supplies a made-up note, so update and delete can
    // also be called on missing paths and their own lookup is what gets tested.
    return {y, m, d, t, diary.get_note_by_path(y, m, d, t).value_or(Tree{{"text", "never seen"}, {"mood", "happy"}})};
}

// Passes the content of the note as seen for the second argument, so the edit starts from exactly
// what the diary showed. True only if the update was completed.
bool edited(NoteManager& diary, const notes::SeenNote& note, const std::string& text, const std::string& mood) {
    return diary.update_note(note, note.note, text, mood).done();
}

// Googletest builds a new fixture for each test, so no test inherits another's files or log lines.
// Members are destroyed in reverse order: the log capture ends before the environment does.
class Notes : public ::testing::Test {
protected:
    DiaryEnv env;
    LogCapture logs;
};

}  // namespace

TEST_F(Notes, TheFileIsOneTokenOfTheSortedAsciiTreeAndReadsBackIdentical) {
    {
        // The block ends this diary's life before the file is read, so the checks below rest on
        // what the two adds saved.
        NoteManager diary;
        EXPECT_FALSE(fs::exists(env.notes_file()));  // nothing written before the first note
        // The later year is added first, so the sorted order expected below cannot come from
        // insertion order. The outer spaces and the last newline must be stripped, while the inner
        // newline stays.
        ASSERT_TRUE(diary.add_note(at(2025, 3, 14, 21, 7, 33, 250114), "  caf\xc3\xa9 \xf0\x9f\x98\x80\nline two\n",
                                   "happy"));
        ASSERT_TRUE(diary.add_note(at(2024, 12, 1, 8, 0, 0, 5), "\"quoted\"\ttab", "ordinary"));
    }
    const std::string token = read_text(env.notes_file());
    // These are the characters of URL-safe base64. A line break, a header or any readable JSON
    // around the token would fail here.
    EXPECT_TRUE(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=") ==
                std::string::npos);
    // Keys are sorted at each level, the indent is four spaces and no newline ends the text.
    // Characters outside ASCII are escaped, the emoji as two halves: U+1F600 less 0x10000 is
    // 0xF600, whose upper ten bits 0x3D give d83d and lower ten 0x200 give de00.
    const std::string expected =
        "{\n"
        "    \"2024\": {\n"
        "        \"12\": {\n"
        "            \"01\": {\n"
        "                \"08:00:00.000005\": {\n"
        "                    \"mood\": \"ordinary\",\n"
        "                    \"text\": \"\\\"quoted\\\"\\ttab\"\n"
        "                }\n"
        "            }\n"
        "        }\n"
        "    },\n"
        "    \"2025\": {\n"
        "        \"03\": {\n"
        "            \"14\": {\n"
        "                \"21:07:33.250114\": {\n"
        "                    \"mood\": \"happy\",\n"
        "                    \"text\": \"caf\\u00e9 \\ud83d\\ude00\\nline two\"\n"
        "                }\n"
        "            }\n"
        "        }\n"
        "    }\n"
        "}";
    EXPECT_EQ(DiaryEnv::open(env.notes_file()), expected);

    DiaryEnv::forget();  // a restart
    NoteManager again;
    // The pair is listed in the order of the sorted file, mood before text. Notes that were added
    // in memory are compared text first in the other tests.
    EXPECT_EQ(again.get_note_by_path("2025", "03", "14", "21:07:33.250114"),
              (Tree{{"mood", "happy"}, {"text", "caf\xc3\xa9 \xf0\x9f\x98\x80\nline two"}}));
    EXPECT_FALSE(again.file_unreadable());
    // Saved twice, the same tree gives two different files that read alike.
    const std::string first = read_text(env.notes_file());
    // A Fernet token carries its creation time and a random initialisation vector, so unchanged
    // notes still encrypt to different bytes. Only the opened text can be compared for equality.
    ASSERT_TRUE(again.save_notes());
    EXPECT_NE(read_text(env.notes_file()), first);
    EXPECT_EQ(DiaryEnv::open(env.notes_file()), expected);
    struct stat st {};
    ASSERT_EQ(stat(env.notes_file().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds. What remains must be read and
    // write for the owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Notes, EmptyOldAndAncientFilesLoad) {
    // A zero-length file: empty, and the next save replaces it.
    write_text(env.notes_file(), "");
    {
        NoteManager diary;
        EXPECT_TRUE(logs.contains("is empty. Starting with empty notes."));
        EXPECT_TRUE(diary.get_all_notes_structured()->empty());
        ASSERT_TRUE(diary.add_note(at(2025, 1, 2, 3, 4, 5, 6), "x", "sad"));
        // Adding and then deleting one note forces two saves and leaves an empty tree, so the file
        // must end as an encrypted "{}" and no longer as zero bytes.
        ASSERT_TRUE(diary.delete_note(seen(diary, "2025", "01", "02", "03:04:05.000006")).done());
    }
    EXPECT_EQ(DiaryEnv::open(env.notes_file()), "{}");

    // Older notes are bare texts: converted in memory only, written in the new form next time.
    const std::string old_form = R"({"2023": {"07": {"09": {"10:00:00.000000": "  as it was  "}}}})";
    // The creation time 0 and the fixed 16-byte initialisation vector are given by hand, which
    // makes this token the same on each run.
    const std::string old_token = crypto::fernet_encrypt_at(old_form, DiaryEnv::key(), 0, std::string(16, 'i')).value();
    write_text(env.notes_file(), old_token);  // and made in 1970: no age limit
    // The first diary in this test has logged already. Clearing here lets the count of one below
    // speak for this load alone.
    logs.clear();
    NoteManager diary;
    EXPECT_EQ(logs.count("Migrated old note formats to new structure in memory."), 1u);
    // Migration wraps the bare text without stripping it, unlike add_note, and gives it the mood
    // "ordinary".
    EXPECT_EQ(diary.get_note_by_path("2023", "07", "09", "10:00:00.000000"),
              (Tree{{"text", "  as it was  "}, {"mood", "ordinary"}}));
    EXPECT_EQ(read_text(env.notes_file()), old_token);
    // Saving one new note writes the whole tree, so the converted old note reaches the file along
    // with it.
    ASSERT_TRUE(diary.add_note(at(2023, 7, 9, 11, 0, 0, 0), "new", "happy"));
    // The searched piece spans the line break and the indent, so it matches only when this mood
    // and this text stand next to each other in the same note.
    EXPECT_NE(DiaryEnv::open(env.notes_file())->find("\"mood\": \"ordinary\",\n"
                                                     "                    \"text\": \"  as it was  \""),
              std::string::npos);
}

// Each case must leave the diary empty in memory, flagged as unreadable and refusing to save, with
// the file's bytes as they were. Without that refusal, the first new note would replace everything
// the file held.
TEST_F(Notes, AFileThatCannotBeReadIsNeverWrittenOverAndTheUserIsToldOnce) {
    // One unreadable file: make writes it to the notes path, and logged is a piece of the message
    // that loading it must leave.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* logged;
    };
    const fs::path file = env.notes_file();
    // The cases fail at successive stages. The first two cannot be decrypted; the next decrypts
    // but is cut-off JSON; then come valid JSON of the wrong outer type and a month that is no
    // object. The stray byte 0xff is inside a good token, yet it is reported as a decryption
    // failure because the plaintext must be UTF-8.
    const Case cases[] = {
        {"another key",
         [&] { write_text(file, crypto::fernet_encrypt("{}", std::string(32, 'k')).value()); },
         "could not be loaded due to decryption error. Backup the file if it contains important data."},
        {"damaged", [&] { write_text(file, "gAAAAA-not-a-token"); }, "Failed to decrypt notes data: "},
        {"not JSON", [&] { DiaryEnv::seal(file, "{\"2025\": "); }, "Error loading or parsing notes from '"},
        {"not an object", [&] { DiaryEnv::seal(file, "[1, 2]"); }, "Unexpected error loading notes from '"},
        {"a month that is a number", [&] { DiaryEnv::seal(file, R"({"2025": {"03": 7}})"); },
         "Unexpected error loading notes from '"},
        {"not UTF-8", [&] { DiaryEnv::seal(file, "{\"\xff\": {}}"); }, "Failed to decrypt notes data: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file);
        c.make();
        // Read after make has run, since encrypting gives a different token each time and the
        // expected bytes cannot be written down beforehand.
        const std::string before = read_text(file);
        logs.clear();
        NoteManager diary;
        EXPECT_TRUE(logs.contains(c.logged));
        EXPECT_TRUE(diary.file_unreadable());
        EXPECT_TRUE(diary.get_all_notes_structured()->empty());
        // The add fails because its save is refused. The direct save on the next line shows that
        // the refusal lies in saving itself and not just in adding.
        EXPECT_FALSE(diary.add_note(at(2025, 1, 1, 0, 0, 0, 0), "kept?", "happy"));
        EXPECT_FALSE(diary.save_notes());
        EXPECT_TRUE(logs.contains("was not overwritten: it could not be read when the diary was loaded."));
        EXPECT_TRUE(diary.get_all_notes_structured()->empty());  // the refused note is not kept
        EXPECT_EQ(read_text(file), before);
    }
    // A folder where the file must be: unreadable as well.
    fs::remove_all(file);
    // A directory cannot be read as a file, and loading must leave it in place and not clear it
    // away.
    fs::create_directory(file);
    NoteManager diary;
    EXPECT_TRUE(diary.file_unreadable());
    EXPECT_TRUE(fs::is_directory(file));
    // A readable diary has nothing to tell.
    fs::remove_all(file);
    // Nothing exists at the path now. A missing file is a new diary, which is different from one
    // that cannot be read.
    NoteManager fine;
    EXPECT_FALSE(fine.file_unreadable());
}

TEST_F(Notes, AddUpdateAndDeleteKeepTheirKeysAndPruneEmptyLevels) {
    NoteManager diary;
    ASSERT_TRUE(diary.add_note(at(2025, 3, 14, 9, 0, 0, 1), "  two words\non two lines\n", "happy"));
    // The bytes c2 a0 are a no-break space, which counts as blank too. A note with no text left is
    // still kept under its time, with its mood.
    ASSERT_TRUE(diary.add_note(at(2025, 3, 14, 10, 0, 0, 2), " \t\n\xc2\xa0 ", "sad"));  // blank: stored empty
    ASSERT_TRUE(diary.add_note(at(2026, 1, 1, 0, 0, 0, 0), "new year", "happy"));
    EXPECT_EQ(diary.get_note_by_path("2025", "03", "14", "09:00:00.000001"),
              (Tree{{"text", "two words\non two lines"}, {"mood", "happy"}}));
    EXPECT_EQ(diary.get_note_by_path("2025", "03", "14", "10:00:00.000002"), (Tree{{"text", ""}, {"mood", "sad"}}));

    // An update strips the new text as an add does, and the note keeps the time key it was created
    // under.
    ASSERT_TRUE(edited(diary, seen(diary, "2025", "03", "14", "09:00:00.000001"), "  changed ", "angry"));
    EXPECT_EQ(diary.get_note_by_path("2025", "03", "14", "09:00:00.000001"),
              (Tree{{"text", "changed"}, {"mood", "angry"}}));

    const std::string file_before = read_text(env.notes_file());
    logs.clear();
    // The two missing paths break off at different depths: here the day 15 is absent, in the
    // delete below the whole year 2024.
    EXPECT_FALSE(edited(diary, seen(diary, "2025", "03", "15", "09:00:00.000001"), "x", "happy"));
    EXPECT_TRUE(logs.contains("Attempted to update non-existent note at path: 2025/03/15/09:00:00.000001"));
    EXPECT_FALSE(diary.delete_note(seen(diary, "2024", "03", "14", "09:00:00.000001")).done());
    EXPECT_TRUE(logs.contains("Attempted to delete non-existent note at path: 2024/03/14/09:00:00.000001"));
    // Every save yields a new token, so equal bytes prove that the refused calls did not save at
    // all, not even the same content.
    EXPECT_EQ(read_text(env.notes_file()), file_before);
    EXPECT_FALSE(diary.get_note_by_path("2025", "03", "14", "11:00:00.000000"));

    // One of two notes of a day goes alone; the last note of a year takes its day, month and year.
    ASSERT_TRUE(diary.delete_note(seen(diary, "2025", "03", "14", "10:00:00.000002")).done());
    EXPECT_EQ(diary.get_all_notes_structured()->at("2025").at("03").at("14").size(), 1u);
    ASSERT_TRUE(diary.delete_note(seen(diary, "2026", "01", "01", "00:00:00.000000")).done());
    EXPECT_FALSE(diary.get_all_notes_structured()->contains("2026"));
    ASSERT_TRUE(diary.delete_note(seen(diary, "2025", "03", "14", "09:00:00.000001")).done());
    // The emptied tree must be an empty object and not null, which would be written to the file as
    // "null" instead of "{}".
    EXPECT_EQ(*diary.get_all_notes_structured(), Tree::object());
    EXPECT_EQ(DiaryEnv::open(env.notes_file()), "{}");
}

TEST_F(Notes, AFailedSaveTakesTheChangeBack) {
    NoteManager diary;
    ASSERT_TRUE(diary.add_note(at(2025, 5, 1, 12, 0, 0, 0), "first", "happy"));
    // This is a copy of the tree itself and not a pointer to it, so later changes to the diary
    // cannot reach the value compared against.
    const Tree saved = *diary.get_all_notes_structured();
    fs::remove(env.notes_file());
    // A directory at the path makes the save fail even for a test run as root, which file
    // permissions would not stop.
    fs::create_directory(env.notes_file());  // the file cannot be replaced now
    logs.clear();
    EXPECT_FALSE(diary.add_note(at(2025, 5, 1, 13, 0, 0, 0), "second", "sad"));
    EXPECT_TRUE(logs.contains("Error saving notes to '"));
    EXPECT_FALSE(edited(diary, seen(diary, "2025", "05", "01", "12:00:00.000000"), "changed", "sad"));
    EXPECT_FALSE(diary.delete_note(seen(diary, "2025", "05", "01", "12:00:00.000000")).done());
    // Add, update and delete have each failed once by now. One comparison with the copy shows that
    // all three were undone in memory.
    EXPECT_EQ(*diary.get_all_notes_structured(), saved);
    EXPECT_EQ(diary.get_mood_counts_for_month(2025, 5), (std::map<std::string, int>{{"happy", 1}}));

    // Once the file can be written, a retry stores exactly one note, and a delete sticks.
    fs::remove(env.notes_file());
    // The retry uses the same moment as the failed add, so a remnant of that attempt would show up
    // under the same key.
    ASSERT_TRUE(diary.add_note(at(2025, 5, 1, 13, 0, 0, 0), "second", "sad"));
    ASSERT_TRUE(diary.delete_note(seen(diary, "2025", "05", "01", "12:00:00.000000")).done());
    DiaryEnv::forget();
    NoteManager again;
    // The reloaded tree has the key order of the file, the other one the order of insertion.
    // Converting both to nlohmann::json, which sorts object keys, makes the comparison independent
    // of order.
    EXPECT_EQ(nlohmann::json(*again.get_all_notes_structured()), nlohmann::json(*diary.get_all_notes_structured()));
    EXPECT_EQ(again.get_all_notes_structured()->at("2025").at("05").at("01").size(), 1u);
}

// A day counts once for each different mood on it, however many notes share that mood. In March,
// day 1 gives happy and sad, day 2 happy again and day 4 calm, so happy is 2 although three notes
// have it. Day 3 has no mood and adds nothing.
TEST_F(Notes, MoodCountsAreDaysPerMood) {
    NoteManager diary;
    for (auto [d, h, mood] : {std::tuple{1u, 9, "happy"}, {1u, 10, "happy"}, {1u, 11, "sad"}, {2u, 9, "happy"},
                              {3u, 9, ""}, {4u, 9, "calm"}})
        ASSERT_TRUE(diary.add_note(at(2025, 3, d, h, 0, 0, 0), "n", mood));
    ASSERT_TRUE(diary.add_note(at(2025, 4, 1, 9, 0, 0, 0), "n", "sad"));
    EXPECT_EQ(diary.get_mood_counts_for_month(2025, 3),
              (std::map<std::string, int>{{"happy", 2}, {"sad", 1}, {"calm", 1}}));
    EXPECT_EQ(diary.get_mood_counts_for_month(2025, 4), (std::map<std::string, int>{{"sad", 1}}));
    EXPECT_TRUE(diary.get_mood_counts_for_month(2025, 5).empty());
    // The same month of another year must not pick up the notes of March 2025.
    EXPECT_TRUE(diary.get_mood_counts_for_month(2024, 3).empty());
}

// One thread adds notes while another keeps walking the tree and counting moods. A reader must be
// able to finish its walk on the tree it took, whatever is added meanwhile.
TEST_F(Notes, ReadersOnOtherThreadsSeeWholeTrees) {
    NoteManager diary;
    auto before = diary.get_all_notes_structured();
    std::atomic<bool> done{false};
    std::atomic<size_t> largest{0};
    std::thread reader([&] {
        while (!done) {
            auto tree = diary.get_all_notes_structured();
            size_t n = 0;
            for (const auto& [y, year] : tree->items())
                for (const auto& [m, month] : year.items())
                    for (const auto& [d, day] : month.items()) n += day.size();
            // The load and the store are separate steps, but only this thread writes largest, so
            // no value is lost. The main thread reads it after the join.
            largest = std::max(largest.load(), n);
            diary.get_mood_counts_for_month(2025, 6);
        }
    });
    // The days run from 1 to 28 and then repeat, while the minute i differs for each note. All 40
    // keys are therefore distinct: i = 0 and i = 28 share day 1 but give 00:00 and 04:28.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(diary.add_note(at(2025, 6, 1 + i % 28, i % 24, i, 0, 0), "n", "happy"));
    // The reader loops until it sees this flag, so it has to be set before the join or the join
    // would never return.
    done = true;
    reader.join();
    EXPECT_TRUE(before->empty());  // a snapshot never changes
    // Only an upper bound can be checked, since scheduling decides how many notes the reader gets
    // to see.
    EXPECT_LE(largest.load(), 40u);
}

TEST_F(Notes, KeysAndStrippingFollowTheirFormats) {
    // Each part is padded with zeros to a fixed width, the year to four digits and 60 microseconds
    // to 000060. That makes the text order of the keys the order in time.
    const auto k = notes::keys_of(at(987, 1, 2, 3, 4, 5, 60));
    EXPECT_EQ(k.year, "0987");
    EXPECT_EQ(k.month, "01");
    EXPECT_EQ(k.day, "02");
    EXPECT_EQ(k.time, "03:04:05.000060");
    EXPECT_EQ(notes::strip("\xe3\x80\x80 a\nb \xe2\x80\xa9"), "a\nb");  // ideographic space, paragraph separator
    // The last byte of this letter, a9, is also the last byte of the paragraph separator above.
    // Stripping must go by whole characters, or it would cut the letter in half.
    EXPECT_EQ(notes::strip("\xc3\xa9 "), "\xc3\xa9");
    // A byte that is not valid UTF-8 is no blank: it stays, and the spaces around it still go.
    EXPECT_EQ(notes::strip(" \xff "), "\xff");
    const auto now = notes::now_local();
    // Eight characters for the clock, a point and six digits make 15, so the time is cut to
    // microseconds whatever the precision of the system clock.
    EXPECT_EQ(notes::keys_of(now).time.size(), 15u);
}

TEST(NotesKey, WithoutAnInstallationKeyTheUserKeepsOneOfTheirOwnAndNothingLogsIt) {
    // These tests build their own environment instead of using the fixture, because the key has to
    // be chosen when it is constructed.
    DiaryEnv env(std::nullopt);
    LogCapture logs;
    {
        NoteManager diary;
        ASSERT_TRUE(diary.add_note(at(2025, 1, 1, 1, 1, 1, 1), "secret words", "happy"));
    }
    const fs::path key_file = env.data_dir() / "notes.key";
    const std::string key_text = read_text(key_file);
    // A Fernet key is 32 bytes, and base64 turns each started group of three into four characters:
    // 11 groups make 44.
    ASSERT_EQ(key_text.size(), 44u);
    EXPECT_EQ(notes::ENCRYPTION_KEY(), key_text);
    struct stat st {};
    ASSERT_EQ(stat(key_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    DiaryEnv::forget();
    NoteManager again;
    // The second start must take up the key already on disk. A newly made one would leave the
    // earlier notes unreadable.
    EXPECT_EQ(read_text(key_file), key_text);
    EXPECT_TRUE(again.get_note_by_path("2025", "01", "01", "01:01:01.000001"));
    for (const auto& line : logs.lines()) {
        // Looking for the first 20 characters also catches a log line that holds only part of the
        // key.
        EXPECT_EQ(line.find(key_text.substr(0, 20)), std::string::npos) << line;
        EXPECT_EQ(line.find("secret words"), std::string::npos) << line;
    }
}

TEST(NotesKey, AnUnusableKeyWritesNothingAndReadsNothing) {
    // The length looks right, but 44 characters without padding stand for 44 * 6 / 8 = 33 bytes,
    // one more than a Fernet key has.
    DiaryEnv env(std::string(44, 'A'));
    LogCapture logs;
    NoteManager diary;
    EXPECT_TRUE(logs.contains("CRITICAL: Notes will NOT be encrypted/decrypted properly due to Fernet key error."));
    EXPECT_FALSE(diary.add_note(at(2025, 1, 1, 0, 0, 0, 0), "x", "happy"));
    EXPECT_TRUE(logs.contains("Unexpected error saving notes to '"));
    // With no usable key the note must not reach the disk in any form, and no key file may be made
    // in place of the unusable one.
    EXPECT_FALSE(fs::exists(env.notes_file()));
    EXPECT_FALSE(fs::exists(env.data_dir() / "notes.key"));
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find(std::string(44, 'A')), std::string::npos) << line;

    // With a notes file already there, it is not decrypted and not written over.
    write_text(env.notes_file(), "whatever was there");
    NoteManager other;
    EXPECT_TRUE(other.file_unreadable());
    EXPECT_EQ(read_text(env.notes_file()), "whatever was there");
}
