// Sound themes in the table: the theme editor opened on a theme, the theme's file changes
// outside, then OK rebuilds it from the pending changes. The theme is known by its file: one
// deleted or caught mid-write is never made again of the pending changes alone.
#include <filesystem>
#include <map>
#include <optional>

#include "acts_table.h"
#include "feedback/sound_theme_manager.h"
#include "sound_files.h"

namespace orvane::testing::acts {
namespace {

namespace fs = std::filesystem;
namespace stm = sound_theme_manager;
using store::Outcome;
using Updates = std::map<std::string, std::optional<std::string>>;

fs::path theme_file() { return stm::get_sounds_dir() / "Rain.orv"; }

// Every slot of the theme, its own sound ("R-confirm.wav"), and the default theme beside it.
std::map<std::string, std::string> rain_sounds() {
    std::map<std::string, std::string> sounds;
    for (const auto& [name, slot] : stm::SOUND_SLOTS()) sounds[name] = "R-" + name;
    return sounds;
}

void install(ActsTest& t) {
    write_text(stm::get_sounds_dir() / stm::DEFAULT_THEME_FILENAME,
               make_theme_archive(t.home(), {{"confirm.wav", "D-confirm"}, {"error.wav", "D-error"}}));
    write_text(theme_file(), make_theme_archive(t.home(), rain_sounds()));
}

// The user's pending change: a new confirmation sound.
Updates assigned(ActsTest& t) {
    const fs::path chosen = t.home() / "chime.wav";
    write_text(chosen, "NEW-confirm");
    return {{"confirm.wav", chosen.string()}};
}

std::optional<std::string> sound_in(const std::string& archive, const std::string& name) {
    const stm::ArchiveReading reading = stm::read_archive(archive);
    auto it = reading.index.find(name);
    if (it == reading.index.end()) return std::nullopt;
    return stm::member_data(reading.bytes, it->second);
}

// A file caught mid-write is kept byte for byte, and nothing is taken from it.
void refused_and_kept(ActsTest& t, const std::string& half_written, Outcome expected) {
    install(t);
    write_text(theme_file(), half_written);
    const store::ActResult result = stm::update_theme_from_map("Rain.orv", assigned(t));
    EXPECT_EQ(result.outcome, expected);
    EXPECT_NE(result.error.find("Rain.orv"), std::string::npos) << result.error;
    EXPECT_EQ(read_text(theme_file()), half_written);
}

static ActRows added{{
    {"sound themes", "editor's OK", "deleted",
     [](ActsTest& t) {
         install(t);
         fs::remove(theme_file());
         EXPECT_EQ(stm::update_theme_from_map("Rain.orv", assigned(t)).outcome, Outcome::gone);
         EXPECT_FALSE(fs::exists(theme_file())) << "the deletion stays";
     }},
    {"sound themes", "editor's OK", "emptied",
     [](ActsTest& t) { refused_and_kept(t, "", Outcome::unreadable); }},
    {"sound themes", "editor's OK", "cut inside its sounds",
     [](ActsTest& t) {
         const std::string whole = make_theme_archive(t.home(), rain_sounds());
         refused_and_kept(t, whole.substr(0, whole.size() - 5), Outcome::unreadable);
     }},
    {"sound themes", "editor's OK", "cut inside its header",
     [](ActsTest& t) {
         const std::string whole = make_theme_archive(t.home(), rain_sounds());
         refused_and_kept(t, whole.substr(0, 3000), Outcome::unreadable);
     }},
    {"sound themes", "editor's OK", "replaced by a second copy's rebuild",
     [](ActsTest& t) {
         install(t);
         auto theirs = rain_sounds();
         theirs["tik.wav"] = "THEIR-tik";
         write_text(theme_file(), make_theme_archive(t.home(), theirs));
         ASSERT_TRUE(stm::update_theme_from_map("Rain.orv", assigned(t)).done());
         EXPECT_EQ(sound_in(theme_file(), "confirm.wav"), "NEW-confirm");
         EXPECT_EQ(sound_in(theme_file(), "tik.wav"), "THEIR-tik") << "the other copy's change is kept";
         EXPECT_EQ(stm::read_archive(theme_file()).index.size(), stm::SOUND_SLOTS().size());
     }},
    {"sound themes", "editor's OK (a reset)", "the default theme cut",
     [](ActsTest& t) {
         install(t);
         const fs::path builtin = stm::get_sounds_dir() / stm::DEFAULT_THEME_FILENAME;
         const std::string whole = read_text(builtin);
         write_text(builtin, whole.substr(0, whole.size() - 3));
         const std::string before = read_text(theme_file());
         EXPECT_EQ(stm::update_theme_from_map("Rain.orv", {{"error.wav", std::nullopt}}).outcome, Outcome::unreadable);
         EXPECT_EQ(read_text(theme_file()), before);
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
