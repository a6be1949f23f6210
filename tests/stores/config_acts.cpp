// config.ini: the program has read it, the file changes outside, then a change of settings the
// user asked for is stored. What changed outside stays unless the user changed that very
// setting; a file that cannot be read is kept and the change refused, its old value in effect.
#include <filesystem>

#include "acts_table.h"
#include "common/text_format.h"
#include "config/config.h"
#include "settings/auth.h"
#include "settings/diary_protection.h"
#include "settings/settings.h"
#include "test_env.h"

namespace orvane::testing::acts {
namespace {

namespace fs = std::filesystem;

// Asked anew at each call and not kept in a constant, as each row runs in a home of its own.
fs::path ini() { return config::CONFIG_FILE.get(); }

// The file as the program wrote it, with one line replaced.
void replace_line(const std::string& from, const std::string& to) {
    // Replaces the first match and nothing after it. Rows pass the line with its "\r\n", so that
    // "volume = 0.5" cannot match the start of a longer number. If the line is missing, ASSERT_NE
    // leaves this helper but not the row that called it: the test is marked as failed and the row
    // runs on.
    std::string text = read_text(ini());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    write_text(ini(), text.replace(at, from.size(), to));
}

// What a fresh start reads from the file.
void restart() {
    // A row calls this before its last checks, so that they see what reached the file and not the
    // values still in memory.
    config::setup();
    config::load_config();
}

static ActRows added{{
    {"config.ini", "change a setting", "changed",
     [](ActsTest&) {
         // Writes the file from the values in effect, so that the exact lines replaced next are
         // there.
         ASSERT_TRUE(config::save_config());
         replace_line("weathercity = \r\n", "weathercity = Paris\r\n");
         replace_line("volume = 0.5\r\n", "volume = 0.9\r\n");
         // The volume was changed on both sides, 0.9 outside and 0.6 by the user, and the user's
         // act wins. The city was changed outside alone, so Paris is taken over into memory and
         // survives the write.
         ASSERT_TRUE(config::change_settings([] { config::default_sound_volume = 0.6; }).done());
         EXPECT_EQ(config::WEATHER_CITY.get(), "Paris") << "shown as stored now";
         // A second change does not write the old city back.
         ASSERT_TRUE(config::change_settings([] { config::user_name = "Ann"; }).done());
         restart();
         EXPECT_EQ(config::WEATHER_CITY.get(), "Paris");
         EXPECT_EQ(config::get_sound_volume(), 0.6) << "the setting the user changed is the user's";
         EXPECT_EQ(config::user_name.get(), "Ann");
     }},
    {"config.ini", "change a setting", "a line the reader skips added",
     [](ActsTest&) {
         ASSERT_TRUE(config::save_config());
         replace_line("[Sound]\r\n", "[Sound]\r\nthis is no key line\r\n");
         // Two changes in a row, so the stray line has to survive a second rewrite of a file this
         // program has already rewritten once.
         for (const char* name : {"Ann", "Bea"}) {
             ASSERT_TRUE(config::change_settings([name] { config::user_name = name; }).done()) << name;
             EXPECT_NE(read_text(ini()).find("[Sound]\r\nthis is no key line\r\n"), std::string::npos);
         }
         restart();
         EXPECT_EQ(config::user_name.get(), "Bea");
     }},
    {"config.ini", "change a setting", "a key written twice",
     [](ActsTest&) {
         ASSERT_TRUE(config::save_config());
         // The act below changes the volume, not the name, so both username lines have to stay as
         // they are, even though just the first one counts when the file is read.
         replace_line("username = Meow\r\n", "username = Bob\r\nusername = Later\r\n");
         ASSERT_TRUE(config::change_settings([] { config::default_sound_volume = 0.2; }).done());
         EXPECT_EQ(config::user_name.get(), "Bob") << "the first, as the start reads it";
         EXPECT_NE(read_text(ini()).find("username = Bob\r\nusername = Later\r\n"), std::string::npos);
         restart();
         EXPECT_EQ(config::user_name.get(), "Bob");
         EXPECT_EQ(config::get_sound_volume(), 0.2);
     }},
    {"config.ini", "change a setting", "its key lines indented by an editor",
     [](ActsTest&) {
         ASSERT_TRUE(config::save_config());
         std::string text = read_text(ini());
         // Indents the key lines of the first section. It starts behind the section's header line
         // and steps from line end to line end; after the last key line the position lies past the
         // start of the blank line and the loop stops. That bound is searched for again on each
         // pass, because every insert moves it by two.
         for (size_t at = text.find("\r\n") + 2; at < text.find("\r\n\r\n"); at = text.find("\r\n", at) + 2)
             text.insert(at, "  ");
         write_text(ini(), text);
         // A value with a line break among indented key lines is the hard case: the reader has to
         // tell the name's second line from the indented key that follows it. The second change
         // makes the program read back what the first one wrote.
         ASSERT_TRUE(config::change_settings([] { config::user_name = "Ann\nLee"; }).done());
         ASSERT_TRUE(config::change_settings([] { config::ZODIAC_SIGN = "leo"; }).done());
         EXPECT_EQ(config::user_name.get(), "Ann\nLee") << "the next key line is no part of the name";
         restart();
         EXPECT_EQ(config::user_name.get(), "Ann\nLee");
         EXPECT_TRUE(config::WINDOW_VISIBLE.get());
         EXPECT_EQ(config::ZODIAC_SIGN.get(), "leo");
     }},
    {"config.ini", "change a setting", "cut inside a value, or before a section it held, or emptied",
     [](ActsTest&) {
         config::user_name = "Ann";
         ASSERT_TRUE(config::save_config());
         const std::string whole = read_text(ini());
         const std::vector<std::pair<const char*, std::string>> cuts = {
             {"inside its last value", whole.substr(0, whole.find("volume = 0.5") + 11)},
             {"before [NASA]", whole.substr(0, whole.find("[NASA]"))},
             {"before [Diary], at a line end", whole.substr(0, whole.find("[Diary]"))},
             {"emptied", ""},
         };
         for (const auto& [name, text] : cuts) {
             SCOPED_TRACE(name);
             write_text(ini(), text);
             // The refusal has to undo the change as well: the sign is expected to be empty
             // afterwards, although the change sets it to "leo".
             const store::ActResult r = config::change_settings([] { config::ZODIAC_SIGN = "leo"; });
             EXPECT_EQ(r.outcome, store::Outcome::unreadable) << "refused while its writer is not done";
             EXPECT_EQ(config::ZODIAC_SIGN.get(), "") << "the old value stays in effect";
             EXPECT_EQ(read_text(ini()), text) << "kept as it is";
             // The same cut file read without an act: this too has to leave the volume and the
             // name in memory alone.
             EXPECT_TRUE(config::read_outside_changes());
             EXPECT_EQ(config::get_sound_volume(), 0.5) << "nothing taken in from a cut line";
             EXPECT_EQ(config::user_name.get(), "Ann");
             write_text(ini(), whole);  // its writer is done
             ASSERT_TRUE(config::change_settings([] { config::ZODIAC_SIGN = "leo"; }).done()) << "tried again";
             // Puts the empty sign back in memory and in the file, since the next pass again
             // expects it to be the old value.
             config::ZODIAC_SIGN = "";
             ASSERT_TRUE(config::save_config());
         }
         restart();
         EXPECT_EQ(config::user_name.get(), "Ann");
         EXPECT_EQ(config::get_sound_volume(), 0.5);
     }},
    {"config.ini", "start", "cut before [NASA] or inside its last value",
     [](ActsTest&) {
         // The opposite of what a row that leaves it alone finds after a restart (true, in the row
         // with indented lines), so a start that fell back to the defaults would show here.
         config::WINDOW_VISIBLE = false;
         config::DIARY_PASSWORD_ENABLED = true;
         config::SPACE_API_KEY = "k";
         ASSERT_TRUE(config::save_config());
         const std::string whole = read_text(ini());
         for (const std::string& text :
              {whole.substr(0, whole.find("[NASA]")), whole.substr(0, whole.find("volume = 0.5") + 11)}) {
             SCOPED_TRACE(text);
             write_text(ini(), text);
             restart();
             // Tells about the latest load: it is set after a start from a cut file and empty
             // again after the start from the whole file at the end of the row.
             ASSERT_TRUE(config::incomplete_at_load()) << "said at start";
             EXPECT_FALSE(config::WINDOW_VISIBLE.get()) << "no first start";
             EXPECT_EQ(read_text(ini()), text) << "kept as it is";
             config::set_language("en");  // the start's own save
             EXPECT_EQ(read_text(ini()), text) << "not completed on its own";
         }
         // Cut before [Diary]: the diary setting is not forced off either.
         write_text(ini(), whole.substr(0, whole.find("[Diary]")));
         restart();
         ASSERT_TRUE(config::incomplete_at_load());
         // Cutting before [Diary] loses [NASA] too, as that section comes later in the file, so
         // both names are expected.
         EXPECT_EQ(config::incomplete_at_load()->missing_sections, (std::vector<std::string>{"Diary", "NASA"}));
         write_text(ini(), whole);
         restart();
         EXPECT_FALSE(config::incomplete_at_load());
         EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED.get());
         EXPECT_EQ(config::SPACE_API_KEY.get(), "k");
     }},
    {"config.ini", "volume step", "set by another copy",
     [](ActsTest&) {
         ASSERT_TRUE(config::save_config());
         // The volume keys step from the value the file holds as the step is made.
         auto step_up = [] {
             // The current volume is asked for inside the change, once the outside value has been
             // taken in: 0.7 in the file steps to 0.8. Asked for before the call, it would still
             // be the old 0.5 and give 0.6, losing the other copy's setting.
             return config::change_settings([] {
                 config::default_sound_volume = config::sound_volume_in_range(config::get_sound_volume() + 0.1);
             });
         };
         for (const auto& [outside, after] : std::vector<std::pair<std::string, double>>{{"0.7", 0.8}, {"0.2", 0.3}}) {
             // The line to look for is built from the volume in effect, because the first pass
             // leaves about 0.8 there and not 0.5. format_double has to give the very text the
             // file holds, or replace_line does not find it.
             replace_line("volume = " + text::format_double(config::get_sound_volume()) + "\r\n",
                          "volume = " + outside + "\r\n");
             ASSERT_TRUE(step_up().done());
             // Compared with a tolerance, as 0.7 + 0.1 is not exactly 0.8 in binary floating
             // point.
             EXPECT_NEAR(config::get_sound_volume(), after, 1e-9) << outside;
         }
     }},
    {"diary password", "turn on, then off", "credential.enc set by a second copy",
     [](ActsTest&) {
         // The cipher outlives a row while the home does not, so it is forgotten before the row
         // and again at its end.
         settings::forget_settings_cipher_for_tests();
         ASSERT_TRUE(config::save_config());
         // The second copy sets its password; this one still shows protection off.
         const auto theirs = auth::hash_password("theirs");
         ASSERT_TRUE(settings::save_diary_credentials(*theirs));
         replace_line("passwordenabled = False\r\n", "passwordenabled = True\r\n");
         // Turning protection on must not replace a password set elsewhere. The refusal also takes
         // the outside setting into memory, which is why the flag reads true two lines below.
         EXPECT_EQ(settings::turn_diary_protection_on("mine"), settings::ProtectionChange::set_elsewhere);
         EXPECT_EQ(settings::load_diary_credentials(), theirs);
         EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED.get()) << "as config.ini holds it now";
         // Off with a password checked against another hash than the file holds now.
         EXPECT_EQ(settings::turn_diary_protection_off(*auth::hash_password("mine")),
                   settings::ProtectionChange::set_elsewhere);
         EXPECT_EQ(settings::load_diary_credentials(), theirs) << "not deleted";
         restart();
         EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED.get());
         settings::forget_settings_cipher_for_tests();
     }},
    {"config.ini", "change a setting", "deleted",
     [](ActsTest&) {
         config::user_name = "Ann";
         ASSERT_TRUE(config::save_config());
         // A missing file is no reason to refuse, unlike an emptied one: the change writes a new
         // file from the values in effect, so Ann returns together with Rome.
         fs::remove(ini());
         ASSERT_TRUE(config::change_settings([] { config::WEATHER_CITY = "Rome"; }).done());
         restart();
         EXPECT_EQ(config::user_name.get(), "Ann");
         EXPECT_EQ(config::WEATHER_CITY.get(), "Rome");
     }},
    {"config.ini", "change a setting", "unreadable",
     [](ActsTest&) {
         ASSERT_TRUE(config::save_config());
         fs::remove(ini());
         // A directory under the file's name makes reading fail, and the entry inside it shows
         // afterwards whether anything was removed or replaced.
         fs::create_directories(ini() / "not a file");
         const store::ActResult r = config::change_settings([] { config::user_name = "Ann"; });
         EXPECT_EQ(r.outcome, store::Outcome::unreadable);
         EXPECT_EQ(config::user_name.get(), "Meow") << "the old value stays in effect";
         EXPECT_TRUE(fs::is_directory(ini() / "not a file")) << "kept as it is";
         // With the directory gone the file is merely missing, and the same change now goes
         // through.
         fs::remove_all(ini());
         ASSERT_TRUE(config::change_settings([] { config::user_name = "Ann"; }).done()) << "the next act tries again";
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
