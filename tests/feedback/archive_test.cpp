// The theme archive: exact bytes as written, both read forms, and damaged or hostile files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feedback/sound_theme_manager.h"
#include "sound_files.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace orvane;
namespace stm = orvane::sound_theme_manager;
using orvane::testing::InstallationSettings;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

// Lowest byte first, whatever the byte order of the machine running the test: le32(125) gives 7D
// 00 00 00.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The index text in the stored layout, for members given in code-point order.
std::string index_text(const std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>& members) {
    // Built by hand so that the expected bytes don't come from the code under test. Names go in
    // verbatim, so a caller must pass them already escaped the way JSON stores them, and there is
    // no newline after the closing brace.
    std::string t = "{\n";
    for (size_t i = 0; i < members.size(); ++i) {
        const auto& [name, offset, size] = members[i];
        t += "  \"" + name + "\": {\n    \"offset\": " + std::to_string(offset) + ",\n    \"size\": " +
             std::to_string(size) + "\n  }";
        t += i + 1 < members.size() ? ",\n" : "\n";
    }
    return t + "}";
}

// Byte i is (i * 31 + seed) mod 256, so seed 1 gives 1, 32, 63 and so on. Neighbouring bytes
// differ and the seed shifts the whole run, so data copied from the wrong place or the wrong
// member shows up in a comparison.
std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

// The same six bytes are spelled as hex in kKeyJson, and scramble() has their number written in as
// 6; a change to one needs the others changed too.
const std::vector<unsigned char> kKey = {0x5A, 0x13, 0xC7, 0x88, 0x21, 0xF0};
const char* kKeyJson = R"({"SOUND_THEME_KEY": "5a13c78821f0"})";

// The key byte depends on the position counted from the start of the file, so this must be given a
// whole archive and never a slice of one. Applying it twice gives the input back.
std::string scramble(std::string bytes) {
    for (size_t p = 0; p < bytes.size(); ++p) bytes[p] = static_cast<char>(static_cast<unsigned char>(bytes[p]) ^ kKey[p % 6]);
    return bytes;
}

class ArchiveTest : public ::testing::Test {
protected:
    // Declared first because src and out are initialised from it, and members are initialised in
    // declaration order.
    TempHome home;
    fs::path src = home.root() / "src";
    fs::path out = home.root() / "out" / "theme.orv";
    // Creates the folder for the archive but not the archive itself; the refusal test relies on
    // out not existing at the start. Keeping src and out apart also lets that test count what is
    // left beside the archive.
    void SetUp() override {
        fs::create_directories(src);
        fs::create_directories(out.parent_path());
    }
};

TEST_F(ArchiveTest, TwoSoundArchiveIsWrittenByteForByte) {
    std::string button = pattern(20480, 1), confirm = pattern(1000, 7);
    write_text(src / "button.wav", button);
    write_text(src / "confirm.wav", confirm);
    ASSERT_TRUE(stm::_create_archive(src, out));

    // Data begins at 8192 and members follow one another directly, so the second offset is 8192 +
    // 20480 = 28672 and the file ends at 28672 + 1000 = 29672.
    std::string text = index_text({{"button.wav", 8192, 20480}, {"confirm.wav", 28672, 1000}});
    ASSERT_EQ(text.size(), 125u);
    // Length field, index text, then zeros up to 8192: here 8192 - 4 - 125 = 8063 of them.
    std::string expected = le32(125) + text + std::string(8192 - 4 - 125, '\0') + button + confirm;
    std::string actual = read_text(out);
    ASSERT_EQ(actual.size(), 29672u);
    // The explicit length 4 is needed, as a string built from the bare literal would stop at the
    // first zero byte.
    EXPECT_EQ(actual.substr(0, 4), std::string("\x7D\0\0\0", 4));
    // Compared as a plain truth value, so a mismatch doesn't print two strings of nearly 30,000
    // bytes.
    EXPECT_TRUE(actual == expected);

    auto index = stm::get_archive_index(out);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index["button.wav"], (stm::ArchiveEntry{8192, 20480}));
    EXPECT_EQ(index["confirm.wav"], (stm::ArchiveEntry{28672, 1000}));
    EXPECT_EQ(stm::read_raw_data(out, 28672, 1000), confirm);
}

TEST_F(ArchiveTest, ChoosesWavFilesInCodePointOrderAndSkipsEmptyOnes) {
    write_text(src / "b.wav", "BB");
    write_text(src / "Alarm.WAV", "AAA");
    write_text(src / "click.Wav", "C");
    write_text(src / "notes.txt", "not a sound");
    write_text(src / "a_empty.wav", "");
    // The t is not a hex digit, so it ends the escape before it. A letter from a to f in that
    // place would be taken into the escape.
    write_text(src / "\xC3\xA9t\xC3\xA9.wav", "E");  // "été.wav"
    ASSERT_TRUE(stm::_create_archive(src, out));

    std::string data = read_text(out);
    // Capital A sorts before the small letters and é after them. Each offset is the previous one
    // plus its size: 8192 + 3 = 8195, + 2 = 8197, + 1 = 8198. The stored name is escaped to ASCII,
    // while the index read back further down has it as UTF-8 again.
    std::string text = index_text({{"Alarm.WAV", 8192, 3},
                                   {"b.wav", 8195, 2},
                                   {"click.Wav", 8197, 1},
                                   {"\\u00e9t\\u00e9.wav", 8198, 1}});
    EXPECT_EQ(data.substr(4, text.size()), text);
    EXPECT_EQ(data.substr(8192), "AAABBCE");

    auto index = stm::get_archive_index(out);
    EXPECT_EQ(index.size(), 4u);
    EXPECT_EQ(index.count("\xC3\xA9t\xC3\xA9.wav"), 1u);
    EXPECT_EQ(index.count("a_empty.wav"), 0u);
}

TEST_F(ArchiveTest, RefusalsAndFailuresLeaveTheOutputAsItWas) {
    // Nothing but empty sounds: no archive where there was none.
    write_text(src / "tik.wav", "");
    EXPECT_FALSE(stm::_create_archive(src, out));
    EXPECT_FALSE(fs::exists(out));

    // No sound at all.
    fs::path none = home.root() / "none";
    fs::create_directories(none);
    write_text(none / "readme.txt", "x");
    EXPECT_FALSE(stm::_create_archive(none, out));
    EXPECT_FALSE(fs::exists(out));

    // A sound that cannot be read (a folder) while an archive is being rebuilt.
    write_text(src / "ok.wav", "OK");
    ASSERT_TRUE(stm::_create_archive(src, out));
    std::string before = read_text(out);
    // The name passes the .wav filter, but a folder has no bytes to read, so the failure comes
    // from reading a chosen member.
    fs::create_directories(src / "bad.wav");
    std::string error;
    EXPECT_FALSE(stm::_create_archive(src, out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_text(out), before);
    size_t files = 0;
    for (auto& e : fs::directory_iterator(out.parent_path())) (void)e, ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    // A source folder that cannot be listed.
    EXPECT_FALSE(stm::_create_archive(home.root() / "missing", out));
    EXPECT_EQ(read_text(out), before);
}

TEST_F(ArchiveTest, IndexTextUpToTheHeaderLimitAndNoFurther) {
    // Members of 1 byte each with long names, then the last name tuned to hit the limit.
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> members;
    // Names run from soundaa to soundaz, then soundba to soundbe, which is already code-point
    // order. Each is 211 bytes long, and the one-byte sounds put member i at 8192 + i.
    for (int i = 0; i < 31; ++i) {
        std::string name = "sound" + std::string(1, static_cast<char>('a' + i / 26)) +
                           std::string(1, static_cast<char>('a' + i % 26)) + std::string(200, 'x') + ".wav";
        members.emplace_back(name, 8192 + i, 1);
    }
    size_t len = index_text(members).size();
    ASSERT_LT(len, 8188u);
    // Spread the missing bytes over the names (a file name holds at most 255 bytes).
    for (auto it = members.rbegin(); len < 8188; ++it) {
        // The text starts at 8000 bytes, so 188 are missing. A name has room for 255 - 211 = 44
        // more: the last four take 44 each and the fifth from the end takes the remaining 12.
        std::string& name = std::get<0>(*it);
        size_t add = std::min<size_t>(8188 - len, 255 - name.size());
        // Inserted just before ".wav", so the extension survives and the two letters near the
        // front still decide the order. The added letter needs no escaping, so the text grows by
        // exactly one byte for each.
        name.insert(name.size() - 4, std::string(add, 'y'));
        len += add;
    }
    ASSERT_EQ(index_text(members).size(), 8188u);
    const std::string first = std::get<0>(members.front());
    // The first name must keep a spare byte, because the rename below makes it one longer.
    ASSERT_LT(first.size(), 255u);
    for (const auto& m : members) write_text(src / std::get<0>(m), "z");

    ASSERT_TRUE(stm::_create_archive(src, out));
    std::string data = read_text(out);
    // 4 + 8188 = 8192, so the text ends exactly where the data begins and there is no padding.
    EXPECT_EQ(data.substr(0, 4), le32(8188));
    EXPECT_EQ(data.substr(4, 8188), index_text(members));
    EXPECT_EQ(data.substr(8192), std::string(31, 'z'));
    EXPECT_EQ(stm::get_archive_index(out).size(), 31u);

    // One byte more does not fit: the former archive stays.
    fs::rename(src / first, src / (first.substr(0, first.size() - 4) + "y.wav"));
    EXPECT_FALSE(stm::_create_archive(src, out));
    EXPECT_EQ(read_text(out), data);
}

// Files that the readers must survive: what each gives and whether it prints a message.
TEST_F(ArchiveTest, DamagedAndHostileArchives) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t members;
        bool message;
    };
    std::string padding(8192, '\0');
    // Gives a file whose data starts at 8192 and, by default, ends at 8208. The text must not
    // exceed 8188 bytes, or the unsigned subtraction for the padding wraps around.
    auto with_index = [&](const std::string& text, size_t data_len = 16) {
        return le32(static_cast<std::uint32_t>(text.size())) + text + std::string(8188 - text.size(), '\0') +
               std::string(data_len, 'd');
    };
    // A message is expected only when the announced text is there in full but is no valid JSON
    // object; impossible lengths and short files stay silent. In the last case the file ends at
    // 8208: ok.wav ends exactly there, past.wav at 8200 + 9 = 8209, one too far. The end of
    // wrap.wav would come to 1 in 64-bit arithmetic, so a reader that simply adds offset and size
    // would accept it.
    std::vector<Case> cases = {
        {"three bytes", "abc", 0, false},
        {"zero length", le32(0) + padding, 0, false},
        {"length 8189", le32(8189) + padding, 0, false},
        {"length 8190 (plain by the form test)", le32(8190) + padding, 0, false},
        {"huge length", le32(0xFFFFFFF0u) + padding, 0, false},
        {"not JSON", with_index("{not json"), 0, true},
        {"not UTF-8", with_index("{\"\xFF\": 1}"), 0, true},
        {"a JSON array", with_index("[1, 2]"), 0, true},
        {"index shorter than announced", le32(4000) + "{}", 0, false},
        {"hostile members",
         with_index(R"({"neg.wav": {"offset": -1, "size": 5},
                        "huge.wav": {"offset": 8192, "size": 1000000000000000000},
                        "wrap.wav": {"offset": 18446744073709551615, "size": 2},
                        "past.wav": {"offset": 8200, "size": 9},
                        "float.wav": {"offset": 8192.5, "size": 1},
                        "bool.wav": {"offset": true, "size": 1},
                        "text.wav": {"offset": "8192", "size": 1},
                        "nosize.wav": {"offset": 8192},
                        "string.wav": "8192",
                        "ok.wav": {"offset": 8192, "size": 16}})"),
         1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(out, c.bytes);
        ::testing::internal::CaptureStdout();
        auto index = stm::get_archive_index(out);
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(index.size(), c.members);
        if (c.message) {
            // rfind with start position 0 can match only at the very beginning, so this tests the
            // prefix and leaves the rest of the message open.
            EXPECT_EQ(printed.rfind("Error reading index: ", 0), 0u) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        // The count alone would not show which of the ten members was kept.
        if (c.members == 1) {
            EXPECT_EQ(index.begin()->first, "ok.wav");
        }
    }
}

TEST_F(ArchiveTest, PlainDataReads) {
    // A missing archive: nothing, and no message.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(stm::get_archive_index(home.root() / "nope.orv").empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // An empty string is a successful read that found nothing, which is distinct from the failed
    // read that the scrambled test expects.
    EXPECT_EQ(stm::read_raw_data(home.root() / "nope.orv", 8192, 10), std::string());

    // A short file and a range past the end give what is there; a huge size allocates nothing.
    write_text(out, "abc");
    EXPECT_EQ(stm::read_raw_data(out, 0, 3), "abc");
    EXPECT_EQ(stm::read_raw_data(out, 1, 100), "bc");
    EXPECT_EQ(stm::read_raw_data(out, 10, 5), "");
    EXPECT_EQ(stm::read_raw_data(out, 0, std::uint64_t(1) << 62), "abc");

    // The last member reaching past the end: the reader gives the shorter bytes, the index
    // does not offer the member.
    std::string text = index_text({{"a.wav", 8192, 4}, {"b.wav", 8196, 10}});
    // Seven data bytes end the file at 8199, while b.wav claims the range up to 8206; only its
    // first three bytes exist.
    write_text(out, le32(static_cast<std::uint32_t>(text.size())) + text + std::string(8188 - text.size(), '\0') + "AAAABBB");
    EXPECT_EQ(stm::read_raw_data(out, 8196, 10), "BBB");
    auto index = stm::get_archive_index(out);
    EXPECT_EQ(index.count("a.wav"), 1u);
    EXPECT_EQ(index.count("b.wav"), 0u);
}

TEST(ObfuscationTest, FormTest) {
    struct Case {
        std::string header;
        bool scrambled;
    };
    // Does to the four length bytes what scramble() does at the start of a file, where positions 0
    // to 3 use key bytes 0 to 3.
    auto mixed = [](std::uint32_t n) {
        std::string s = le32(n);
        for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(static_cast<unsigned char>(s[static_cast<size_t>(i)]) ^ kKey[static_cast<size_t>(i)]);
        return s;
    };
    // A header counts as scrambled only if its plain reading is outside 1 to 8191 and its
    // unscrambled reading is inside. For mixed(125), 7D 00 00 00 becomes 27 13 C7 88, far too
    // large as a plain length. The bound here is wider than the 8188 bytes an index can really
    // fill.
    std::vector<Case> cases = {
        {"abc", false},
        {le32(1), false},
        {le32(8191), false},  // a plausible plain length always wins
        {mixed(125), true},
        {mixed(8191), true},
        {mixed(8192), false},
        {le32(0), false},  // plain 0, and 0 ^ key is not a plausible length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.header));
        EXPECT_EQ(stm::_is_obfuscated(c.header, kKey), c.scrambled);
        // Without a key the scrambled form is never recognised.
        EXPECT_FALSE(stm::_is_obfuscated(c.header, {}));
    }
}

TEST_F(ArchiveTest, ScrambledArchivesReadLikeTheirPlainForm) {
    InstallationSettings settings(home.root() / "installation.json", kKeyJson);
    write_text(src / "button.wav", pattern(3000, 3));
    write_text(src / "confirm.wav", pattern(500, 9));
    // The writer is expected to give the plain form even with a key configured; the scrambled copy
    // is made by hand below.
    ASSERT_TRUE(stm::_create_archive(src, out));
    std::string plain = read_text(out);
    auto plain_index = stm::get_archive_index(out);

    fs::path mixed = home.root() / "mixed.orv";
    write_text(mixed, scramble(plain));
    EXPECT_EQ(stm::get_archive_index(mixed), plain_index);
    // The members start at 8192 and 11192, both at key byte 2, so a reader that restarted the key
    // at each member would fail here.
    for (const auto& [name, e] : plain_index) EXPECT_EQ(stm::read_raw_data(mixed, e.offset, e.size), plain.substr(e.offset, e.size));

    // Position 8195 uses key byte 5, the next one key byte 0.
    auto ten = stm::read_raw_data(mixed, 8195, 10);
    ASSERT_TRUE(ten);
    std::string raw = read_text(mixed).substr(8195, 10);
    EXPECT_EQ(static_cast<unsigned char>((*ten)[0]), static_cast<unsigned char>(raw[0]) ^ kKey[5]);
    EXPECT_EQ(static_cast<unsigned char>((*ten)[1]), static_cast<unsigned char>(raw[1]) ^ kKey[0]);

    // A scrambled range must be there whole.
    std::string error;
    // Only five of the ten bytes exist. The plain form would return those five, but here the read
    // must fail and say why.
    EXPECT_FALSE(stm::read_raw_data(mixed, plain.size() - 5, 10, &error));
    EXPECT_FALSE(error.empty());

    // A scrambled index that runs past the end of the file.
    write_text(mixed, scramble(le32(100) + "{\"a.wav\""));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(stm::get_archive_index(mixed).empty());
    // Unlike a plain index cut short, which is silently treated as empty, the scrambled one is
    // reported.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Error reading index: ", 0), 0u);
}

TEST_F(ArchiveTest, ScrambledArchiveWithoutAConfiguredKeyIsNotRead) {
    write_text(src / "button.wav", pattern(300, 3));
    ASSERT_TRUE(stm::_create_archive(src, out));
    fs::path mixed = home.root() / "mixed.orv";
    write_text(mixed, scramble(read_text(out)));
    ::testing::internal::CaptureStdout();
    // The output is captured but not checked, so this test does not settle whether a message is
    // printed.
    EXPECT_TRUE(stm::get_archive_index(mixed).empty());
    ::testing::internal::GetCapturedStdout();
    {
        // Twelve characters, the same length as a valid key, but not hex digits: such a setting
        // must count as having no key.
        InstallationSettings bad(home.root() / "installation.json", R"({"SOUND_THEME_KEY": "not-hex-12ch"})");
        EXPECT_TRUE(stm::XOR_KEY().empty());
    }
}

}  // namespace
