// The refresh of the separate updater program at start-up: a newer published program replaces
// the old one only once it has fully arrived and matches its published digest.
#include "update/filedater.h"

#include <filesystem>

#include "common/crypto.h"
#include "common/text_format.h"
#include "web_client_test.h"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::testing::read_text;
using orvane::testing::Reply;
using orvane::testing::FeedTest;
using orvane::testing::write_text;
namespace fs = std::filesystem;

namespace {

// The two control bytes make this more than plain text, so the comparisons below also cover bytes
// that a text conversion might alter. The space after \x02 ends the hex escape; a letter b
// directly behind it would be read as one more hex digit.
const std::string kProgram = "new updater program \x01\x02 bytes";

// Each test starts with version 1.2 published and an empty program folder. It then changes what
// the server answers through publish() or server.on, writes the local files it needs and calls
// refresh(). The outcome is read from the files on the disk, the requests the server recorded and
// the captured log.
class Refresh : public FeedTest {
public:
    void SetUp() override {
        FeedTest::SetUp();
        fs::create_directories(folder);
        // Here a file name follows the digest, the way sha256sum prints it, while other tests
        // publish the bare hex digits. The refresh has to accept both forms.
        publish("1.2", kProgram, text::to_hex(crypto::sha256(kProgram)) + "  Orvane_Checker.exe\n");
    }
    // Program and digest are independent arguments, so a test can publish a pair that does not
    // match. The tests also count on a later answer for a path taking the place of the earlier
    // one.
    void publish(const std::string& version, const std::string& program, const std::string& digest) {
        server.on("GET", "/orvane/Updater.version", {.status = 200, .body = version, .content_type = "text/plain"});
        server.on("GET", "/orvane/Orvane_Checker.exe", {.status = 200, .body = program, .content_type = "application/octet-stream"});
        server.on("GET", "/orvane/Orvane_Checker.exe.sha256", {.status = 200, .body = digest, .content_type = "text/plain"});
    }
    // The options are taken by value, so setting the host here leaves the caller's copy alone and
    // a test can pass the same limits again.
    void refresh(filedater::RefreshOptions options = {}) {
        options.host = server.url("");
        filedater::check_and_update_updater(updater, version_file, options);
    }
    size_t downloads() const {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == "/orvane/Orvane_Checker.exe";
        return n;
    }
    // Nothing but the two files (and what a test put there) in the program folder.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Directory iteration has no defined order. After sorting, the capital U comes before the
        // small u, hence "Updater.exe" ahead of "updater.version" in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Member initializers run in declaration order, after the base class is built: folder needs
    // home, and the two paths below need folder. The folder itself is only created in SetUp().
    fs::path folder = home.root() / "program";
    fs::path updater = folder / "Updater.exe";
    fs::path version_file = folder / "updater.version";
};

}  // namespace

TEST_F(Refresh, ANewerPublishedProgramReplacesTheOldOneThenItsVersionIsRecorded) {
    write_text(updater, "old program");
    refresh();  // no version file: 0.0.0
    EXPECT_EQ(read_text(updater), kProgram);
    EXPECT_EQ(read_text(version_file), "1.2");
    EXPECT_TRUE(log.contains("INFO - filedater - Updating Updater from 0.0.0 to 1.2"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"Updater.exe", "updater.version"}));

    // Now current: one version request, no download.
    server.clear_requests();
    log.clear();
    refresh();
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(log.contains("INFO - filedater - Updater is already up-to-date."));
}

TEST_F(Refresh, WhichPublishedVersionsAreNewer) {
    struct Case {
        const char* local;  // nullptr: no version file
        std::string remote;
        bool downloads;
    };
    // Versions compare number by number, and a version that is only the beginning of another is
    // the lower one: 1.10 beats 1.9, 1.2.0 beats 1.2, and 0 is below the 0.0.0 assumed without a
    // version file. 1.02 equals 1.2, so nothing is fetched.
    for (const Case& c : std::vector<Case>{{nullptr, "0.0.0", false},
                                           {nullptr, "0", false},
                                           {nullptr, "0.0.0.1", true},
                                           {"1.9", "1.10", true},
                                           {"1.2", "1.2.0", true},
                                           {"1.2", "1.02", false},
                                           {"1.3", "1.2", false},
                                           {"1.2", " 1.3\r\n", true},
                                           {"1.2", "1.3" + std::string(5000, '\n'), true}}) {
        fs::remove(version_file);
        // With the old program gone, its presence after the refresh shows whether one was
        // installed. It also shows that the version file alone decides: with 1.3 recorded and 1.2
        // published, a missing program is not fetched.
        fs::remove(updater);
        if (c.local) write_text(version_file, c.local);
        publish(c.remote, kProgram, text::to_hex(crypto::sha256(kProgram)));
        server.clear_requests();
        refresh();
        EXPECT_EQ(downloads(), c.downloads ? 1u : 0u) << c.remote.substr(0, 10);
        EXPECT_EQ(fs::exists(updater), c.downloads) << c.remote.substr(0, 10);
        // The record holds the trimmed text, so " 1.3\r\n" is stored as "1.3".
        if (c.downloads) { EXPECT_EQ(read_text(version_file), text::trim(c.remote)); }
    }
}

TEST_F(Refresh, FailuresLeaveBothFilesAsTheyWere) {
    struct Case {
        const char* what;
        std::function<void(Refresh&)> arrange;
        const char* warning;
    };
    const std::string good_digest = text::to_hex(crypto::sha256(kProgram));
    const std::vector<Case> cases = {
        {"a version that is no dotted number", [](Refresh& t) { t.publish("1.8.0-beta", kProgram, ""); }, "1.8.0-beta"},
        {"an empty version", [](Refresh& t) { t.publish("", kProgram, ""); }, "''"},
        {"a version request refused", [](Refresh& t) { t.server.on("GET", "/orvane/Updater.version", {.status = 503}); }, "HTTP 503"},
        {"a download refused",
         [&](Refresh& t) {
             // Publishing comes first, because it sets all three answers; the line after it then
             // spoils just the one for the program.
             t.publish("2.0", kProgram, good_digest);
             t.server.on("GET", "/orvane/Orvane_Checker.exe", {.status = 404});
         },
         "HTTP 404"},
        {"a download broken off",
         [&](Refresh& t) {
             t.publish("2.0", kProgram, good_digest);
             t.server.on("GET", "/orvane/Orvane_Checker.exe", {.status = 200, .body = kProgram, .cut_off = true});
         },
         "Updater check failed: "},
        {"a program that does not match its digest", [&](Refresh& t) { t.publish("2.0", kProgram + "x", good_digest); },
         "does not match its published digest"},
        {"no digest published",
         [](Refresh& t) {
             t.publish("2.0", kProgram, "");
             t.server.on("GET", "/orvane/Orvane_Checker.exe.sha256", {.status = 404});
         },
         "HTTP 404"},
        {"a digest that is no digest", [](Refresh& t) { t.publish("2.0", kProgram, "<html>"); }, "no usable digest"},
        {"a program larger than the limit", [&](Refresh& t) { t.publish("2.0", std::string(5000, 'x'), good_digest); },
         "longer than"},
    };
    for (const Case& c : cases) {
        write_text(updater, "old program");
        write_text(version_file, "1.0");
        // Restores all three answers, since a case may have spoiled only one of them. Published
        // and local version are both 1.0 at this point, so a case that arranged nothing would log
        // no warning and fail.
        publish("1.0", kProgram, good_digest);
        c.arrange(*this);
        log.clear();
        filedater::RefreshOptions small;
        // The limit lies between the 28 bytes of kProgram and the 5000 bytes of the oversized
        // program. That program does not match its digest either, so the expected "longer than"
        // shows that the size is what stops it.
        small.max_download_bytes = 4096;
        refresh(small);
        EXPECT_TRUE(log.contains("WARNING - filedater - Updater check failed: ")) << c.what;
        EXPECT_TRUE(log.contains(c.warning)) << c.what;
        EXPECT_EQ(read_text(updater), "old program") << c.what;
        EXPECT_EQ(read_text(version_file), "1.0") << c.what;
        // An exact list, so a partial download left behind in the folder fails the case too.
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"Updater.exe", "updater.version"})) << c.what;
    }
}

TEST_F(Refresh, AStalledServerEndsWithinItsTimeLimits) {
    write_text(version_file, "1.0");
    server.on("GET", "/orvane/Updater.version", {.status = 200, .body = "2.0", .delay = 5s});
    filedater::RefreshOptions quick;
    quick.version_timeout = 300ms;
    auto started = std::chrono::steady_clock::now();
    refresh(quick);
    // The bound is below the server's delay of 5 s, so passing it proves that the refresh gave up
    // instead of waiting for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(log.contains("Updater check failed: "));

    // Replaces the delayed version answer with a prompt one; otherwise the second refresh would
    // end at the version request and never reach the download.
    publish("2.0", kProgram, text::to_hex(crypto::sha256(kProgram)));
    server.on("GET", "/orvane/Orvane_Checker.exe", {.status = 200, .body = kProgram, .delay = 5s});
    quick.download_stall = 300ms;
    started = std::chrono::steady_clock::now();
    refresh(quick);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(read_text(version_file), "1.0");
    EXPECT_FALSE(fs::exists(updater));
}

// Written to the disk as it comes: a program larger than any answer held in memory, or one that
// comes slowly but steadily for longer than the stall limit, arrives whole.
TEST_F(Refresh, ALargeOrSlowButSteadyProgramArrivesWhole) {
    std::string large(65u << 20, '\0');
    // Marks the start of each 4096-byte block with its block number modulo 256, so that a lost or
    // repeated block changes the content and not just the length.
    for (size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>(i / 4096);
    const std::string slow = "a program that takes its time";
    struct Case {
        const char* what;
        std::string program;
        Reply reply;
    };
    const Case cases[] = {
        {"large", large, {.status = 200, .body = large}},
        {"slow but steady", slow, {.status = 200, .body = slow, .trickle_block = 3, .trickle_every = 100ms}},
    };
    // The slow program has 29 bytes, sent 3 at a time every 100 ms. That makes ten blocks and
    // roughly a second in all, longer than the 500 ms stall limit, though each pause stays well
    // below it.
    for (const Case& c : cases) {
        write_text(version_file, "1.0");
        fs::remove(updater);
        publish("2.0", "", text::to_hex(crypto::sha256(c.program)));
        server.on("GET", "/orvane/Orvane_Checker.exe", c.reply);
        filedater::RefreshOptions options;
        options.download_stall = 500ms;
        log.clear();
        refresh(options);
        EXPECT_FALSE(log.contains("Updater check failed")) << c.what;
        // Compared inside EXPECT_TRUE so that a mismatch does not print 65 MiB of program.
        EXPECT_TRUE(read_text(updater) == c.program) << c.what;
        EXPECT_EQ(read_text(version_file), "2.0") << c.what;
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"Updater.exe", "updater.version"})) << c.what;
    }
}

TEST_F(Refresh, AVersionFileThatCannotBeReadStopsEverything) {
    for (const std::string& content : {std::string("\xff\xfe"), std::string("")}) {
        write_text(version_file, content);
        server.clear_requests();
        log.clear();
        refresh();
        EXPECT_TRUE(log.contains("Updater check failed: ")) << content;
        EXPECT_EQ(downloads(), 0u);
    }
    // The regular file has to go first, because create_directories cannot put a folder where a
    // file exists.
    fs::remove(version_file);
    fs::create_directories(version_file);  // a folder in its place
    server.clear_requests();
    refresh();
    // Stricter than the loop above, which only rules out a download: here not even the published
    // version is asked for.
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_FALSE(fs::exists(updater));
}

TEST_F(Refresh, NoUpdateHostMeansNotConfigured) {
    // Calls the function directly, because refresh() would fill in the host.
    filedater::check_and_update_updater(updater, version_file, {});
    EXPECT_TRUE(log.contains("WARNING - filedater - Updater check failed: the update service is not configured"));
    EXPECT_EQ(server.request_count(), 0u);
}
