/*
 * Checks how settings travel between memory and config.ini: defaults on first start, reading of
 * incomplete or damaged files, saving at once or by a background worker, and the choice of the
 * data folder. Most tests follow one cycle: setup() resets the values, a file is written,
 * load_config() reads it, a change is saved and the file's bytes are compared. Calling setup()
 * before a second load matters, because a value that is then found can only have come from the
 * file. The settings are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "common/installation.h"
#include "config/config.h"
#include "config/settings_table.h"
#include "log_capture.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace orvane;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

// The exact bytes of a new file: CR LF line ends, a blank line after each section including the
// last, and a blank after the equals sign even when the value is empty. A new setting or a changed
// default has to be entered here in its place.
const char* kFirstStartIni =
    "[Settings]\r\n"
    "language = en\r\n"
    "country = ID\r\n"
    "username = Meow\r\n"
    "windowvisible = True\r\n"
    "confirmonexit = True\r\n"
    "playstartupsound = True\r\n"
    "welcomemessage = Hi {username}! Welcome to Orvane.\r\n"
    "weathercity = \r\n"
    "periodnotifications = False\r\n"
    "agreementaccepted = False\r\n"
    "speechinterrupt = True\r\n"
    "zodiacsign = \r\n"
    "dateformatkey = long_weekday\r\n"
    "timeformatkey = 12h_ampm\r\n"
    "\r\n"
    "[Sound]\r\n"
    "volume = 0.5\r\n"
    "theme = default.orv\r\n"
    "\r\n"
    "[Diary]\r\n"
    "passwordenabled = False\r\n"
    "\r\n"
    "[NASA]\r\n"
    "enabled = False\r\n"
    "interval_hours = 12\r\n"
    "api_key = \r\n"
    "\r\n";

class ConfigTest : public ::testing::Test {
protected:
    // The member home is constructed before SetUp runs, so setup() already finds the temporary
    // folders.
    void SetUp() override { config::setup(); }
    fs::path ini() const { return home.product_dir() / "config.ini"; }
    TempHome home;
};

TEST_F(ConfigTest, FirstStartWritesDefaultsByteForByte) {
    ASSERT_FALSE(fs::exists(ini()));
    // setup() alone creates neither the settings file nor the data folder; both appear with
    // load_config().
    EXPECT_FALSE(fs::exists(home.product_dir() / "data"));
    config::load_config();
    EXPECT_EQ(read_text(ini()), kFirstStartIni);
    EXPECT_TRUE(fs::is_directory(home.product_dir() / "data"));
    // The file can hold an API key, so other users of the machine get no read permission.
    EXPECT_EQ((fs::status(ini()).permissions() & fs::perms::others_read), fs::perms::none);
}

// One row of the reading table. The loop resets the settings, writes the file, runs before, loads,
// and then runs check, so before can overrule defaults but not values from the file.
struct ReadCase {
    const char* name;
    std::string file;
    std::function<void()> before;  // values held before load_config
    std::function<void()> check;
    bool rewritten;  // load_config rewrote the file
};

TEST_F(ConfigTest, ReadingTable) {
    // Appended to rows that are about something else, because a file without the [NASA] section
    // counts as incomplete.
    const std::string nasa = "[NASA]\nenabled = True\ninterval_hours = 3\napi_key = k\n";
    std::vector<ReadCase> cases = {
        // What a copy cut short looks like: no first start, nothing forced, kept as it is.
        {"missing NASA is an incomplete file, not a first start",
         "[Settings]\nwindowvisible = False\n[Sound]\nvolume = 0.3\n[Diary]\npasswordenabled = True\n", nullptr,
         [] {
             EXPECT_FALSE(config::WINDOW_VISIBLE.get());
             EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED.get());
             EXPECT_DOUBLE_EQ(config::default_sound_volume.get(), 0.3);
             ASSERT_TRUE(config::incomplete_at_load());
             // The last line has its line end, so only the missing section marks this file as
             // incomplete.
             EXPECT_FALSE(config::incomplete_at_load()->cut_line);
             EXPECT_EQ(config::incomplete_at_load()->missing_sections, std::vector<std::string>{"NASA"});
         },
         false},
        {"a last line without its end is not read",
         "[Settings]\nusername = Cy\n[Sound]\nvolume = 0.3\n[Diary]\npasswordenabled = True\n[NASA]\napi_key = ab",
         [] { config::SPACE_API_KEY = "held"; },
         [] {
             EXPECT_EQ(config::user_name.get(), "Cy");
             // Without a line end, "ab" may be just the beginning of a longer key. The held value
             // is kept, while the complete lines before it are used.
             EXPECT_EQ(config::SPACE_API_KEY.get(), "held");
             ASSERT_TRUE(config::incomplete_at_load());
             EXPECT_TRUE(config::incomplete_at_load()->cut_line);
         },
         false},
        {"missing windowvisible gives true, missing confirmonexit keeps held value",
         ("[Settings]\nusername = Ana\n" + nasa),
         [] {
             // Both settings default to true, so they are set to false to tell the two rules
             // apart: a missing windowvisible is forced to true, a missing confirmonexit keeps
             // what is held.
             config::WINDOW_VISIBLE = false;
             config::CONFIRM_ON_EXIT = false;
         },
         [] {
             EXPECT_TRUE(config::WINDOW_VISIBLE.get());
             EXPECT_FALSE(config::CONFIRM_ON_EXIT.get());
             EXPECT_EQ(config::user_name.get(), "Ana");
             EXPECT_TRUE(config::SPACE_MONITOR_ENABLED.get());
             EXPECT_EQ(config::SPACE_CHECK_INTERVAL_HOURS.get(), 3);
             EXPECT_EQ(config::SPACE_API_KEY.get(), "k");
         },
         false},
        {"keys ignore case, ':' delimiter, comments and unknown keys",
         ("; comment\n[Settings]\nSpeechInterrupt = off\n  # indented comment\nCountry: JP\nfoo = bar\n[Other]\nx = 1\n" +
          nasa)
             ,
         nullptr,
         [] {
             EXPECT_FALSE(config::SPEECH_INTERRUPT_ENABLED.get());
             EXPECT_EQ(config::current_country_code.get(), "JP");
         },
         false},
        {"sound: missing theme gives default, text volume gives 0.5",
         ("[Sound]\nvolume = abc\n" + nasa), [] { config::SOUND_THEME = "x.orv"; },
         [] {
             // The theme held before the load does not survive: a [Sound] section without a theme
             // brings back the default.
             EXPECT_EQ(config::SOUND_THEME.get(), "default.orv");
             EXPECT_DOUBLE_EQ(config::default_sound_volume.get(), 0.5);
         },
         false},
        {"volume nan is not a number", ("[Sound]\nvolume = nan\n" + nasa), nullptr,
         [] { EXPECT_DOUBLE_EQ(config::default_sound_volume.get(), 0.5); }, false},
        {"volume inf is not a number", ("[Sound]\nvolume = -Infinity\n" + nasa), nullptr,
         [] { EXPECT_DOUBLE_EQ(config::default_sound_volume.get(), 0.5); }, false},
        {"volume is not clamped on reading; missing volume keeps value",
         ("[Sound]\nvolume = 1.7\ntheme = mine.orv\n" + nasa), nullptr,
         [] {
             // Only set_sound_volume() limits the range; reading takes the number as it stands.
             EXPECT_DOUBLE_EQ(config::default_sound_volume.get(), 1.7);
             EXPECT_EQ(config::SOUND_THEME.get(), "mine.orv");
         },
         false},
        {"multi-line value and literal percent signs",
         ("[Settings]\nwelcomemessage = Hi {username}!\n\tSecond line 100%\nweathercity = 50%% city\n" + nasa),
         nullptr,
         [] {
             // An indented line continues the value above it. Its tab is dropped and the lines are
             // joined by a newline. Percent signs have no special meaning, so "50%%" keeps both.
             EXPECT_EQ(config::WELCOME_MESSAGE_FORMAT.get(), "Hi {username}!\nSecond line 100%");
             EXPECT_EQ(config::WEATHER_CITY.get(), "50%% city");
         },
         false},
        {"boolean spellings in any case", ("[Settings]\nconfirmonexit = YES\nplaystartupsound = Off\n" + nasa),
         nullptr,
         [] {
             EXPECT_TRUE(config::CONFIRM_ON_EXIT.get());
             EXPECT_FALSE(config::PLAY_STARTUP_SOUND.get());
         },
         false},
        {"unparsable boolean and integer keep the held values",
         "[Settings]\nconfirmonexit = maybe\n[NASA]\ninterval_hours = soon\n", nullptr,
         [] {
             // The values held here are the defaults from setup(), True and 12. An unreadable
             // volume differs: it is replaced by 0.5.
             EXPECT_TRUE(config::CONFIRM_ON_EXIT.get());
             EXPECT_EQ(config::SPACE_CHECK_INTERVAL_HOURS.get(), 12);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left in the settings; without it a held value could pass
        // for one that was read.
        config::setup();
        std::string text = c.file;
        write_text(ini(), text);
        if (c.before) c.before();
        config::load_config();
        c.check();
        // Every row expects false: loading an existing file leaves its bytes alone, however
        // incomplete they are.
        EXPECT_EQ(read_text(ini()) != text, c.rewritten);
    }
}

// A save that would change nothing leaves the file as it is (the start saves twice, unchanged);
// a change is written. A write replaces the file, so its inode tells.
TEST_F(ConfigTest, AnUnchangedSaveLeavesTheFileAndAChangeIsWritten) {
    // Gives 0 when the file is missing, which is why the first value is asserted to differ from 0
    // before any comparison relies on it.
    auto inode = [&] {
        struct stat st {};
        return ::stat(ini().c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    ASSERT_TRUE(config::save_config());
    const ino_t first = inode();
    ASSERT_NE(first, ino_t{0});
    EXPECT_TRUE(config::save_config());
    EXPECT_EQ(inode(), first);

    config::WEATHER_CITY = "Bandung";
    EXPECT_TRUE(config::save_config());
    EXPECT_NE(inode(), first);
    EXPECT_NE(read_text(ini()).find("weathercity = Bandung\r\n"), std::string::npos);
}

// The start's own saves are written by a worker: whichever write lands first, the program
// reads back and the file ends with the latest text, and a damaged file is still kept.
TEST_F(ConfigTest, SavesInTheBackgroundEndWithTheLatestText) {
    // Switches the background worker off however the test ends, since the mode would otherwise
    // stay on for the tests that follow.
    struct Off {
        ~Off() { config::save_automatically_in_background(false); }
    } off;
    // The language is unsupported on purpose, so the set_language() call below falls back to
    // English and has something to save.
    write_text(ini(), "[Settings]\nagreementaccepted = True\nlanguage = xx\n[NASA]\n");
    config::save_automatically_in_background(true);
    config::load_config();
    config::WEATHER_CITY = "Bandung";
    config::set_language(config::current_language);  // not supported: English, saved by the worker
    config::load_config();  // what the worker is to write, not the file before it
    EXPECT_EQ(config::current_language.get(), "en");
    EXPECT_EQ(config::WEATHER_CITY.get(), "Bandung");

    // Each round queues an automatic save and follows it at once with a user's save. If the worker
    // wrote its older "auto" text last, the check would find it; repeating this 20 times gives the
    // two writes a chance to meet in different orders.
    for (int i = 0; i < 20; ++i) {
        config::WEATHER_CITY = "auto " + std::to_string(i);
        config::set_language("en");
        config::WEATHER_CITY = "user " + std::to_string(i);
        EXPECT_TRUE(config::save_config());  // the user's change is on the disk when it returns
        // The line ends in a bare newline because the file was written with LF lines and a save
        // keeps that.
        EXPECT_NE(read_text(ini()).find("weathercity = user " + std::to_string(i) + "\n"), std::string::npos) << read_text(ini());
    }
    config::WEATHER_CITY = "last";
    config::set_language("en");
    // set_language() can return before the worker has written, so the file is read only after the
    // queue has emptied or two seconds have passed.
    EXPECT_TRUE(config::wait_for_saves(std::chrono::seconds(2)));
    EXPECT_NE(read_text(ini()).find("weathercity = last\n"), std::string::npos);
    EXPECT_NE(read_text(ini()).find("agreementaccepted = True\n"), std::string::npos) << "kept as it was";

    // A line the reader skips stays where it is; the values go around it.
    const std::string stray = "[Settings]\nthis is not a key line\n[NASA]\n";
    write_text(ini(), stray);
    config::load_config();
    config::set_language("en");
    EXPECT_TRUE(config::wait_for_saves(std::chrono::seconds(2)));
    const std::string kept = read_text(ini());
    // rfind with position 0 matches only at the very beginning, so this reads as "starts with";
    // later tests use the same form.
    EXPECT_EQ(kept.rfind("[Settings]\n", 0), 0u) << kept;
    // Added keys go between the section header and the stray line. timeformatkey is the last key
    // of [Settings], so it ends up right above that line.
    EXPECT_NE(kept.find("timeformatkey = 12h_ampm\nthis is not a key line\n[NASA]\n"), std::string::npos) << kept;
    // The loaded file had no weathercity, so the value held from before stays and is written out.
    EXPECT_NE(kept.find("weathercity = last\n"), std::string::npos) << kept;

    // From here on set_language() writes before it returns, so the file can be read without
    // waiting.
    config::save_automatically_in_background(false);
    write_text(ini(), "[Settings]\n[NASA]\n");
    config::load_config();
    config::WEATHER_CITY = "Jakarta";
    config::set_language("en");
    EXPECT_NE(read_text(ini()).find("weathercity = Jakarta\n"), std::string::npos);
}

TEST_F(ConfigTest, SaveKeepsCommentsAndUnknownKeysAndRoundTripsValues) {
    write_text(ini(), "# note\n[Settings]\nfoo = 1\nweathercity = Bandung 100%\n[NASA]\napi_key = \n");
    config::load_config();
    config::WELCOME_MESSAGE_FORMAT = "Line one\nLine two";
    config::save_config();
    std::string saved = read_text(ini());
    EXPECT_EQ(saved.rfind("# note\n[Settings]\nfoo = 1\n", 0), 0u) << saved;
    // The second line is written with a leading tab; that indent makes the reader take it as part
    // of the value, not as a line of its own.
    EXPECT_NE(saved.find("welcomemessage = Line one\n\tLine two\n"), std::string::npos);
    EXPECT_NE(saved.find("api_key = \n"), std::string::npos) << "kept as it was";
    config::setup();
    config::load_config();
    EXPECT_EQ(config::WEATHER_CITY.get(), "Bandung 100%");
    EXPECT_EQ(config::WELCOME_MESSAGE_FORMAT.get(), "Line one\nLine two");
    EXPECT_EQ(config::SPACE_API_KEY.get(), "");

    // Following lines that start like a comment, with blanks or with a backslash read back as
    // written; an empty line inside stays.
    for (const std::string value : {"Hi\n# not a comment\n; nor this", "Hi\n   indented\n\ttabbed",
                                    "Hi\n\\server\\share\n\nafter an empty line", "\\first line kept"}) {
        // Whatever the writer puts in front of such lines to protect them has to be taken off
        // again by the reader, since the value is compared whole.
        config::WELCOME_MESSAGE_FORMAT = value;
        config::save_config();
        config::setup();
        config::load_config();
        EXPECT_EQ(config::WELCOME_MESSAGE_FORMAT.get(), value) << read_text(ini());
    }
}

// The overloads give a value that differs from the default, chosen by the setting's type; a
// setting of a new type needs one more. Text includes the key, so two settings that were mixed up
// would show, as well as characters that mean something in an ini file.
std::string other_value(const std::string&, const std::string& key) { return key + " = 50%: [x]\nsecond line"; }
bool other_value(bool d, const std::string&) { return !d; }
// Turns the interval of 12 into 19, for example.
long long other_value(long long d, const std::string&) { return d + 7; }
// A default of 0.5 becomes 0.16666666666666666, which reads back as the same number only if enough
// digits are written. A default of 0 would stay 0 and prove nothing.
double other_value(double d, const std::string&) { return d / 3; }  // no short decimal

// Each setting of the table, set away from its default, reads back exactly from the file.
TEST_F(ConfigTest, EveryTableSettingRoundTrips) {
    config::load_config();
    std::vector<std::function<void()>> checks;
    for (const auto& setting : config::detail::settings_table())
        std::visit(
            [&](const auto& stored) {
                auto changed = other_value(stored.default_value, setting.key);
                *stored.setting = changed;
                // Keeps its own copy of the changed value but only a reference to the table entry,
                // so the table has to live on after this loop. The checks run at the end, once all
                // settings have been read back.
                checks.push_back(
                    [&stored, changed, key = setting.key] { EXPECT_EQ(stored.setting->get(), changed) << key; });
            },
            setting.value);
    config::save_config();
    // Opened after the save, so the counts cover only the reading of the file.
    LogCapture log;
    config::setup();
    config::load_config();
    EXPECT_EQ(log.count(" - WARNING - "), 0u);
    EXPECT_EQ(log.count(" - ERROR - "), 0u);
    for (const auto& check : checks) check();
}

// A carriage return typed or pasted into a text setting must not make the next start find
// the file unreadable (and ask for the agreement again).
TEST_F(ConfigTest, CarriageReturnsInValuesKeepTheFileReadable) {
    config::load_config();
    config::USER_AGREEMENT_ACCEPTED = true;
    // One value has a lone carriage return, the next a CR LF pair. Each comes back as a single
    // newline, so the text keeps its line break but not its exact bytes.
    config::user_name = "Ana\rBob";
    config::WEATHER_CITY = "Bandung\r\nJakarta";
    config::save_config();
    LogCapture log;
    config::setup();
    config::load_config();
    EXPECT_EQ(log.count(" - ERROR - "), 0u);
    EXPECT_TRUE(config::USER_AGREEMENT_ACCEPTED.get());
    EXPECT_EQ(config::user_name.get(), "Ana\nBob");
    EXPECT_EQ(config::WEATHER_CITY.get(), "Bandung\nJakarta");
}

TEST_F(ConfigTest, VolumeStepsRoundTripExactly) {
    config::load_config();
    // In binary floating point, 0.5 plus three steps of 0.1 ends just below 0.8. The file has to
    // carry all those digits, because a rounded 0.8 would read back as a different number.
    for (int i = 0; i < 3; ++i) config::set_sound_volume(config::get_sound_volume() + 0.1);
    EXPECT_NE(read_text(ini()).find("volume = 0.7999999999999999\r\n"), std::string::npos);
    double held = config::get_sound_volume();
    config::setup();
    config::load_config();
    // Compared exactly and not with a tolerance, since a difference in the last bit is what this
    // test looks for.
    EXPECT_EQ(config::get_sound_volume(), held);

    config::default_sound_volume = 0.5;
    // Five steps down from 0.5 leave a tiny rest above 0. It is not negative, so the lower limit
    // does not act, and the number is written and read with an exponent.
    for (int i = 0; i < 5; ++i) config::set_sound_volume(config::get_sound_volume() - 0.1);
    EXPECT_NE(read_text(ini()).find("volume = 2.7755575615628914e-17\r\n"), std::string::npos);
    held = config::get_sound_volume();
    config::setup();
    config::load_config();
    EXPECT_EQ(config::get_sound_volume(), held);

    // Values beyond the range are brought to its ends: 1.5 becomes 1.0 and -0.2 becomes 0.0. A
    // whole number is still written with its decimal place.
    config::set_sound_volume(1.5);
    EXPECT_EQ(config::get_sound_volume(), 1.0);
    EXPECT_NE(read_text(ini()).find("volume = 1.0\r\n"), std::string::npos);
    config::set_sound_volume(-0.2);
    EXPECT_EQ(config::get_sound_volume(), 0.0);
}

// What the start's reader skips costs only its line, at the start and at every save: the
// lines stay as they are, and the user's change is written and read back.
TEST_F(ConfigTest, LinesTheReaderSkipsStayThroughEverySave) {
    struct Skipped {
        const char* name;
        std::string bytes;
        std::string user_name;  // after the load
        std::string problem;
        std::string skipped;  // the line the reader skips
    };
    // Lines are counted from 1. A repeated section header is skipped, yet the keys below it still
    // count for that section, hence "Bo". Of a repeated key the first one wins and case does not
    // matter, hence "a".
    const std::vector<Skipped> cases = {
        {"not UTF-8", std::string("[Settings]\nusername = \xff\xfe\n[NASA]\n"), "Held", "line 2 is not UTF-8 text",
         "username = \xff\xfe\n"},
        {"key before any section", "username = Ana\n[NASA]\n", "Held", "line 1 is a key line before the first section",
         "username = Ana\n"},
        {"section twice", "[Settings]\n[Settings]\nusername = Bo\n[NASA]\n", "Bo",
         "line 2 repeats the section [Settings]", "[Settings]\n[Settings]\n"},
        {"key twice", "[Settings]\nusername = a\nUserName = b\n[NASA]\n", "a",
         "line 3 repeats the key username of [Settings]", "UserName = b\n"},
        {"junk line", "[Settings]\nthis is not a key line\n[NASA]\n", "Held", "line 2 is not a key line",
         "this is not a key line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config::setup();
        write_text(ini(), c.bytes);
        LogCapture log;
        // Set before loading, so "Held" remains exactly in those rows where no username line could
        // be used.
        config::user_name = "Held";
        config::load_config();
        EXPECT_TRUE(log.contains("ERROR - config - Could not read configuration file"));
        EXPECT_TRUE(log.contains(c.problem + "; the other lines are used"));
        EXPECT_EQ(config::user_name.get(), c.user_name);
        config::set_language("en");  // the start's own save

        // In some rows the skipped line is itself a username line and stays in the file. The new
        // value has to be the one read back all the same.
        EXPECT_TRUE(config::set_user_name("Ana"));
        EXPECT_TRUE(config::set_sound_volume(0.3));
        const std::string saved = read_text(ini());
        EXPECT_NE(saved.find(c.skipped), std::string::npos) << saved;
        EXPECT_EQ(log.count("Failed to save configuration"), 0u);
        config::setup();
        config::load_config();
        EXPECT_EQ(config::user_name.get(), "Ana") << saved;
        EXPECT_EQ(config::get_sound_volume(), 0.3) << saved;
        // Walks the product folder to show that no copy named config.ini.damaged- was made,
        // because skipped lines stay in the file itself.
        for (const auto& e : fs::directory_iterator(home.product_dir()))
            EXPECT_NE(e.path().filename().string().rfind("config.ini.damaged-", 0), 0u) << "nothing set aside";
    }
}

TEST_F(ConfigTest, OneDamagedLineCostsOnlyItself) {
    const std::string bytes = "[Settings]\nagreementaccepted = True\n\xff junk\nusername = Ana\n[Sound]\nvolume = 0.3\n[NASA]\n";
    write_text(ini(), bytes);
    // The opposite of what the file says, so true can only come from the line above the damaged
    // one.
    config::USER_AGREEMENT_ACCEPTED = false;
    LogCapture log;
    config::load_config();
    EXPECT_TRUE(config::USER_AGREEMENT_ACCEPTED.get());
    EXPECT_EQ(config::user_name.get(), "Ana");
    EXPECT_EQ(config::get_sound_volume(), 0.3);
    // One damaged line gives one message, although the lines after it are read as usual.
    EXPECT_EQ(log.count("Could not read configuration file"), 1u);
    config::set_language("en");
    // The damaged line keeps its bytes and its place between its neighbours after the save.
    EXPECT_EQ(read_text(ini()).rfind("[Settings]\nagreementaccepted = True\n\xff junk\nusername = Ana\n", 0), 0u);
}

// A line the program rewrites or adds ends as the file's lines do: no CR LF among LF lines.
TEST_F(ConfigTest, WrittenLinesKeepTheLineEndTheFileUses) {
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
        config::setup();
        // Has no [Sound] section and no welcomemessage, so the save must add lines as well as
        // rewrite one; both kinds are checked for their line end.
        std::string text = "[Settings]" + eol + "username = Ann" + eol + "[NASA]" + eol + "api_key = " + eol;
        write_text(ini(), text);
        config::load_config();
        // Both values are changed inside one call, and done() has to report success before the
        // file is worth reading.
        ASSERT_TRUE(config::change_settings([] {
                        config::user_name = "Bea";
                        config::WELCOME_MESSAGE_FORMAT = "Hi\nthere";
                    }).done());
        const std::string saved = read_text(ini());
        EXPECT_NE(saved.find("username = Bea" + eol), std::string::npos) << saved;
        EXPECT_NE(saved.find("welcomemessage = Hi" + eol + "\tthere" + eol), std::string::npos) << saved;
        EXPECT_NE(saved.find("[Sound]" + eol), std::string::npos) << saved;
        // In a CR LF file there must be as many carriage returns as newlines, in an LF file none.
        // A single line with the other ending upsets the count.
        const auto crs = std::count(saved.begin(), saved.end(), '\r');
        const auto lfs = std::count(saved.begin(), saved.end(), '\n');
        EXPECT_EQ(crs, eol == "\n" ? 0 : lfs) << "every line ends alike: " << saved;
    }
}

TEST_F(ConfigTest, FailedSaveIsLoggedAndChangesNothing) {
    config::load_config();
    // With the folder gone the save has nowhere to write and does not create it again. The failure
    // is logged, and the changed name stays in memory.
    fs::remove_all(home.product_dir());
    LogCapture log;
    config::user_name = "Kept";
    config::save_config();
    EXPECT_TRUE(log.contains("ERROR - config - Failed to save configuration to "));
    EXPECT_EQ(config::user_name.get(), "Kept");
}

TEST_F(ConfigTest, DataFolderCannotBeCreatedLeavesSettingsAlone) {
    fs::create_directories(home.product_dir());
    // A plain file with the folder's name makes creating the data folder fail. Loading then stops
    // before it reads the settings: the name stays at its default and config.ini is not touched.
    write_text(home.product_dir() / "data", "a file where the folder must go");
    write_text(ini(), "[Settings]\nusername = FromFile\n");
    LogCapture log;
    config::load_config();
    EXPECT_TRUE(log.contains("Could not create data directory "));
    EXPECT_EQ(config::user_name.get(), "Meow");
    EXPECT_EQ(read_text(ini()), "[Settings]\nusername = FromFile\n");
    EXPECT_FALSE(config::get_credentials_filepath().has_value());
}

// Does without the fixture, because the environment has to be changed before each setup() call,
// which works out the paths anew.
TEST(ConfigPaths, DataFolderRules) {
    TempHome home;
    fs::path product_in_home = home.root() / "home" / "Calderune" / "Orvane";
    struct Case {
        const char* name;
        std::function<void()> env;
        fs::path expected;
    };
    fs::path progdir = home.root() / "program";
    fs::create_directories(progdir);
    paths::override_program_dir(progdir);
    // The order of choice is APPDATA, then the home folder, then the program folder. An empty
    // APPDATA counts as unset.
    std::vector<Case> cases = {
        {"APPDATA set", [&] { setenv("APPDATA", home.appdata().c_str(), 1); }, home.product_dir()},
        {"APPDATA unset", [] { unsetenv("APPDATA"); }, product_in_home},
        {"APPDATA empty", [] { setenv("APPDATA", "", 1); }, product_in_home},
        {"unusable: a file in place of the folder",
         [&] {
             fs::path bad = home.root() / "blocked";
             // A file stands where the first folder of the path would have to be made, so the
             // location is unusable and the program folder takes its place.
             write_text(bad / "Calderune", "file");
             setenv("APPDATA", bad.c_str(), 1);
         },
         progdir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.env();
        config::setup();
        EXPECT_EQ(config::APP_DATA_PATH.get(), c.expected);
        EXPECT_EQ(config::CONFIG_FILE.get(), c.expected / "config.ini");
        EXPECT_EQ(config::REMINDERS_DATA_PATH.get(), c.expected / "data");
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
    setenv("APPDATA", home.appdata().c_str(), 1);
    config::setup();
    // setup() makes the application folder but not the data folder inside it;
    // get_credentials_filepath() creates that one when asked.
    EXPECT_FALSE(fs::exists(config::REMINDERS_DATA_PATH.get()));
    auto cred = config::get_credentials_filepath();
    ASSERT_TRUE(cred.has_value());
    EXPECT_EQ(*cred, home.product_dir() / "data" / "credential.enc");
    EXPECT_TRUE(fs::is_directory(home.product_dir() / "data"));
    // The override holds for the whole process, so it is cleared before later tests look for the
    // program folder.
    paths::override_program_dir({});
}

TEST_F(ConfigTest, CountryChanges) {
    config::load_config();
    std::string before = read_text(ini());
    // With the file gone, any save shows up as the file coming back.
    fs::remove(ini());
    config::set_global_country("ID");  // the current code: nothing saved
    EXPECT_FALSE(fs::exists(ini()));
    LogCapture log;
    // Codes are matched exactly, so lower case "id" is refused like an unknown or empty one. Each
    // refusal is logged, keeps the current country and saves nothing.
    for (const char* bad : {"id", "XX", ""}) {
        config::set_global_country(bad);
        EXPECT_EQ(config::current_country_code.get(), "ID");
    }
    EXPECT_EQ(log.count("Unsupported country: "), 3u);
    EXPECT_FALSE(fs::exists(ini()));
    config::set_global_country("JP");
    EXPECT_NE(read_text(ini()).find("country = JP\r\n"), std::string::npos);
    // Some countries are split by time zone under codes of their own. US_PACIFIC is mapped back to
    // plain US here, while a code such as US_CENTRAL leads to its own zone.
    EXPECT_EQ(config::lookup(config::API_COUNTRY_MAPPING(), std::string("US_PACIFIC")), "US");
    EXPECT_EQ(config::lookup(config::country_timezones(), std::string("US_CENTRAL")), "America/Chicago");
    EXPECT_EQ(config::SUPPORTED_COUNTRIES().size(), 9u);
}

}  // namespace
