/*
 * Gives the routine dialog tests a fixture and a record builder. The fixture sets up the
 * configuration and routes the storage's feedback to a fake before each test, then detaches it
 * afterwards. Tests write routine files straight into the folder, let a dialog work on them, and
 * read back the records or the file names.
 */
#pragma once
// A private home for the routine dialogs: the routine files in its folder, the storage's own
// speech heard through a fake, the dialogs' speech read from the transcript.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "fake_feedback.h"
#include "modal_responder.h"
#include "routines/routine_store.h"
#include "speech_transcript.h"
#include "test_env.h"
#include "wx_env.h"

namespace orvane::testing {

using Texts = std::vector<std::string>;

class RoutineDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        // Lives only until SetUp returns, so a test that checks speech makes its own transcript.
        SpeechTranscript load_speech_from_the_real_program_folder;
        config::setup();
        routines::set_feedback(storage_speech);
    }
    // The feedback is shared by the whole process, so it is detached before this fixture's fake
    // goes away.
    void TearDown() override { routines::set_feedback(nullptr); }

    std::filesystem::path routines_dir() const { return home.product_dir() / "routines"; }
    void put(const std::string& file, const routines::RoutineRecord& record) {
        std::filesystem::create_directories(routines_dir());
        write_text(routines_dir() / file, routines::routine_file_text(record));
    }
    routines::RoutineRecord stored(const std::string& file) const {
        return routines::RoutineRecord::parse(read_text(routines_dir() / file));
    }
    // The routine files, sorted.
    Texts files() const {
        Texts out;
        // Before anything is stored the folder may not exist, and iterating a missing one would
        // throw; it counts as empty.
        if (std::filesystem::exists(routines_dir()))
            for (const auto& e : std::filesystem::directory_iterator(routines_dir()))
                out.push_back(e.path().filename().string());
        // Directory order is unspecified, and the tests compare whole lists.
        std::sort(out.begin(), out.end());
        return out;
    }

    TempHome home;
    std::shared_ptr<FakeFeedback> storage_speech = std::make_shared<FakeFeedback>();
};

// Conditions and actions are given as JSON text. No original_filename is set; a test that needs a
// record tied to its file adds it.
inline routines::RoutineRecord routine(const std::string& name, const char* conditions = "[]",
                                       const char* actions = "[]") {
    routines::RoutineRecord r = routines::RoutineRecord::object();
    r["name"] = name;
    r["enabled"] = true;
    r["conditions"] = routines::RoutineRecord::parse(conditions);
    r["actions"] = routines::RoutineRecord::parse(actions);
    r["condition_logic"] = "and";
    return r;
}

}  // namespace orvane::testing
