/*
 * Checks how the config module translates texts, lists languages, formats dates and times, and
 * serves moods and reminder texts. The fixture builds a temporary program folder, and its tests
 * fill that folder with language packs before config::setup() reads it; the later plain tests need
 * no packs. Settings, time locale and program folder belong to the whole process, so tests put
 * back what they override. A pack added after setup() counts only once
 * refresh_available_languages() has run. Much of the checking goes through LogCapture, which has
 * to exist before the call whose messages it counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "common/installation.h"
#include "common/text_format.h"
#include "config/config.h"
#include "log_capture.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace orvane;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

// A program folder of its own, with language packs compiled by msgfmt.
class LanguageTest : public ::testing::Test {
protected:
    // Leaves config::setup() to each test, because the language table is built there and a test's
    // packs must be on the disk first.
    void SetUp() override {
        program = home.root() / "program";
        fs::create_directories(program / "locales");
        paths::override_program_dir(program);
    }
    // Clears the override before setup(), so the module's state is built again without the test's
    // own folder. The member home is still alive here, since members are destroyed after TearDown.
    void TearDown() override {
        paths::override_program_dir({});
        config::setup();
    }
    // Writes the entries as a .po file and has msgfmt compile it to the .mo the program loads. A
    // second call with the same code overwrites the first catalogue. The ASSERT ends only this
    // helper when msgfmt fails or is not installed; the calling test runs on.
    void add_pack(const std::string& code, const std::string& po_entries, const std::string& metadata = "") {
        fs::path dir = program / "locales" / code / "LC_MESSAGES";
        fs::create_directories(dir);
        // The entry with the empty msgid is the catalogue's header. Its charset declares how the
        // bytes of the entries are encoded.
        std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + po_entries;
        write_text(dir / "messages.po", po);
        // The single quotes keep a path with blanks as one argument for the shell.
        std::string cmd = "msgfmt -o '" + (dir / "messages.mo").string() + "' '" + (dir / "messages.po").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        if (!metadata.empty()) write_text(program / "locales" / code / "metadata.json", metadata);
    }
    // Keeps the order of the table, which the tests compare as well as the codes.
    std::vector<std::string> codes() {
        std::vector<std::string> out;
        for (const auto& [k, v] : config::SUPPORTED_LANGUAGES()) out.push_back(k);
        return out;
    }
    // The table holds a function for each name, so the name is worked out at this call. An unknown
    // code gives an empty string.
    std::string name_of(const std::string& code) {
        for (const auto& [k, v] : config::SUPPORTED_LANGUAGES())
            if (k == code) return v();
        return "";
    }
    TempHome home;
    fs::path program;
};

const char* kIndonesian =
    "msgid \"Indonesian\"\nmsgstr \"Bahasa Indonesia\"\n\n"
    "msgid \"Indonesia\"\nmsgstr \"Indonesia (ID)\"\n\n"
    "msgid \"Example:\"\nmsgstr \"Contoh:\"\n\n"
    "msgid \"Happy\"\nmsgstr \"Senang\"\n\n"
    "msgid \"Hello\"\nmsgstr \"Halo\"\n";

// A translation function stays with the catalogue it was made for: english and fn keep their
// answers across later switches, while config::_ follows the current language.
TEST_F(LanguageTest, SwitchTranslatesAndKeepsHandedOutFunctions) {
    // The delimiter j is needed because the JSON itself contains a closing bracket followed by a
    // quote, which would end a plain raw string early.
    add_pack("id", kIndonesian, R"j({"name": "Bahasa (pack)"})j");
    config::setup();
    config::load_config();
    auto english = config::get_translation_func();
    EXPECT_EQ(english("Hello"), "Hello");

    LogCapture log;
    auto fn = config::set_language("id");
    EXPECT_EQ(fn("Hello"), "Halo");
    EXPECT_EQ(config::_("Hello"), "Halo");
    EXPECT_EQ(config::_("Not in the catalogue"), "Not in the catalogue");
    EXPECT_EQ(english("Hello"), "Hello");  // handed out before the switch
    // Country names are stored as functions and so follow the switch when called; get_moods()
    // returns finished texts, so it has to be called again after a switch.
    EXPECT_EQ(config::lookup(config::SUPPORTED_COUNTRIES(), std::string("ID")).value()(), "Indonesia (ID)");
    EXPECT_EQ(config::lookup(config::get_moods(), std::string("happy")), "Senang");
    EXPECT_TRUE(log.contains("Successfully loaded translation for language 'id'."));
    EXPECT_NE(read_text(config::CONFIG_FILE.get()).find("language = id\r\n"), std::string::npos);
    // The pack folder "id" keeps the built-in second place, under the pack's own name.
    EXPECT_EQ(codes(), (std::vector<std::string>{"en", "id"}));
    EXPECT_EQ(name_of("id"), "Bahasa (pack)");

    // Tables translated at set-up keep their English texts.
    EXPECT_EQ(config::DATE_FORMAT_OPTIONS().front().second.label, "Long (Weekday, Day Month Year)");
    EXPECT_EQ(config::NOTIFICATION_TEXTS().front().substr(0, 3), "Hi ");

    config::set_language("en");
    EXPECT_EQ(fn("Hello"), "Halo");
    EXPECT_EQ(config::_("Hello"), "Hello");
}

TEST_F(LanguageTest, UnsupportedCodeFallsBackToEnglishAndSaves) {
    config::setup();
    config::load_config();
    // Starts from a language other than English, so the check below tells a fall back to English
    // from simply keeping the old value.
    config::current_language = "id";
    LogCapture log;
    auto fn = config::set_language("xx");
    EXPECT_TRUE(log.contains("WARNING - config - Unsupported language: xx. Falling back to English."));
    EXPECT_EQ(config::current_language.get(), "en");
    EXPECT_EQ(fn("Hello"), "Hello");
    EXPECT_NE(read_text(config::CONFIG_FILE.get()).find("language = en\r\n"), std::string::npos);
    // A path in place of a code never reaches the file system.
    config::set_language("../../etc");
    EXPECT_EQ(config::current_language.get(), "en");
}

// The switch itself succeeds with an unreadable catalogue: the code becomes current, a warning is
// logged and each text comes back as it was passed in.
TEST_F(LanguageTest, DamagedCatalogueTranslatesNothing) {
    fs::create_directories(program / "locales" / "de" / "LC_MESSAGES");
    // The length is given by hand: four bytes and the seven letters of "garbage" make 11. The last
    // escape ends before the g, which is no hex digit.
    write_text(program / "locales" / "de" / "LC_MESSAGES" / "messages.mo", std::string("\xde\x12\x04\x95garbage", 11));
    config::setup();
    LogCapture log;
    auto fn = config::set_language("de");
    EXPECT_EQ(config::current_language.get(), "de");
    EXPECT_EQ(fn("Hello"), "Hello");
    EXPECT_TRUE(log.contains("WARNING - config - The catalogue"));
}

TEST_F(LanguageTest, LanguageListFromPackFolders) {
    add_pack("fr", "msgid \"Hello\"\nmsgstr \"Bonjour\"\n", R"({"name": "Fran\u00e7ais"})");
    fs::create_directories(program / "locales" / "xx");                          // no metadata
    write_text(program / "locales" / "bad" / "metadata.json", "{not json");      // damaged metadata
    write_text(program / "locales" / "arr" / "metadata.json", "[1, 2]");         // not an object
    write_text(program / "locales" / "notes.txt", "a plain file is no language");
    LogCapture log;
    config::setup();
    auto list = codes();
    // Must hold before list[0], list[1] and begin() + 2 are used, so a shorter list ends the test
    // instead of being read past its end.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], "en");
    EXPECT_EQ(list[1], "id");
    // Only the two built-in languages have a fixed place. The pack folders may come in any order,
    // so that part is sorted before the comparison.
    std::sort(list.begin() + 2, list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"en", "id", "arr", "bad", "fr", "xx"}));
    EXPECT_EQ(name_of("fr"), "Français");
    EXPECT_EQ(name_of("xx"), "xx");
    EXPECT_EQ(name_of("bad"), "bad");
    EXPECT_EQ(name_of("en"), "English");
    // One message each for "bad" and "arr". The folder "xx" has no metadata file at all, which is
    // allowed and logs nothing.
    EXPECT_EQ(log.count("Failed to read metadata for "), 2u);
    EXPECT_EQ(config::set_language("fr")("Hello"), "Bonjour");
}

// The first switch has already loaded "Bonjour", so getting "Salut" shows that rebuilding the
// table also drops catalogues read earlier.
TEST_F(LanguageTest, PackInstalledAgainIsReadAnewOnceTheTableIsRebuilt) {
    add_pack("fr", "msgid \"Hello\"\nmsgstr \"Bonjour\"\n");
    config::setup();
    EXPECT_EQ(config::set_language("fr")("Hello"), "Bonjour");
    config::set_language("en");
    add_pack("fr", "msgid \"Hello\"\nmsgstr \"Salut\"\n");  // an update of the pack
    config::refresh_available_languages();
    EXPECT_EQ(config::set_language("fr")("Hello"), "Salut");
}

TEST_F(LanguageTest, LocaleFolderThatIsAFileOffersBuiltInsOnly) {
    fs::remove_all(program / "locales");
    write_text(program / "locales", "not a folder");
    config::setup();
    EXPECT_EQ(codes(), (std::vector<std::string>{"en", "id"}));
    // Indonesian stays selectable without a pack; its texts then come back untranslated.
    EXPECT_EQ(config::set_language("id")("Hello"), "Hello");
}

// Needs the locales id_ID.UTF-8 and en_US.UTF-8 installed on the machine that runs it.
TEST_F(LanguageTest, TimeLocaleFollowsTheLanguage) {
    config::setup();
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026. The weekday is
    // set by hand, 3 for Wednesday, because formatting prints the field and does not derive it
    // from the date.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 16;
    tm.tm_wday = 3;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    LogCapture log;
    EXPECT_TRUE(config::_set_system_locale("id"));
    EXPECT_TRUE(log.contains("Successfully set LC_TIME to id_ID.UTF-8 for language id."));
    EXPECT_EQ(config::format_time("%A, %d %B %Y", tm), "Rabu, 16 Desember 2026");
    EXPECT_TRUE(config::_set_system_locale("en"));
    EXPECT_EQ(config::format_time("%A, %d %B %Y", tm), "Wednesday, 16 December 2026");
    EXPECT_EQ(log.count("Successfully set LC_TIME to "), 2u);  // later candidates not tried

    EXPECT_FALSE(config::_set_system_locale("qq"));
    EXPECT_TRUE(log.contains("Could not set a suitable LC_TIME locale for language qq from options: ['qq']. Dates may "
                             "not localize correctly."));
    EXPECT_EQ(config::current_time_locale(), "en_US.UTF-8");  // the previous one stays
}

// Without AM/PM marks, 09:07 could mean morning or evening. Such a locale therefore gets 24-hour
// digits, and the blank next to the mark goes too: "%I:%M %p" at 21:07 gives "21:07", not "09:07
// ".
TEST_F(LanguageTest, TimesOfDayAreWrittenIn24HoursWhereTheLocaleHasNoAmPmMarks) {
    config::setup();
    std::tm tm{};
    tm.tm_year = 100;
    tm.tm_mday = 1;
    tm.tm_hour = 21;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    // The rows cover the mark at the end, in front, in lower case and inside %r. In the last row
    // %%p is a literal percent sign followed by p, so it must not count as a mark.
    const struct {
        const char* pattern;
        const char* english;
        const char* indonesian;
    } cases[] = {
        {"%I:%M %p", "09:07 PM", "21:07"},
        {"%I:%M:%S %p", "09:07:09 PM", "21:07:09"},
        {"%p %I.%M", "PM 09.07", "21.07"},
        {"%-I:%M%P", "9:07pm", "21:07"},
        {"%r", "09:07:09 PM", "21:07:09"},
        {"%H:%M (%%p)", "21:07 (%p)", "21:07 (%p)"},
    };
    for (const char* language : {"en", "id"}) {
        ASSERT_TRUE(config::_set_system_locale(language));
        // The std::string in the comparison below makes it compare text; two const char pointers
        // would be compared by address.
        for (const auto& c : cases)
            EXPECT_EQ(config::format_time_of_day(c.pattern, tm), language == std::string("en") ? c.english : c.indonesian)
                << language << " " << c.pattern;
    }
    // Other texts keep the pattern as it is.
    EXPECT_EQ(config::format_time("%I:%M", tm), "09:07");
    config::_set_system_locale("en");
}

TEST(Formats, ExamplesAtAFixedClock) {
    TempHome home;
    // The examples are given in local time, so the zone is fixed to make the expected 14:05 hold
    // on any machine. tzset() makes the C library take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    config::setup();
    config::_set_system_locale("en");
    config::set_clock_for_tests([] { return std::time_t{1797429900}; });  // 2026-12-16 14:05 UTC
    auto [dates, date_keys] = config::get_formatted_date_options();
    auto [times, time_keys] = config::get_formatted_time_options();
    // A locale without AM/PM marks shows the 12-hour examples in 24 hours.
    ASSERT_TRUE(config::_set_system_locale("id"));
    const auto indonesian = config::get_formatted_time_options().first;
    config::_set_system_locale("en");
    // Removes the fixed clock before the size checks, which end the test when they fail and would
    // otherwise leave it in place for later tests.
    config::set_clock_for_tests(nullptr);
    ASSERT_EQ(dates.size(), 7u);
    ASSERT_EQ(date_keys.size(), 7u);
    EXPECT_EQ(date_keys.front(), "long_weekday");
    EXPECT_EQ(date_keys.back(), "iso");
    EXPECT_EQ(dates[0], "Long (Weekday, Day Month Year) - Example: Wednesday, 16 December 2026");
    EXPECT_EQ(dates[6], "International (YYYY-MM-DD) - Example: 2026-12-16");
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(time_keys.front(), "12h_ampm_seconds");
    EXPECT_EQ(time_keys.back(), "24h");
    EXPECT_EQ(times[1], "12-Hour - Example: 02:05 PM");
    EXPECT_EQ(indonesian, (std::vector<std::string>{"12-Hour with Seconds - Example: 14:05:00", "12-Hour - Example: 14:05",
                                                    "24-Hour with Seconds - Example: 14:05:00",
                                                    "24-Hour - Example: 14:05"}));

    EXPECT_EQ(config::get_active_date_format(), "%A, %d %B %Y");
    EXPECT_EQ(config::get_active_time_format(), "%I:%M %p");
    config::date_format_key = "iso";
    // An unknown key is answered with the 12-hour format but is not corrected: the setting still
    // reads "nonsense" afterwards.
    config::time_format_key = "nonsense";
    EXPECT_EQ(config::get_active_date_format(), "%Y-%m-%d");
    EXPECT_EQ(config::get_active_time_format(), "%I:%M %p");
    EXPECT_EQ(config::time_format_key.get(), "nonsense");
    // These two stay at the default formats although the date key is now "iso"; the chosen format
    // comes from the get_active functions.
    EXPECT_EQ(config::DATE_FORMAT_STRING(), "%A, %d %B %Y");
    EXPECT_EQ(config::TIME_FORMAT_STRING(), "%I:%M %p");
}

TEST(Moods, TableAndCurrentMood) {
    TempHome home;
    config::setup();
    auto moods = config::get_moods();
    ASSERT_EQ(moods.size(), 68u);
    EXPECT_EQ(moods.front().first, "ordinary");
    EXPECT_EQ(moods.back().first, "cuddly");
    // A key cannot be derived from its label: "In Love" has the key "inlove", while "Craving
    // Attention" takes an underscore.
    EXPECT_EQ(config::lookup(moods, std::string("inlove")), "In Love");
    EXPECT_EQ(config::lookup(moods, std::string("craving_attention")), "Craving Attention");
    config::set_current_mood("happy");
    EXPECT_EQ(config::current_mood.get(), "happy");
    LogCapture log;
    for (const char* bad : {"Happy", "", "in_love"}) {
        // Goes back to a valid mood in each round, so "ordinary" can only come from the rejected
        // value that follows.
        config::set_current_mood("happy");
        config::set_current_mood(bad);
        EXPECT_EQ(config::current_mood.get(), "ordinary") << bad;
    }
    EXPECT_EQ(log.count("Attempted to set an invalid current mood: "), 3u);
}

TEST(ReminderTexts, EveryTemplateFillsCompletely) {
    TempHome home;
    config::setup();
    ASSERT_EQ(config::NOTIFICATION_TEXTS().size(), 103u);
    ASSERT_EQ(config::ADVANCED_NOTIFICATION_TEXTS().size(), 35u);
    size_t with_name = 0;
    for (const auto& t : config::NOTIFICATION_TEXTS()) {
        std::string filled = text::format_braces(t, {{"name", "Ana"}, {"taskname", "Walk"}, {"time", "07:00 AM"}});
        // Looks for either brace, so a placeholder that is misspelt or not among the three
        // supplied values is found in the filled text.
        EXPECT_EQ(filled.find_first_of("{}"), std::string::npos) << t;
        EXPECT_NE(filled.find("Walk"), std::string::npos) << t;
        // The comparison adds 1 or 0. The total of 88 out of 103 means 15 templates do without the
        // name, so changing a template's use of it changes this number.
        with_name += filled.find("Ana") != std::string::npos;
    }
    EXPECT_EQ(with_name, 88u);
    with_name = 0;
    for (const auto& t : config::ADVANCED_NOTIFICATION_TEXTS()) {
        // These templates take time_left, not time; a {time} here would stay unfilled and fail the
        // brace check.
        std::string filled = text::format_braces(t, {{"name", "Ana"}, {"taskname", "Walk"}, {"time_left", "2 days"}});
        EXPECT_EQ(filled.find_first_of("{}"), std::string::npos) << t;
        with_name += filled.find("Ana") != std::string::npos;
    }
    EXPECT_EQ(with_name, 17u);
    // The heart is followed by an invisible variation selector, which is easily lost when the
    // table is edited; both code points must be there.
    EXPECT_NE(config::NOTIFICATION_TEXTS()[49].find("\u2764\ufe0f"), std::string::npos);
    EXPECT_EQ(config::DEFAULT_REMINDER_SOUND.get(), "default.wav");
}

}  // namespace
