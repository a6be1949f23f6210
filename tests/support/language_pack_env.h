/*
 * Builds a throwaway program for language-pack tests, from settings file to served downloads.
 * Constructing the environment writes the settings with the fake server's address, then points the
 * program at its own folder and loads the configuration. A test then either places packs on disk
 * with install() or has the server offer them with serve_list() and serve_file(). Catalogues come
 * from compile_catalog(), which needs msgfmt on the path.
 */
#pragma once
// A program folder of its own (with its locales folder), a fresh home and a fake web service
// named by the installation settings, for the language-pack tests.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/installation.h"
#include "config/config.h"
#include "fake_server.h"
#include "test_env.h"

namespace orvane::testing {

// A catalogue compiled by msgfmt from `entries` (msgid/msgstr pairs in .po syntax).
inline std::string compile_catalog(const std::filesystem::path& work, const std::string& entries) {
    // One counter serves the whole process, so the first call uses catalog-1.po and catalog-1.mo
    // and the next catalog-2, even in the same folder.
    static int n = 0;
    const std::filesystem::path po = work / ("catalog-" + std::to_string(++n) + ".po");
    const std::filesystem::path mo = work / ("catalog-" + std::to_string(n) + ".mo");
    write_text(po, "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + entries);
    const std::string cmd = "msgfmt -o '" + mo.string() + "' '" + po.string() + "'";
    // A failed msgfmt marks the test as failed but does not stop it; with no .mo written, the
    // result is an empty string.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read_text(mo);
}

class LanguagePackEnv {
public:
    LanguagePackEnv()
        : program_(home_.root() / "program"),
          settings_(home_.root() / "installation.json",
                    R"({"WEB_SERVICE_URL": ")" + server.url("/") + R"("})") {
        std::filesystem::create_directories(program_);
        // The override comes before config::setup(), so setup already runs with the test's folder.
        paths::override_program_dir(program_);
        config::setup();
        config::load_config();
    }
    // The body runs while home_ and settings_ still exist; they are undone only afterwards,
    // settings first.
    ~LanguagePackEnv() {
        server.stop();
        paths::override_program_dir({});
        config::setup();
    }
    LanguagePackEnv(const LanguagePackEnv&) = delete;
    LanguagePackEnv& operator=(const LanguagePackEnv&) = delete;

    std::filesystem::path locales() const { return program_ / "locales"; }
    std::filesystem::path root() const { return home_.root(); }
    std::string catalog(const std::string& entries) const { return compile_catalog(home_.root(), entries); }

    // A pack as the download leaves it.
    void install(const std::string& code, const std::string& entries, const std::string& metadata = "") const {
        std::filesystem::create_directories(locales() / code / "LC_MESSAGES");
        write_text(locales() / code / "LC_MESSAGES" / "messages.mo", catalog(entries));
        // Without metadata no metadata.json is written, and one from an earlier install of the
        // same code stays.
        if (!metadata.empty()) write_text(locales() / code / "metadata.json", metadata);
    }
    void serve_list(const std::string& body, int status = 200) {
        server.on("GET", "/languages.php", Reply{.status = status, .body = body});
    }
    void serve_file(const std::string& path, const std::string& bytes, int status = 200) {
        server.on("GET", path, Reply{.status = status, .body = bytes, .content_type = "application/octet-stream"});
    }

    // Declared first because the initialiser of settings_ asks it for its address.
    FakeServer server;

private:
    TempHome home_;
    std::filesystem::path program_;
    InstallationSettings settings_;
};

}  // namespace orvane::testing
