// Speech: loading the controller library, its download, speech off, and the order in which
// texts reach the library. The real stand-in library (built beside the tests) is loaded and
// writes its transcript to ORVANE_SPEECH_LOG.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <math.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/installation.h"
#include "config/config.h"
#include "fake_server.h"
#include "feedback/nvda.h"
#include "sound_files.h"
#include "log_capture.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace orvane;
using orvane::testing::FakeServer;
using orvane::testing::EnvVar;
using orvane::testing::InstallationSettings;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

// Drives the speech module through its public calls and compares what comes out, exactly and in
// order. A test points setup at a library file, sends texts and key presses, waits for the speech
// queue to empty, then reads the transcript that the loaded library wrote; with no library loaded,
// standard output and the log are read instead. The waits matter because texts are handed over in
// the background, after speak has returned. The module's state outlives a test, so the fixture
// shuts it down and undoes its overrides each time, and a derived fixture slows the library down
// so that keys can arrive in mid-speech.
fs::path stub_path() { return paths::program_dir() / nvda::DLL_FILE; }

// Each digest byte becomes two digits, high half first: 0x3F gives "3f", or "3F" with `upper`. The
// 32 bytes of SHA-256 thus give 64 characters. Both cases are needed because the configured digest
// is compared without regard to case.
std::string sha256_hex(const std::string& data, bool upper) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    std::string out;
    const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 0xF];
    }
    return out;
}

// Log lines in order, only those of the given texts.
std::vector<std::string> matching(const LogCapture& log, const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    // What is collected is the searched text, not the whole log line, so expected lists can hold
    // fragments and leave out changing parts such as error details. Order follows the log, and a
    // text logged twice appears twice, so comparing with a list also checks order and repetition.
    for (const auto& line : log.lines())
        for (const auto& t : texts)
            if (line.find(t) != std::string::npos) out.push_back(t);
    return out;
}

class NvdaTest : public ::testing::Test {
protected:
    // Declaration order counts: `transcript` is built from `home`, and `speech_log` from
    // `transcript`. All are in place before a test body loads the library, which finds its
    // transcript path through the environment.
    TempHome home;
    fs::path transcript = home.root() / "speech.log";
    EnvVar speech_log{"ORVANE_SPEECH_LOG", transcript.string()};
    LogCapture log;
    void SetUp() override { config::setup(); }
    // Runs before the members above are destroyed, so speech has been told to stop while the
    // temporary home still exists. The download address and the program folder are held outside
    // the fixture and would otherwise carry over into the next test.
    void TearDown() override {
        nvda::shutdown();
        nvda::set_download_url_for_tests("");
        paths::override_program_dir({});
    }
};

TEST_F(NvdaTest, SpeechOffWritesTextsToStandardOutput) {
    InstallationSettings settings(home.root() / "installation.json", "{}");
    nvda::setup(home.root() / nvda::DLL_FILE);
    ASSERT_FALSE(nvda::NVDA_LOADED);
    // No host configured: the download fails without touching the network.
    EXPECT_EQ(matching(log, {"Attempting to download nvdaControllerClient32.dll from", "Failed to download nvdaControllerClient32.dll: ",
                             "Cannot proceed without nvdaControllerClient32.dll.",
                             "nvdaControllerClient32.dll not found at " + (home.root() / nvda::DLL_FILE).string() + " after download attempt."}),
              (std::vector<std::string>{"Attempting to download nvdaControllerClient32.dll from", "Failed to download nvdaControllerClient32.dll: ",
                                        "Cannot proceed without nvdaControllerClient32.dll.",
                                        "nvdaControllerClient32.dll not found at " + (home.root() / nvda::DLL_FILE).string() +
                                            " after download attempt."}));

    ::testing::internal::CaptureStdout();
    // Three calls leave two lines: the text that itself begins with "  Simulated speech" is not
    // printed, while the empty text still gets its prefix and a line of its own.
    nvda::speak("Hello");
    nvda::speak("  Simulated speech");
    nvda::speak("");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Simulated Speak (NVDA not loaded): Hello\nSimulated Speak (NVDA not loaded): \n");
    // The transcript is written by the library, so with none loaded the file must not even be
    // created.
    EXPECT_FALSE(fs::exists(transcript));
}

// The program's own texts, one after another, are each said in full: only the user cuts.
TEST_F(NvdaTest, OnlyTheUserCutsWhatIsSaid) {
    nvda::setup(stub_path());
    ASSERT_TRUE(nvda::NVDA_LOADED);
    EXPECT_TRUE(log.contains("NVDA Controller DLL (with speak and cancel support) loaded successfully."));

    // One row is a script of calls, the interruption setting it runs under, and the whole
    // transcript it must leave.
    struct Step {
        const char* what;
        bool interrupt;
        std::function<void()> act;
        std::string heard;
    };
    const std::vector<Step> steps = {
        {"texts on their own are queued", true,
         [] {
             nvda::speak("Hi Meow! Welcome to Orvane.");
             nvda::speak("Event data could not be fetched and is not available in the cache.");
             nvda::speak("We are currently in 2026.");
         },
         "Hi Meow! Welcome to Orvane.\nEvent data could not be fetched and is not available in the cache.\n"
         "We are currently in 2026.\n"},
        {"a key cuts once, however often it is noticed", true,
         [] {
             nvda::speak("a long text");
             // The text must have reached the library before the key comes. Still queued, it could
             // be dropped unsaid, and the transcript would then lack both the text and its
             // [cancel].
             ASSERT_TRUE(nvda::wait_until_idle(5s));
             nvda::user_acted();
             nvda::user_acted();
             nvda::speak("");  // an empty text is handed over as it is
             nvda::speak("caf\xC3\xA9 \xF0\x9F\x98\x80");
         },
         "a long text\n[cancel]\n\ncaf\xC3\xA9 \xF0\x9F\x98\x80\n"},
        {"a key with nothing said since the last cut cuts nothing", true,
         [] {
             nvda::speak("one");
             ASSERT_TRUE(nvda::wait_until_idle(5s));
             // This key cuts "one". The next one finds nothing said since, so the transcript holds
             // a single [cancel] before "two".
             nvda::user_acted();
             ASSERT_TRUE(nvda::wait_until_idle(5s));
             nvda::user_acted();
             nvda::speak("two");
         },
         "one\n[cancel]\ntwo\n"},
        {"with interruption off nothing is cut", false,
         [] {
             // No wait is needed before this key: with interruption off it neither cuts nor
             // empties the queue, so both texts arrive whichever way the timing falls.
             nvda::speak("one");
             nvda::user_acted();
             nvda::speak("two");
         },
         "one\ntwo\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        config::SPEECH_INTERRUPT_ENABLED = step.interrupt;
        fs::remove(transcript);
        nvda::user_acted();  // the step before is over
        ASSERT_TRUE(nvda::wait_until_idle(5s));
        // The key above can write a [cancel] of its own, as it does after the three texts of the
        // first step. Removing the transcript again once speech is idle keeps that line out of
        // this step's comparison.
        fs::remove(transcript);
        step.act();
        ASSERT_TRUE(nvda::wait_until_idle(5s));
        EXPECT_EQ(read_text(transcript), step.heard);
    }
}

// 150 reminders due at once: the first ten are said, the rest by their number; a key cuts it
// all and the next burst starts afresh.
TEST_F(NvdaTest, ALongBurstIsSaidUpToItsBoundThenCounted) {
    nvda::setup(stub_path());
    ASSERT_TRUE(nvda::NVDA_LOADED);
    config::SPEECH_INTERRUPT_ENABLED = true;
    std::string expected;
    for (int i = 0; i < 150; ++i) {
        nvda::speak("Reminder " + std::to_string(i));
        // Numbers 0 to 9 fill the burst's bound of ten; the other 150 - 10 = 140 appear only in
        // the closing count.
        if (i < 10) expected += "Reminder " + std::to_string(i) + "\n";
    }
    expected += "And 140 more messages.\n";
    ASSERT_TRUE(nvda::wait_until_idle(5s));
    EXPECT_EQ(read_text(transcript), expected);

    nvda::user_acted();
    ASSERT_TRUE(nvda::wait_until_idle(5s));
    // Taken after the key's [cancel] has been written, so that the text cut out below starts with
    // the second burst.
    const size_t before = read_text(transcript).size();
    // Eleven texts are one more than the bound, so "again 10" is held back. The loop polls for
    // "again 9", for about five seconds at most, instead of calling wait_until_idle, which would
    // last until the held text was said too and leave the key nothing to drop.
    for (int i = 0; i < 11; ++i) nvda::speak("again " + std::to_string(i));
    for (int i = 0; i < 500 && read_text(transcript).find("again 9\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    nvda::user_acted();
    nvda::speak("Today is Monday.");
    ASSERT_TRUE(nvda::wait_until_idle(5s));
    const std::string text = read_text(transcript).substr(before);
    // Nothing may stand between "again 9" and the cut, nor between the cut and the new text: the
    // held "again 10" is neither said nor counted.
    EXPECT_TRUE(text.ends_with("again 9\n[cancel]\nToday is Monday.\n")) << text;
    EXPECT_EQ(text.find("more message"), std::string::npos) << "a key drops the count of what it cut";
}

// A long run of notices given ten at a time, each ten once the ones before were heard, is
// said whole: the wait also sees the burst over, so none of them is counted away.
TEST_F(NvdaTest, NoticesGivenABurstAtATimeAreAllSaid) {
    nvda::setup(stub_path());
    ASSERT_TRUE(nvda::NVDA_LOADED);
    std::string expected;
    for (int i = 0; i < 25; ++i) {
        // Waits before numbers 10 and 20, which splits the 25 notices into 10, 10 and 5, none
        // above the bound. Number 0 is skipped because nothing has been said yet.
        if (i > 0 && i % 10 == 0) {
            ASSERT_TRUE(nvda::wait_until_heard(10s));
        }
        nvda::speak_notice("Reminder " + std::to_string(i));
        expected += "Reminder " + std::to_string(i) + "\n";
    }
    ASSERT_TRUE(nvda::wait_until_heard(10s));
    EXPECT_EQ(read_text(transcript), expected);
}

// A run given ten at a time is never counted away by other notices arriving beside one of its
// tens: the bound then holds back only those others.
TEST_F(NvdaTest, PacedNoticesAreNeverCountedAwayByNoticesBesideThem) {
    nvda::setup(stub_path());
    ASSERT_TRUE(nvda::NVDA_LOADED);
    std::string expected = "Drink some water.\nAnd stand up.\n";
    nvda::speak_notice("Drink some water.");
    nvda::speak_notice("And stand up.");
    // With the two notices before them these make twelve texts, more than the ten an ordinary
    // burst lets through, yet all ten paced ones must be said. The two plain notices that follow
    // are the ones held, hence "And 2 more messages."
    for (int i = 0; i < 10; ++i) {
        nvda::speak_paced_notice("Reminder " + std::to_string(i));
        expected += "Reminder " + std::to_string(i) + "\n";
    }
    nvda::speak_notice("Stretch.");
    nvda::speak_notice("Breathe.");
    expected += "And 2 more messages.\n";
    ASSERT_TRUE(nvda::wait_until_heard(10s));
    EXPECT_EQ(read_text(transcript), expected);
}

// With speech that takes its time (the stand-in at a listener's pace): what a key does to
// answers and notices, to a notice already begun, to one press seen twice, and the welcome
// that comes first.
class PacedSpeechTest : public NvdaTest {
protected:
    // Set when the fixture is constructed, before SetUp loads the library, so the pace is already
    // in the environment at that moment.
    EnvVar rate{"ORVANE_SPEECH_LOG_RATE", "100"};  // characters a second
    const std::string long_answer = std::string(400, 'a');  // four seconds

    void SetUp() override {
        NvdaTest::SetUp();
        nvda::setup(stub_path());
        ASSERT_TRUE(nvda::NVDA_LOADED);
        config::SPEECH_INTERRUPT_ENABLED = true;
    }
    // Relies on a line reaching the transcript when its text begins, not when it ends, so on
    // return a long text is still being said and can be cut. After about five seconds it gives up
    // without failing; the caller's comparison then shows the missing line.
    void wait_for_line(const std::string& line) {
        for (int i = 0; i < 1000 && read_text(transcript).find(line + "\n") == std::string::npos; ++i)
            std::this_thread::sleep_for(5ms);
    }
    std::string heard() {
        // The limit leaves room for several texts of about four seconds each. EXPECT is used
        // because googletest's ASSERT macros return without a value and so cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(nvda::wait_until_idle(20s));
        return read_text(transcript);
    }
};

TEST_F(PacedSpeechTest, AKeyDropsQueuedAnswersButNoticesFollowItsWords) {
    nvda::speak(long_answer);
    wait_for_line(long_answer);
    // Both this notice and the answer after it wait behind the long answer. The key discards the
    // queued answer but keeps the notice, which gives way to the words spoken for the key and
    // follows them.
    nvda::speak_notice("Reminder: Dentist.");
    nvda::speak("A queued answer.");
    nvda::user_acted();
    nvda::speak("Tuesday, 22 December 2026");
    EXPECT_EQ(heard(), long_answer + "\n[cancel]\nTuesday, 22 December 2026\nReminder: Dentist.\n");
}

TEST_F(PacedSpeechTest, ANoticeCutWhileSaidIsSaidAgainOnceAfterTheKey) {
    // 329 characters at 100 a second last over three seconds, long enough for the key to arrive
    // while the notice is being said.
    const std::string reminder = "This is your reminder, Meow: " + std::string(300, 'r');
    nvda::speak_notice(reminder);
    wait_for_line(reminder);
    nvda::user_acted();
    nvda::speak("Monday");
    // The reminder alone is in the transcript from its first saying, so searching for it would
    // return at once. With "Monday" in front, only the repeat can match.
    wait_for_line("Monday\n" + reminder);  // said again, from its start
    nvda::user_acted();                     // a second key ends it
    nvda::speak("Tuesday");
    EXPECT_EQ(heard(), reminder + "\n[cancel]\nMonday\n" + reminder + "\n[cancel]\nTuesday\n");
}

TEST_F(PacedSpeechTest, OnePressSeenByTwoListenersCutsOnce) {
    const std::string hotkey_words = std::string(400, 'b');
    nvda::speak(long_answer);
    wait_for_line(long_answer);
    // The two numbers tell presses apart: the same pair reported again is the same press and must
    // not cut the words spoken in answer to it, while a different pair counts as a new key. At 400
    // characters those words are still being said when the last key comes.
    nvda::user_acted(123456, 25);  // the routine's key listener
    nvda::speak(hotkey_words);
    wait_for_line(hotkey_words);
    nvda::user_acted(123456, 25);  // the same press reaching the window
    std::this_thread::sleep_for(100ms);
    nvda::user_acted(123457, 26);  // another key
    EXPECT_EQ(heard(), long_answer + "\n[cancel]\n" + hotkey_words + "\n[cancel]\n");
}

// A text that comes while a dialog has just opened waits for the screen reader's reading of it:
// a short while, or the user's next key, which lets it go instead of dropping it.
TEST_F(PacedSpeechTest, ADialogsOpeningIsHeardBeforeTextsThatComeMeanwhile) {
    nvda::dialog_opening();
    nvda::speak("Consulting the stars...");
    // Long enough for an unheld text to show up in the transcript, yet shorter than the hold. The
    // wait inside heard() then outlasts the hold, so the text must arrive without a key.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(read_text(transcript).find("stars"), std::string::npos) << "said over the dialog's opening";
    EXPECT_EQ(heard(), "Consulting the stars...\n") << "the hold ends by itself";

    nvda::dialog_opening();
    nvda::speak("Your horoscope for today.");
    nvda::speak_notice("Reminder: Dentist.");
    std::this_thread::sleep_for(100ms);
    // Comes while both texts are held. They are released behind the key's own answer, in the order
    // they were given, unlike a queued answer outside a hold, which a key drops. The transcript
    // was not cleared, so the first text is expected again at its start.
    nvda::user_acted();
    nvda::speak("Tab answer");
    EXPECT_EQ(heard(), "Consulting the stars...\nTab answer\nYour horoscope for today.\nReminder: Dentist.\n");
}

TEST_F(PacedSpeechTest, TheWelcomeComesFirst) {
    nvda::expect_welcome();
    nvda::speak_notice("Reminder one.");
    nvda::speak_notice("Reminder two.");
    // Gives the notices time to be said too early if they were not being held for the welcome.
    std::this_thread::sleep_for(100ms);
    nvda::speak("Hi Meow! Welcome to Orvane.", nvda::Kind::announcement);
    EXPECT_EQ(heard(), "Hi Meow! Welcome to Orvane.\nReminder one.\nReminder two.\n");
}

// A burst is the texts that arrive together, however long the speech before them lasts; the
// start's announcements are never held; one held text is said as itself.
TEST_F(NvdaTest, BurstsAreTextsArrivingTogether) {
    nvda::setup(stub_path());
    ASSERT_TRUE(nvda::NVDA_LOADED);
    config::SPEECH_INTERRUPT_ENABLED = true;
    // One call to make. A nonzero `held_count` goes to speak_held_count and `text` is then not
    // sent; otherwise `text` is spoken with `kind`.
    struct Said {
        std::string text;
        nvda::Kind kind = nvda::Kind::notice;
        int held_count = 0;  // a count of texts held back elsewhere, said in their place
    };
    using Group = std::vector<Said>;  // said at once
    // The range leaves out `to`: notices(8, 16) gives t8 to t15, eight texts.
    auto notices = [](int from, int to) {
        Group g;
        for (int i = from; i < to; ++i) g.push_back({"t" + std::to_string(i)});
        return g;
    };
    auto lines = [](const Group& g) {
        std::string out;
        for (const auto& said : g) out += said.text + "\n";
        return out;
    };
    auto with = [](Group g, const Group& more) {
        g.insert(g.end(), more.begin(), more.end());
        return g;
    };
    const std::string year = "We are currently in 2026.";
    // The announcement arrives after twelve notices, when two are already held. It must pass the
    // bound and be said before their count.
    const Group amid = with(notices(0, 12), {{year, nvda::Kind::announcement}});
    // When held, its 590 is added up with other held texts instead of counting as one: alone it
    // gives "And 590 more messages.", and with "Rain soon." beside it 590 + 1 = 591.
    const Said pass_count{"And 590 more messages.", nvda::Kind::notice, 590};
    struct Case {
        const char* what;
        std::vector<Group> groups;  // each 1.2 s after the one before
        std::string heard;
    };
    // The bound applies to a burst, not to a total: two groups of eight make sixteen texts, but
    // the pause between them makes two bursts of eight and nothing is held. With eleven at once,
    // the single held text is said itself, since a count would be no shorter.
    const std::vector<Case> cases = {
        {"twelve at once", {notices(0, 12)}, lines(notices(0, 10)) + "And 2 more messages.\n"},
        {"eleven at once: the one held is said", {notices(0, 11)}, lines(notices(0, 11))},
        {"two groups apart", {notices(0, 8), notices(8, 16)}, lines(notices(0, 16))},
        {"an announcement amid a burst", {amid}, lines(notices(0, 10)) + year + "\nAnd 2 more messages.\n"},
        {"a count of its own, held", {with(notices(0, 10), {pass_count})},
         lines(notices(0, 10)) + "And 590 more messages.\n"},
        {"a count of its own and another text, held", {with(notices(0, 10), {pass_count, {"Rain soon."}})},
         lines(notices(0, 10)) + "And 591 more messages.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(nvda::wait_until_idle(5s));
        // An empty queue does not by itself end a burst. Without this pause the texts of the next
        // case could be added to the burst of the last one and reach the bound too soon.
        std::this_thread::sleep_for(1100ms);  // the case before is over
        fs::remove(transcript);
        for (size_t g = 0; g < c.groups.size(); ++g) {
            if (g) std::this_thread::sleep_for(1200ms);
            for (const auto& said : c.groups[g]) {
                if (said.held_count) nvda::speak_held_count(said.held_count);
                else nvda::speak(said.text, said.kind);
            }
        }
        ASSERT_TRUE(nvda::wait_until_idle(5s));
        EXPECT_EQ(read_text(transcript), c.heard);
    }
}

TEST_F(NvdaTest, NoCancelWithInterruptionOffAndEachThreadKeepsItsOrder) {
    nvda::setup(stub_path());
    ASSERT_TRUE(nvda::NVDA_LOADED);
    config::SPEECH_INTERRUPT_ENABLED = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) nvda::speak(std::to_string(t) + ":" + std::to_string(i));
        });
    // All 4 × 50 = 200 texts must have been given before the wait below; otherwise speech could be
    // idle for a moment while a thread still had texts to send.
    for (auto& th : threads) th.join();
    ASSERT_TRUE(nvda::wait_until_idle(5s));
    std::string text = read_text(transcript);
    EXPECT_EQ(text.find("[cancel]"), std::string::npos);
    // Past the burst's bound the rest is counted; what is said keeps each thread's order.
    const std::string summary = "And 190 more messages.\n";
    // Stops the test on a short transcript, where the unsigned subtraction below would wrap round
    // and substr would throw.
    ASSERT_GE(text.size(), summary.size());
    EXPECT_EQ(text.substr(text.size() - summary.size()), summary);
    text.resize(text.size() - summary.size());
    // next[t] is the number expected next from thread t. The lines "2:0", "0:0", "2:1" pass, while
    // a "2:1" arriving first fails against "2:0". How the threads interleave is left open.
    std::vector<int> next(4, 0);
    size_t lines = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        int t = line[0] - '0';
        EXPECT_EQ(line, std::to_string(t) + ":" + std::to_string(next[static_cast<size_t>(t)]++));
        pos = end + 1;
        ++lines;
    }
    // The bound is shared by all threads: ten lines in total, not ten for each, which leaves 200 -
    // 10 = 190 for the count.
    EXPECT_EQ(lines, 10u);
}

TEST_F(NvdaTest, ShutdownHandsOverWhatIsQueuedThenDropsLaterTexts) {
    nvda::setup(stub_path());
    config::SPEECH_INTERRUPT_ENABLED = false;
    for (int i = 0; i < 20; ++i) nvda::speak("bye " + std::to_string(i));
    // Shutdown must drain the queue within the given time, including the count of held texts: "bye
    // 0" to "bye 9" are said and the other ten counted. The text spoken afterwards must leave no
    // trace.
    nvda::shutdown(5s);
    nvda::speak("after");
    std::string text = read_text(transcript);
    EXPECT_NE(text.find("bye 9\nAnd 10 more messages.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("after"), std::string::npos);
}

TEST_F(NvdaTest, LibrariesThatCannotServe) {
    // A library without the two functions.
    Dl_info info{};
    // The typed pointer selects the double version of cbrt, which C++ headers may overload. dladdr
    // then names the loaded file that contains it: a file the loader accepts but which has neither
    // speech function.
    double (*cube_root)(double) = ::cbrt;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(cube_root), &info), 0);
    nvda::setup(info.dli_fname);
    EXPECT_FALSE(nvda::NVDA_LOADED);
    EXPECT_TRUE(log.contains("nvdaControllerClient32.dll loaded but required functions ('speakText', 'cancelSpeech') were not found."));
    EXPECT_FALSE(log.contains("Attempting to download"));

    // A file the loader refuses.
    fs::path fake = home.root() / nvda::DLL_FILE;
    write_text(fake, "not a library");
    // Drops the messages of the first half, so the checks below see only what this setup logs.
    log.clear();
    nvda::setup(fake);
    EXPECT_FALSE(nvda::NVDA_LOADED);
    EXPECT_TRUE(log.contains("An unexpected error occurred while loading nvdaControllerClient32.dll: "));
    // As in the first half, a file that exists but cannot be used is reported without a download
    // being tried.
    EXPECT_FALSE(log.contains("Attempting to download"));
}

TEST_F(NvdaTest, LooksInTheProgramFolderNotTheWorkingFolder) {
    InstallationSettings settings(home.root() / "installation.json", "{}");
    fs::path program = home.root() / "program";
    fs::path work = home.root() / "work";
    fs::create_directories(program);
    fs::create_directories(work);
    // Must be taken before the override below, because stub_path() is built from the program
    // folder and would then point into the empty one.
    const fs::path stub = stub_path();
    fs::copy_file(stub, work / nvda::DLL_FILE);
    paths::override_program_dir(program);
    fs::path old = fs::current_path();
    fs::current_path(work);
    nvda::setup();
    // The working folder belongs to the whole process and lies inside the temporary home, so it is
    // put back before any check is made.
    fs::current_path(old);
    EXPECT_EQ(nvda::DLL_PATH(), program / nvda::DLL_FILE);
    EXPECT_FALSE(nvda::NVDA_LOADED);

    fs::copy_file(stub, program / nvda::DLL_FILE);
    // A failed setup is not final: called again, it finds the library that has since been put in
    // the program folder.
    nvda::setup();
    EXPECT_TRUE(nvda::NVDA_LOADED);
}

TEST_F(NvdaTest, DownloadIsCheckedBeforeAnythingIsLoaded) {
    std::string library = read_text(stub_path());
    FakeServer server;
    server.on("GET", nvda::URL_PATH, {.status = 200, .body = library, .content_type = "application/octet-stream"});
    nvda::set_download_url_for_tests(server.url(nvda::URL_PATH));
    fs::path dir = home.root() / "program";
    fs::create_directories(dir);
    fs::path target = dir / nvda::DLL_FILE;
    // Fragments for matching(), in the order they must be logged. The last one leaves out the
    // path, which differs between the cases.
    const std::vector<std::string> failure_lines = {"Failed to download nvdaControllerClient32.dll: ",
                                                    "Cannot proceed without nvdaControllerClient32.dll.",
                                                    "after download attempt."};

    struct Case {
        const char* what;
        std::string settings;
    };
    // The second digest is well formed but belongs to other bytes, the library with an "x" added,
    // so only the comparison can reject the download.
    for (const Case& c : {Case{"no digest configured", "{}"},
                          Case{"digest differs", R"({"NVDA_DLL_SHA256": ")" + sha256_hex(library + "x", false) + R"("})"}}) {
        SCOPED_TRACE(c.what);
        InstallationSettings settings(home.root() / "installation.json", c.settings);
        log.clear();
        nvda::setup(target);
        EXPECT_FALSE(nvda::NVDA_LOADED);
        EXPECT_EQ(matching(log, failure_lines), failure_lines);
        EXPECT_TRUE(fs::is_empty(dir)) << "nothing is left in the folder";
    }

    {  // A server that answers with an error.
        // The right digest is configured here and in the next block, so the failure must come from
        // the server's answer or from the folder, not from the digest check.
        InstallationSettings settings(home.root() / "installation.json",
                                      R"({"NVDA_DLL_SHA256": ")" + sha256_hex(library, false) + R"("})");
        nvda::set_download_url_for_tests(server.url("/elsewhere"));
        log.clear();
        nvda::setup(target);
        EXPECT_FALSE(nvda::NVDA_LOADED);
        EXPECT_EQ(matching(log, failure_lines), failure_lines);
        EXPECT_TRUE(fs::is_empty(dir));
        // Puts the working address back for the download at the end, which must succeed.
        nvda::set_download_url_for_tests(server.url(nvda::URL_PATH));
    }

    {  // A folder that cannot be written: a file stands where the folder must be.
        InstallationSettings settings(home.root() / "installation.json",
                                      R"({"NVDA_DLL_SHA256": ")" + sha256_hex(library, false) + R"("})");
        write_text(home.root() / "blocked", "file");
        log.clear();
        nvda::setup(home.root() / "blocked" / nvda::DLL_FILE);
        EXPECT_FALSE(nvda::NVDA_LOADED);
        EXPECT_EQ(matching(log, failure_lines), failure_lines);
    }

    // The digest matches (compared without regard to case): downloaded, then loaded.
    InstallationSettings settings(home.root() / "installation.json", R"({"NVDA_DLL_SHA256": ")" + sha256_hex(library, true) + R"("})");
    log.clear();
    nvda::setup(target);
    EXPECT_TRUE(nvda::NVDA_LOADED);
    EXPECT_EQ(read_text(target), library);
    EXPECT_EQ(matching(log, {"Attempting to download", "downloaded successfully to " + target.string() + ".",
                             "loaded successfully."}),
              (std::vector<std::string>{"Attempting to download", "downloaded successfully to " + target.string() + ".",
                                        "loaded successfully."}));
    // Exactly one file, the library itself, may remain: a temporary file left by the download
    // would make it two.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir)) (void)e, ++files;
    EXPECT_EQ(files, 1u);
}

// The stand-in library itself: UTF-16 in, one UTF-8 line out per call.
TEST_F(NvdaTest, StandInWritesTheTranscript) {
    // Loads the library directly, past the speech module and its queue. Each call has therefore
    // finished on return, and the transcript can be read without waiting.
    void* lib = dlopen(stub_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto speak = reinterpret_cast<std::int32_t (*)(const char16_t*)>(dlsym(lib, "nvdaController_speakText"));
    auto cancel = reinterpret_cast<std::int32_t (*)()>(dlsym(lib, "nvdaController_cancelSpeech"));
    ASSERT_TRUE(speak && cancel);
    EXPECT_EQ(speak(u"Hello"), 0);
    EXPECT_EQ(cancel(), 0);
    speak(u"caf\u00e9 \U0001F600");
    // The line break must come out as a space; otherwise one call would fill two lines and the
    // other tests could not compare line by line.
    speak(u"two\nlines");
    // 0xD800 is the first half of a surrogate pair, here followed by a plain letter instead of a
    // second half. It must become U+FFFD, the bytes EF BF BD, with the letters around it kept. The
    // final 0 ends the text, since the call takes no length.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    speak(lone);
    speak(u"");
    // The expected literal is split before "b" because a hex escape takes every hex digit that
    // follows, so \xBDb would be read as a single escape.
    EXPECT_EQ(read_text(transcript),
              "Hello\n[cancel]\ncaf\xC3\xA9 \xF0\x9F\x98\x80\ntwo lines\na\xEF\xBF\xBD"
              "b\n\n");
    dlclose(lib);
}

}  // namespace
