// The theme library: the built-in theme, listing, creating, deleting, extracting, rebuilding.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/installation.h"
#include "config/config.h"
#include "feedback/sound_theme_manager.h"
#include "sound_files.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace orvane;
namespace stm = orvane::sound_theme_manager;
using orvane::testing::InstallationSettings;
using orvane::testing::make_wav;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

// Marks what went through the caller's translation function.
std::string tr(const std::string& s) { return "<" + s + ">"; }

// GoogleTest builds a new fixture object for each test, so archives written by one test are not
// seen through the members of another. Tests put theme files straight into `sounds` and then call
// the manager, which works on that same folder.
class ThemeLibraryTest : public ::testing::Test {
protected:
    TempHome home;
    fs::path sounds;
    void SetUp() override {
        config::setup();
        // This is only a path; the folder itself may not exist yet, which is why make_theme
        // creates it and the installation test checks that initialization does.
        sounds = stm::get_sounds_dir();
    }
    // The override outlives the fixture object, so it is cleared after each test, even one stopped
    // by a failed ASSERT. Otherwise the built-in theme test could look in another test's temporary
    // program folder.
    void TearDown() override { paths::override_program_dir({}); }

    // Writes an archive of the given sounds into the sounds folder.
    fs::path make_theme(const std::string& file, const std::map<std::string, std::string>& members) {
        fs::path dir = home.root() / ("src-" + file);
        // A second archive under the same file name must not pick up members left from the first.
        fs::remove_all(dir);
        for (const auto& [name, data] : members) write_text(dir / name, data);
        fs::create_directories(sounds);
        // EXPECT and not ASSERT, because ASSERT macros return void and cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(stm::_create_archive(dir, sounds / file));
        return sounds / file;
    }
    // Looks the name up in the archive's index, then reads that many bytes at that offset. The two
    // marker strings keep a missing member apart from a failed read, and let tests compare the
    // result as a plain string.
    std::string sound_of(const fs::path& archive, const std::string& name) {
        auto index = stm::get_archive_index(archive);
        auto it = index.find(name);
        if (it == index.end()) return "<absent>";
        return stm::read_raw_data(archive, it->second.offset, it->second.size).value_or("<failed>");
    }
};

TEST_F(ThemeLibraryTest, BuiltInThemeHoldsEverySoundTheProgramPlays) {
    fs::path builtin = paths::program_dir() / "sounds" / stm::DEFAULT_THEME_FILENAME;
    auto index = stm::get_archive_index(builtin);
    std::set<std::string> names;
    for (const auto& [name, slot] : stm::SOUND_SLOTS()) names.insert(name);
    // The set drops duplicates, so this counts distinct slot names: a name repeated in the table
    // would make the count fall short.
    ASSERT_EQ(names.size(), 24u);
    // The archive must also hold sounds outside the slot table; success.wav, for one, has no slot,
    // as the last check of this test shows.
    for (const char* extra : {"success.wav", "notification.wav", "fanfare.wav", "default.wav"}) names.insert(extra);
    std::set<std::string> contents;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(index.count(name), 1u);
        std::string wav = sound_of(builtin, name);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        // A WAV file has "RIFF" at bytes 0 to 3, a size at 4 to 7 and "WAVE" at 8 to 11. A failed
        // read gives "<failed>", exactly eight characters, so substr(8, 4) is empty and the check
        // fails without throwing.
        EXPECT_EQ(wav.substr(8, 4), "WAVE");
        contents.insert(wav);
    }
    EXPECT_EQ(contents.size(), names.size()) << "every sound is distinct";
    EXPECT_FALSE(stm::find_slot("start.wav")->changeable);
    EXPECT_FALSE(stm::find_slot("thankyou.wav")->changeable);
    EXPECT_TRUE(stm::find_slot("Writing1.wav")->changeable);
    EXPECT_EQ(stm::find_slot("success.wav"), nullptr);
}

// The steps build on each other: each one starts from the default.orv files the step before left
// in the program folder and in the sounds folder, so their order matters.
TEST_F(ThemeLibraryTest, InstallingTheBuiltInTheme) {
    fs::path program = home.root() / "program";
    paths::override_program_dir(program);

    // No built-in theme: the line names where it was looked for.
    ::testing::internal::CaptureStdout();
    // A missing source is reported on stdout but still counts as success, and the sounds folder is
    // made all the same.
    EXPECT_TRUE(stm::initialize_sound_themes());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "FATAL: Source default theme not found at " + (program / "sounds" / "default.orv").string() + "\n");
    EXPECT_TRUE(fs::is_directory(sounds));

    write_text(program / "sounds" / "default.orv", "built-in");
    ::testing::internal::CaptureStdout();
    // With nothing installed yet, the program's file is copied as it is: "built-in" is not a
    // readable archive, yet it arrives byte for byte.
    EXPECT_TRUE(stm::initialize_sound_themes());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_text(sounds / "default.orv"), "built-in");

    // An installed default theme is never replaced while it can be read, even by a broken copy
    // of the program's.
    make_theme("default.orv", {{"confirm.wav", "user's own"}});
    const std::string users_own = read_text(sounds / "default.orv");
    EXPECT_TRUE(stm::initialize_sound_themes());
    EXPECT_EQ(read_text(sounds / "default.orv"), users_own);

    // A damaged one is installed again from a readable copy of the program's.
    make_theme("shipped.orv", {{"confirm.wav", "shipped"}});
    // The program folder still holds the "built-in" text from above, so without overwrite_existing
    // copy_file would report an error.
    fs::copy_file(sounds / "shipped.orv", program / "sounds" / "default.orv", fs::copy_options::overwrite_existing);
    write_text(sounds / "default.orv", "damaged");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(stm::initialize_sound_themes());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("cannot be read; it is installed again."), std::string::npos);
    EXPECT_EQ(read_text(sounds / "default.orv"), read_text(program / "sounds" / "default.orv"));

    // A sounds folder that cannot be created is a failure the caller sees.
    fs::remove_all(sounds);
    // The path was a directory until now, so it has to be removed before a plain file can take its
    // place and block the folder.
    write_text(sounds, "a file where the folder goes");
    std::string error;
    EXPECT_FALSE(stm::initialize_sound_themes(&error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ThemeLibraryTest, ListingThemes) {
    // The default theme is listed even though no file for it has been written.
    EXPECT_EQ(stm::get_available_themes(), std::vector<std::string>{"default.orv"});
    for (const char* name : {"b.orv", "A.ORV", "notes.txt"}) write_text(sounds / name, "x");
    // The extension matches in either case, notes.txt is left out, and the default comes first,
    // ahead of the sorted rest.
    EXPECT_EQ(stm::get_available_themes(), (std::vector<std::string>{"default.orv", "A.ORV", "b.orv"}));
    write_text(sounds / "default.orv", "x");
    // Now that the default's file exists, it must not appear a second time.
    EXPECT_EQ(stm::get_available_themes(), (std::vector<std::string>{"default.orv", "A.ORV", "b.orv"}));
}

TEST_F(ThemeLibraryTest, CreatingThemes) {
    // Rain is taken and the default theme is missing, so both refusals would apply; the message
    // returned shows which check runs first.
    write_text(sounds / "Rain.orv", "taken");
    // The default theme is tested first.
    EXPECT_EQ(stm::create_new_theme("Rain", tr),
              std::make_pair(false, std::string("<Default theme not found. Cannot create new themes.>")));

    write_text(sounds / "default.orv", "default bytes");
    EXPECT_EQ(stm::create_new_theme("Rain", tr), std::make_pair(false, std::string("<A theme with that name already exists.>")));
    EXPECT_EQ(read_text(sounds / "Rain.orv"), "taken");

    // On success the second value is the new theme's path, which does not pass through tr and so
    // has no angle brackets.
    EXPECT_EQ(stm::create_new_theme("Snow", tr), std::make_pair(true, (sounds / "Snow.orv").string()));
    EXPECT_EQ(read_text(sounds / "Snow.orv"), "default bytes");
    // An extension already present is recognized in capitals too, so the result is not
    // "Hail.ORV.orv".
    EXPECT_EQ(stm::create_new_theme("Hail.ORV", tr), std::make_pair(true, (sounds / "Hail.ORV").string()));

    // A name never leads out of the sounds folder.
    for (const char* bad : {"../escape", "sub/name", "..", ".", "", "c:d", "back\\slash", "tab\there"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(stm::create_new_theme(bad, tr), std::make_pair(false, std::string("<Invalid theme name.>")));
    }
    // This is where "../escape" would have landed had it been joined to the sounds folder.
    EXPECT_FALSE(fs::exists(sounds.parent_path() / "escape.orv"));
}

TEST_F(ThemeLibraryTest, DeletingThemes) {
    // The refusal goes by name and comes before the existence check: the answer is the same with
    // and without the file.
    EXPECT_EQ(stm::delete_theme("default.orv", tr), std::make_pair(false, std::string("<Cannot delete the default theme.>")));
    write_text(sounds / "default.orv", "x");
    EXPECT_EQ(stm::delete_theme("default.orv", tr), std::make_pair(false, std::string("<Cannot delete the default theme.>")));
    EXPECT_TRUE(fs::exists(sounds / "default.orv"));

    EXPECT_EQ(stm::delete_theme("gone.orv", tr), std::make_pair(false, std::string("<Theme not found.>")));
    write_text(sounds / "mine.orv", "x");
    EXPECT_EQ(stm::delete_theme("mine.orv", tr), std::make_pair(true, std::string("<Theme deleted successfully.>")));
    EXPECT_FALSE(fs::exists(sounds / "mine.orv"));

    write_text(sounds.parent_path() / "outside.orv", "keep");
    // The target exists, so only the check on the name can give this answer; otherwise the file
    // would be deleted.
    EXPECT_EQ(stm::delete_theme("../outside.orv", tr), std::make_pair(false, std::string("<Invalid theme name.>")));
    EXPECT_TRUE(fs::exists(sounds.parent_path() / "outside.orv"));

    // A removal that fails: a folder with contents under a theme's name.
    write_text(sounds / "full.orv" / "inside", "x");
    // The translator sees the template with its placeholder still in it, and the reason is filled
    // in afterwards. Translating the finished message would never match this lambda's comparison.
    auto [ok, text] = stm::delete_theme("full.orv", [](const std::string& s) { return s == "Failed to delete theme: {}" ? "Nope: {}" : s; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(text.rfind("Nope: ", 0), 0u);
    // "Nope: " is six characters long, so a longer text means something follows the prefix.
    EXPECT_GT(text.size(), 6u);
}

TEST_F(ThemeLibraryTest, ExtractingASound) {
    fs::path archive = make_theme("t.orv", {{"confirm.wav", "CONFIRM"}});
    fs::path out = home.root() / "out.wav";
    EXPECT_FALSE(stm::extract_sound(archive, "error.wav", out));
    // A sound missing from the archive must not leave an empty output file behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(stm::extract_sound(home.root() / "missing.orv", "confirm.wav", out));
    EXPECT_TRUE(stm::extract_sound(archive, "confirm.wav", out));
    EXPECT_EQ(read_text(out), "CONFIRM");
}

TEST_F(ThemeLibraryTest, RebuildingAThemeFromAMap) {
    make_theme("default.orv", {{"confirm.wav", "D-confirm"}, {"error.wav", "D-error"}, {"move.wav", "D-move"}});
    fs::path mine = make_theme("mine.orv", {{"confirm.wav", "M-confirm"},
                                            {"error.wav", "M-error"},
                                            {"tik.wav", "M-tik"},
                                            {"success.wav", "M-success"}});
    fs::path replacement = home.root() / "new confirm.wav";
    write_text(replacement, "NEW-confirm");
    // A path replaces the sound, nullopt brings back the default theme's version, and a slot not
    // mentioned keeps what the theme had. So confirm.wav becomes "NEW-confirm", error.wav becomes
    // "D-error" and tik.wav stays "M-tik". The last entry has a readable file but no slot, so it
    // is ignored.
    std::map<std::string, std::optional<std::string>> updates = {
        {"confirm.wav", replacement.string()}, {"error.wav", std::nullopt}, {"not-a-slot.wav", replacement.string()}};
    ASSERT_TRUE(stm::update_theme_from_map("mine.orv", updates).done());

    auto index = stm::get_archive_index(mine);
    EXPECT_EQ(sound_of(mine, "confirm.wav"), "NEW-confirm");
    EXPECT_EQ(sound_of(mine, "error.wav"), "D-error");
    EXPECT_EQ(sound_of(mine, "tik.wav"), "M-tik");
    // Only slot names survive; slots that neither source held stay absent.
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(index.count("success.wav"), 0u);
    // The default theme has move.wav, but mine.orv did not and the map does not ask for it, so it
    // is not filled in.
    EXPECT_EQ(index.count("move.wav"), 0u);
    EXPECT_EQ(index.count("not-a-slot.wav"), 0u);

    // A replacement that cannot be read: the theme stays as it was.
    std::string before = read_text(mine);
    const auto unread = stm::update_theme_from_map("mine.orv", {{"tik.wav", (home.root() / "nope.wav").string()}});
    EXPECT_EQ(unread.outcome, store::Outcome::failed);
    EXPECT_FALSE(unread.error.empty());
    EXPECT_EQ(read_text(mine), before);

    // A name that is not a plain file name is refused.
    EXPECT_EQ(stm::update_theme_from_map("../mine.orv", {}).outcome, store::Outcome::failed);
    EXPECT_FALSE(fs::exists(sounds.parent_path() / "mine.orv"));

    // No theme of that name: nothing is made of the changes alone.
    EXPECT_EQ(stm::update_theme_from_map("empty.orv", {{"tik.wav", replacement.string()}}).outcome,
              store::Outcome::gone);
    EXPECT_FALSE(fs::exists(sounds / "empty.orv"));
}

TEST_F(ThemeLibraryTest, RebuildingAScrambledThemeGivesAPlainOne) {
    // Twelve hex digits make a six-byte key.
    InstallationSettings settings(home.root() / "installation.json", R"({"SOUND_THEME_KEY": "0102030405a6"})");
    auto key = stm::XOR_KEY();
    ASSERT_EQ(key.size(), 6u);
    fs::path mine = make_theme("mine.orv", {{"confirm.wav", make_wav(0.01, 440)}, {"odd.wav", "x"}});
    std::string plain = read_text(mine);
    std::string mixed = plain;
    // The key repeats from the start of the file: byte 0 uses key[0], byte 5 key[5] and byte 6
    // key[0] again. Every byte is mixed, the index as well as the sounds.
    for (size_t p = 0; p < mixed.size(); ++p) mixed[p] = static_cast<char>(static_cast<unsigned char>(mixed[p]) ^ key[p % 6]);
    write_text(mine, mixed);
    // Confirms that the scrambled form can be read before the rebuild is tested, so a later
    // failure points at the rebuild.
    ASSERT_EQ(sound_of(mine, "confirm.wav"), make_wav(0.01, 440));

    fs::path out = home.root() / "extracted.wav";
    ASSERT_TRUE(stm::extract_sound(mine, "confirm.wav", out));
    EXPECT_EQ(read_text(out), make_wav(0.01, 440));

    // An empty map changes no sound, yet the archive is still written anew, and in the plain form.
    ASSERT_TRUE(stm::update_theme_from_map("mine.orv", {}).done());
    std::string rebuilt = read_text(mine);
    // The plain form: a plausible length in the clear.
    std::uint32_t n = static_cast<unsigned char>(rebuilt[0]) | static_cast<unsigned char>(rebuilt[1]) << 8;
    // The length is little-endian in four bytes: 2C 01 00 00 gives 0x2C | 0x01 << 8 = 300. Zero
    // bytes at positions 2 and 3 would read as 3 and 4 if still mixed with this key, so the zero
    // checks tell the two forms apart.
    EXPECT_TRUE(n >= 1 && n <= 8188 && rebuilt[2] == 0 && rebuilt[3] == 0);
    EXPECT_EQ(sound_of(mine, "confirm.wav"), make_wav(0.01, 440));
    // A rebuild drops members without a slot even when no changes are given.
    EXPECT_EQ(sound_of(mine, "odd.wav"), "<absent>");
}

}  // namespace
