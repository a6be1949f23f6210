// config.ini: the program has read it, the file changes outside, then a change of settings the
// user asked for is stored. What changed outside stays unless the user changed that very
// setting; a file that cannot be read is kept and the change refused, its old value in effect.
#include <filesystem>

#include "acts_table.h"
#include "config/config.h"
#include "test_env.h"

namespace orvane::testing::acts {
namespace {

namespace fs = std::filesystem;

fs::path ini() { return config::CONFIG_FILE.get(); }

// The file as the program wrote it, with one line replaced.
void replace_line(const std::string& from, const std::string& to) {
    std::string text = read_text(ini());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    write_text(ini(), text.replace(at, from.size(), to));
}

// What a fresh start reads from the file.
void restart() {
    config::setup();
    config::load_config();
}

static ActRows added{{
    {"config.ini", "change a setting", "changed",
     [](ActsTest&) {
         ASSERT_TRUE(config::save_config());
         replace_line("weathercity = \r\n", "weathercity = Paris\r\n");
         replace_line("volume = 0.5\r\n", "volume = 0.9\r\n");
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
         for (size_t at = text.find("\r\n") + 2; at < text.find("\r\n\r\n"); at = text.find("\r\n", at) + 2)
             text.insert(at, "  ");
         write_text(ini(), text);
         ASSERT_TRUE(config::change_settings([] { config::user_name = "Ann\nLee"; }).done());
         ASSERT_TRUE(config::change_settings([] { config::ZODIAC_SIGN = "leo"; }).done());
         EXPECT_EQ(config::user_name.get(), "Ann\nLee") << "the next key line is no part of the name";
         restart();
         EXPECT_EQ(config::user_name.get(), "Ann\nLee");
         EXPECT_TRUE(config::WINDOW_VISIBLE.get());
         EXPECT_EQ(config::ZODIAC_SIGN.get(), "leo");
     }},
    {"config.ini", "change a setting", "half-written",
     [](ActsTest&) {
         config::user_name = "Ann";
         ASSERT_TRUE(config::save_config());
         const std::string whole = read_text(ini());
         write_text(ini(), whole.substr(0, whole.find("weathercity") + 5));
         ASSERT_TRUE(config::change_settings([] { config::ZODIAC_SIGN = "leo"; }).done());
         restart();
         EXPECT_EQ(config::user_name.get(), "Ann") << "what the half file lacks comes from the program";
         EXPECT_EQ(config::ZODIAC_SIGN.get(), "leo");
         EXPECT_EQ(config::SOUND_THEME.get(), "default.orv");
     }},
    {"config.ini", "change a setting", "deleted",
     [](ActsTest&) {
         config::user_name = "Ann";
         ASSERT_TRUE(config::save_config());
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
         fs::create_directories(ini() / "not a file");
         const store::ActResult r = config::change_settings([] { config::user_name = "Ann"; });
         EXPECT_EQ(r.outcome, store::Outcome::unreadable);
         EXPECT_EQ(config::user_name.get(), "Meow") << "the old value stays in effect";
         EXPECT_TRUE(fs::is_directory(ini() / "not a file")) << "kept as it is";
         fs::remove_all(ini());
         ASSERT_TRUE(config::change_settings([] { config::user_name = "Ann"; }).done()) << "the next act tries again";
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
