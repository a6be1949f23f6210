// data.dat and its key.
#include <regex>
#include <set>
#include <thread>
#include <sys/stat.h>

#include "common/crypto.h"
#include "holidays_fixture.h"

using namespace orvane;
using namespace orvane::holidays;
using namespace orvane::holidays::test;
using orvane::testing::read_text;
using orvane::testing::Reply;
using orvane::testing::write_text;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

std::string b64(const std::string& bytes) { return crypto::base64_encode(bytes); }
// value() throws when the text does not decode, so a malformed field stops the test at once
// instead of being compared as empty bytes.
std::string unb64(const std::string& text) { return crypto::base64_decode(text).value(); }

// The tests share one pattern: fill() makes the program write data.dat, or write_cache() puts a
// prepared one in its place, then reload() makes the program read it again, and the snapshots show
// what arrived in memory.
class CacheFile : public HolidaysTest {
protected:
    // One year and one calendar, fetched as the program does.
    void fill() {
        server_.on("GET", public_path(2025, "ID"),
                   Reply{.body = R"([{"date": "2025-08-17", "localName": "Hari Merdeka \u00e9", "types": ["Public"]}])"});
        // The event recurs on 08-17, the date of the public holiday above. The two are merged into
        // one day with a collided event, which is why the year has size 1 and not 2.
        server_.on("GET", calendar_path(2025, "ID"),
                   Reply{.body = R"([{"event_name": "Flag", "event_type": "Obs", "is_holiday": 0, "event_recurring_date": "08-17", "history": null}])"});
        ASSERT_EQ(get_holidays_for_year(2025, "ID")->size(), 1u);
        // The fetch returns before its save is finished, so reading data.dat without this wait
        // could find no file yet.
        ASSERT_TRUE(wait_for_cache_saves(std::chrono::seconds(5)));
    }

    // Writes data.dat around a plaintext of our own, under the test key.
    void write_cache(const std::string& plaintext) {
        auto [nonce, ct] = encrypt_data(plaintext, key_bytes()).value();
        // Base64 text holds no quotes or backslashes, so it can be put between JSON quotes without
        // escaping.
        write_text(cache_file(), R"({"nonce": ")" + b64(nonce) + R"(", "ciphertext": ")" + b64(ct) + R"("})");
    }

    // A failed decryption gives a marker text, so a comparison fails with a readable message. A
    // file that is not JSON or not base64 still throws.
    std::string decrypt_file() {
        auto outer = ordered_json::parse(read_text(cache_file()));
        auto plain = decrypt_data(unb64(outer["nonce"]), unb64(outer["ciphertext"]), key_bytes());
        return plain.value_or("<undecryptable>");
    }
};

TEST_F(CacheFile, HoldsBothCachesInTheirExactLayout) {
    fill();
    const std::string file = read_text(cache_file());
    std::smatch m;
    // Twelve bytes become 12 / 3 * 4 = 16 base64 characters. regex_match must cover the whole
    // text, so even a trailing newline in the file would fail here.
    ASSERT_TRUE(std::regex_match(file, m, std::regex(R"re(\{"nonce": "([A-Za-z0-9+/=]{16})", "ciphertext": "([A-Za-z0-9+/=]+)"\})re")))
        << file;
    EXPECT_EQ(unb64(m[1]).size(), 12u);

    // Compared byte for byte, so key order and the spaces after commas and colons count. The
    // merged part is keyed "2025,ID,en" and the raw part "ID_2025". The same flag is named
    // is_free_contribution in the first and is_free in the second, and a null history stays null
    // in both.
    const std::string expected =
        R"({"merged_cache": {"2025,ID,en": [{"date": "2025-08-17", "primary_name": "Hari Merdeka \u00e9", )"
        R"("primary_type": "Public", "is_red_letter_day": true, "primary_source": "nager", "history": "", )"
        R"("collided_events": [{"name": "Flag", "type": "Obs", "is_free_contribution": false, "history": null, )"
        R"("source": "custom"}]}]}, "custom_raw_cache": {"ID_2025": {"language": "API-provided", )"
        R"("language_code": "ID", "recurring_events": {"08-17": [{"name": "Flag", "type": "Obs", "is_free": false, )"
        R"("history": null}]}, "specific_date_events": {}}}})";
    EXPECT_EQ(decrypt_file(), expected);
    // The ciphertext is as long as the plaintext plus a 16-byte tag at its end; there is no
    // padding.
    EXPECT_EQ(unb64(m[2]).size(), expected.size() + 16);
    struct stat st {};
    ASSERT_EQ(stat(cache_file().c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CacheFile, ARestartWithoutNetworkServesTheCachedYear) {
    fill();
    auto before_merged = merged_cache_snapshot();
    auto before_raw = raw_cache_snapshot();
    // With the server stopped before the reload, whatever the caches hold afterwards can come from
    // the disk alone.
    server_.stop();
    reload();
    EXPECT_TRUE(logs_.contains("INFO - holidays - Successfully loaded and decrypted global cache from disk."));

    auto merged = merged_cache_snapshot();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].first, before_merged[0].first);
    // Dereferenced on both sides, so the days themselves are compared with those from before the
    // restart.
    EXPECT_EQ(*merged[0].second, *before_merged[0].second);
    ASSERT_EQ(raw_cache_snapshot().size(), 1u);
    EXPECT_EQ(*raw_cache_snapshot()[0].second, *before_raw[0].second);

    listen();
    auto days = get_holidays_for_year(2025, "ID");
    // A cached year is served without announcing anything, although no server could answer a
    // request now.
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(days, merged[0].second);
}

TEST_F(CacheFile, EachSaveDrawsANewNonce) {
    fill();
    const std::string first = read_text(cache_file());
    // Nothing changes in memory between the two saves, so any difference between the files comes
    // from the new nonce and the ciphertext made with it. The reload below shows that the second
    // file can be read too.
    save_global_cache_to_disk();
    const std::string second = read_text(cache_file());
    EXPECT_NE(first, second);
    reload();
    EXPECT_EQ(merged_cache_snapshot().size(), 1u);
}

TEST_F(CacheFile, ADamagedOrForeignFileStartsEmptyWithoutStopping) {
    fill();
    const std::string good = read_text(cache_file());
    auto outer = ordered_json::parse(good);
    std::string ct = unb64(outer["ciphertext"]);

    // Flips the lowest bit of one byte in a copy of the ciphertext. Length, base64 and JSON stay
    // well formed, so the change can be noticed only when the data is decrypted.
    auto flipped = [&](size_t at) {
        std::string c = ct;
        c[at] = static_cast<char>(c[at] ^ 1);
        ordered_json o = outer;
        o["ciphertext"] = b64(c);
        return o.dump();
    };
    ordered_json short_ct = outer;
    // Ten bytes are fewer than the 16 of the tag, so the reader has to check the length before it
    // splits the tag off.
    short_ct["ciphertext"] = b64(ct.substr(0, 10));
    ordered_json other_nonce = outer;
    other_nonce["nonce"] = b64(std::string(12, 'x'));

    struct Case {
        const char* what;
        std::string content;
        const char* log;
    };
    const std::string decrypt_failed = "ERROR - holidays - Failed to decrypt cache. Starting with empty caches.";
    // Two kinds of failure are told apart: a file whose fields decode but whose data does not
    // decrypt gets the first message, and one that fails before that gets this one, followed by a
    // detail. The cases keep pointers into both strings, which therefore have to outlive them.
    const std::string load_failed = "ERROR - holidays - Error loading or decrypting cache: ";
    // The list is built while data.dat is still intact. decrypt_file() reads that file, so it has
    // to run before the loop starts writing over it.
    const std::vector<Case> cases = {
        {"a byte of the ciphertext", flipped(3), decrypt_failed.c_str()},
        {"a byte of the tag", flipped(ct.size() - 1), decrypt_failed.c_str()},
        {"another nonce", other_nonce.dump(), decrypt_failed.c_str()},
        {"cut short below the tag", short_ct.dump(), decrypt_failed.c_str()},
        {"unencrypted plaintext", decrypt_file(), load_failed.c_str()},
        {"not JSON", good.substr(0, good.size() / 2), load_failed.c_str()},
        {"bad base64", R"({"nonce": "!!!!", "ciphertext": "AAAA"})", load_failed.c_str()},
        {"not UTF-8", "\xff\xfe", load_failed.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged content goes in before the reload, and the log is cleared in between, so the
        // message checked below belongs to this case.
        write_text(cache_file(), c.content);
        logs_.clear();
        reload();
        EXPECT_TRUE(logs_.contains(c.log));
        EXPECT_TRUE(merged_cache_snapshot().empty());
        EXPECT_TRUE(raw_cache_snapshot().empty());

        // The next successful fetch writes a new file, but only after the damaged one was set aside.
        for (const auto& e : fs::directory_iterator(data_dir()))
            if (e.path().filename().string().rfind("data.dat.damaged-", 0) == 0) fs::remove(e.path());
        // The reload left both caches empty, so this fetch asks the server again and saves. Copies
        // set aside by earlier cases were removed just above, so the list below can hold this
        // case's content alone.
        fill();
        std::vector<std::string> aside;
        for (const auto& e : fs::directory_iterator(data_dir()))
            if (e.path().filename().string().rfind("data.dat.damaged-", 0) == 0) aside.push_back(read_text(e.path()));
        EXPECT_EQ(aside, std::vector<std::string>{c.content});
        EXPECT_TRUE(logs_.contains("WARNING - holidays - The unreadable cache file was set aside as "));
        EXPECT_NE(read_text(cache_file()), c.content);
    }

    // Another key: the same.
    write_text(cache_file(), good);
    // Sixty-four hex digits make a well-formed 32-byte key, so the failure comes from decrypting
    // with the wrong key and not from the check of the key's length.
    settings_[installation::HOLIDAYS_ENCRYPTION_KEY.name] = std::string(64, 'a');
    logs_.clear();
    reload();
    EXPECT_TRUE(logs_.contains(decrypt_failed));
    EXPECT_TRUE(merged_cache_snapshot().empty());
}

// Fetches hand their years on before the file is written; saves asked for together still
// leave every year in the file.
TEST_F(CacheFile, YearsFetchedTogetherAreAllSaved) {
    const std::vector<int> years{2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027};
    for (int year : years)
        server_.on("GET", public_path(year, "ID"),
                   Reply{.body = R"([{"date": ")" + std::to_string(year) + R"(-08-17", "localName": "Merdeka", "types": ["Public"]}])"});
    std::vector<std::thread> fetches;
    for (int year : years) fetches.emplace_back([year] { EXPECT_EQ(get_holidays_for_year(year, "ID")->size(), 1u); });
    // All threads are joined before the wait, because a fetch still running might not have asked
    // for its save yet.
    for (auto& t : fetches) t.join();
    ASSERT_TRUE(wait_for_cache_saves(std::chrono::seconds(5)));

    reload();
    std::set<int> saved;
    // The first element of the key is the year. Eight distinct years must come back, so a save
    // that wrote an older snapshot last would show up as a missing year.
    for (const auto& [key, days] : merged_cache_snapshot()) saved.insert(std::get<0>(key));
    EXPECT_EQ(saved, std::set<int>(years.begin(), years.end()));
}

TEST_F(CacheFile, AMissingOrEmptyFileLogsNothing) {
    reload();
    EXPECT_TRUE(logs_.lines().empty());
    // An empty file counts as no file, unlike the half-written JSON of the damaged cases, which is
    // logged as an error.
    write_text(cache_file(), "");
    reload();
    EXPECT_TRUE(logs_.lines().empty());
    EXPECT_TRUE(merged_cache_snapshot().empty());
}

TEST_F(CacheFile, LoadsEveryEntrySkippingOnlyUnreadableKeys) {
    ordered_json merged = ordered_json::object();
    const ordered_json day = ordered_json::array(
        {{{"date", "2025-01-01"}, {"primary_name", "N"}, {"primary_type", "T"}, {"is_red_letter_day", true},
          {"primary_source", "nager"}, {"history", ""}, {"collided_events", ordered_json::array()}}});
    // This key lacks the language part and the next one has no number for its year, so both
    // entries are skipped while the rest still load.
    merged["2025,ID"] = day;
    merged["x,ID,en"] = day;
    for (int y = 1990; y < 2015; ++y) merged[std::to_string(y) + ",ID,en"] = day;
    merged["2025,a b,"] = day;
    ordered_json raw = ordered_json::object();
    // Seven calendars are more than the five that fetching keeps; loading does not trim them.
    for (int i = 0; i < 7; ++i)
        raw["C" + std::to_string(i) + "_2025"] = {{"language", "API-provided"}, {"language_code", "C"},
                                                  {"recurring_events", ordered_json::object()},
                                                  {"specific_date_events", ordered_json::object()}};
    write_cache(ordered_json{{"merged_cache", merged}, {"custom_raw_cache", raw}}.dump());
    reload();

    auto m = merged_cache_snapshot();
    // The 25 years from 1990 to 2014 plus "2025,a b,", whose empty language and inner space are
    // accepted.
    ASSERT_EQ(m.size(), 26u);
    EXPECT_EQ(m.front().first, (MergedCacheKey{1990, "ID", "en"}));
    EXPECT_EQ(m.back().first, (MergedCacheKey{2025, "a b", ""}));
    EXPECT_EQ(m.front().second->at(0).primary_name, "N");
    EXPECT_EQ(raw_cache_snapshot().size(), 7u);
    EXPECT_EQ(raw_cache_snapshot().front().first, "C0_2025");

    // Either part may be missing.
    write_cache(ordered_json{{"custom_raw_cache", raw}}.dump());
    reload();
    // Empty after 26 entries were loaded before, so a reload replaces what memory holds and does
    // not add to it.
    EXPECT_TRUE(merged_cache_snapshot().empty());
    EXPECT_EQ(raw_cache_snapshot().size(), 7u);
}

TEST(Cipher, RoundTripsAndRefusesAlteredData) {
    const std::string key = key_bytes();
    auto [nonce, ct] = encrypt_data("hello", key).value();
    EXPECT_EQ(nonce.size(), 12u);
    EXPECT_EQ(ct.size(), 5u + 16u);
    EXPECT_EQ(decrypt_data(nonce, ct, key), "hello");
    EXPECT_NE(encrypt_data("hello", key)->first, nonce);

    std::string other_key = key;
    other_key[0] ^= 1;
    EXPECT_FALSE(decrypt_data(nonce, ct, other_key));
    EXPECT_FALSE(decrypt_data(nonce.substr(0, 8), ct, key));
    // One byte less than a tag. Together with the empty text below, this covers input from which
    // no tag can be taken.
    EXPECT_FALSE(decrypt_data(nonce, ct.substr(0, 15), key));
    EXPECT_FALSE(decrypt_data(nonce, "", key));
    EXPECT_FALSE(encrypt_data("x", "short"));
}

// ---- the key ----------------------------------------------------------------------------------------

TEST_F(CacheFile, ABadInstallationKeyKeepsTheCachesInMemoryOnly) {
    // These stand for 31 bytes, 33 bytes, and the right length with a character that is no hex
    // digit. All three give the same message.
    for (std::string bad : {std::string(62, 'a'), std::string(66, 'a'), std::string(63, 'a') + "g"}) {
        SCOPED_TRACE(bad);
        settings_[installation::HOLIDAYS_ENCRYPTION_KEY.name] = bad;
        logs_.clear();
        reload();
        EXPECT_TRUE(logs_.contains("ENCRYPTION_KEY must be 32 bytes long for AES-256."));
        EXPECT_FALSE(cache_file_enabled());
    }
    // The last bad key is still set. Fetching must work as usual and the wait for saves must still
    // succeed, though no file is written.
    fill();
    EXPECT_EQ(merged_cache_snapshot().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(cache_file()));
}

TEST_F(CacheFile, WithoutAnInstallationKeyTheUserKeepsAKeyOfTheirOwn) {
    settings_.erase(installation::HOLIDAYS_ENCRYPTION_KEY.name);
    reload();
    const auto key_file = data_dir() / "holidays.key";
    ASSERT_TRUE(std::filesystem::exists(key_file));
    const std::string key = read_text(key_file);
    // Sixty-four lowercase hex digits for 32 bytes, with no newline after them.
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}")));
    struct stat st {};
    ASSERT_EQ(stat(key_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    fill();
    server_.stop();
    reload();  // the same key again: the cache reads back
    EXPECT_EQ(read_text(key_file), key);
    EXPECT_EQ(merged_cache_snapshot().size(), 1u);

    // A damaged key file is neither used nor replaced.
    write_text(key_file, "damaged");
    const std::string cache_before = read_text(cache_file());
    logs_.clear();
    reload();
    EXPECT_TRUE(logs_.contains("holidays.key is damaged"));
    EXPECT_FALSE(cache_file_enabled());
    EXPECT_EQ(read_text(key_file), "damaged");
    // A save while the cache file is switched off must leave the old ciphertext alone, since it
    // can still be read once its own key is back.
    save_global_cache_to_disk();
    EXPECT_EQ(read_text(cache_file()), cache_before);
}

TEST_F(CacheFile, AFailedSaveIsLoggedAndChangesNothingInMemory) {
    fill();
    // The file has to go first, because a directory cannot be created under a name that is already
    // taken.
    std::filesystem::remove(cache_file());
    std::filesystem::create_directory(cache_file());  // a folder where the file must go
    logs_.clear();
    save_global_cache_to_disk();
    EXPECT_TRUE(logs_.contains("ERROR - holidays - Unexpected error saving encrypted cache: "));
    EXPECT_EQ(merged_cache_snapshot().size(), 1u);
}

}  // namespace
