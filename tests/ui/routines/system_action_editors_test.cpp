// The actions on the computer and the routines: what each editor stores and what it refuses.
#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/stattext.h>

#include "config/config.h"
#include "editor_session.h"
#include "routines/routine_store.h"
#include "test_env.h"
#include "ui/routines/system_and_schedule_editors.h"
#include "wx_env.h"

using namespace orvane;
using namespace orvane::testing;
using namespace orvane::testing::session;
using routines::Params;
using ui::routine_editors::PowerPlanListerOverride;

// One table covers the editors with plain fields. Each row is run as a new or a stored action and
// compared as a whole, so the unknown key "x" must be gone and spaces or line breaks must be
// exactly as typed.
TEST(SystemActionEditors, TextActionsStoreExactlyWhatWasTyped) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* type;
        const char* stored;
        std::function<void(wxDialog&)> fill;
        const char* params;
    };
    // Numbers are made whole on opening: 2.9 seconds is shown and stored as 2. Texts are not
    // checked at all: an empty path, an address without a scheme and a sound file that does not
    // exist are all accepted.
    const Case cases[] = {
        {"tts", nullptr, {}, R"({"text":""})"},
        {"tts", R"({"text":"kept","x":1})", {}, R"({"text":"kept"})"},
        {"tts", nullptr, [](wxDialog& d) { named<wxTextCtrl>(d, "Text for NVDA to speak:")->SetValue("  two\nlines "); },
         R"({"text":"  two\nlines "})"},
        {"delay", nullptr, {}, R"({"seconds":5})"},
        {"delay", R"({"seconds":90})", {}, R"({"seconds":90})"},
        {"delay", R"({"seconds":2.9})", {}, R"({"seconds":2})"},
        {"delay", R"({"seconds":"30"})", [](wxDialog& d) { named<wxSpinCtrl>(d, "Delay for (seconds):")->SetValue(3600); },
         R"({"seconds":3600})"},
        {"show_notification", nullptr, {}, R"({"title":"","message":""})"},
        {"show_notification", R"({"message":"only"})", {}, R"({"title":"","message":"only"})"},
        {"show_notification", nullptr,
         [](wxDialog& d) {
             named<wxTextCtrl>(d, "Notification Title:")->SetValue(" Hi ");
             named<wxTextCtrl>(d, "Notification Message:")->SetValue("a\nb");
         },
         R"({"title":" Hi ","message":"a\nb"})"},
        {"open_app", nullptr, {}, R"({"path":""})"},
        {"open_app", nullptr,
         [](wxDialog& d) {
             // The raw string holds everything between the parentheses, so the command begins and
             // ends with a space. Both spaces and the inner quotes must survive.
             named<wxTextCtrl>(d, "App Command or Full .exe Path:")->SetValue(R"( "/opt/My App/run" --arg "a b" )");
         },
         R"({"path":" \"/opt/My App/run\" --arg \"a b\" "})"},
        {"open_url", R"({"url":"example.org/page"})", {}, R"({"url":"example.org/page"})"},
        {"open_url", R"({})", {}, R"({"url":""})"},
        {"play_sound", nullptr, {}, R"({"path":""})"},
        {"play_sound", R"({"path":"/gone/ring.wav"})", {}, R"({"path":"/gone/ring.wav"})"},
    };
    for (const Case& c : cases) {
        const RoutineItem stored = c.stored ? item(c.type, c.stored) : RoutineItem();
        const EditorRun run = run_editor(c.type, c.stored ? &stored : nullptr, c.fill);
        EXPECT_EQ(params_of(run), Params::parse(c.params).dump()) << c.type << " " << (c.stored ? c.stored : "new");
        // An empty text, title or path is no error in these editors, so no message may appear even
        // for the new actions left as they opened.
        EXPECT_TRUE(run.messages.empty()) << c.type;
    }
}

TEST(SystemActionEditors, CancelKeepsNothingOfWhatWasChanged) {
    ORVANE_REQUIRE_GUI();
    const RoutineItem stored = item("show_notification", R"({"title":"T","message":"M"})");
    // The title is really changed before Cancel, so the test would notice an editor that returned
    // its fields regardless of the button.
    const EditorRun run = run_editor("show_notification", &stored,
                                     [](wxDialog& d) { named<wxTextCtrl>(d, "Notification Title:")->SetValue("changed"); },
                                     wxID_CANCEL);
    // Cancel gives no item at all, not a copy of the old one. That is how a caller can tell it
    // from an accepted dialog without changes.
    EXPECT_FALSE(run.item);
}

// Runs twice, once choosing a file and once cancelling the chooser. The editor itself is accepted
// both times, so the second run shows that a cancelled chooser leaves the old path in place.
TEST(SystemActionEditors, SoundPathComesOnlyFromTheFileDialog) {
    ORVANE_REQUIRE_GUI();
    TempHome home;
    const auto wav = home.root() / "bell.wav";
    // The file has to exist for the chooser to find it. Its content is not a complete sound.
    write_text(wav, "RIFF");
    for (bool chosen : {true, false}) {
        const RoutineItem stored = item("play_sound", R"({"path":"/old/ring.wav"})");
        ModalResponder user;
        // Called for the editor and, while that call is still running, again for the file dialog
        // opened by the button. The cast below tells the two apart, and each call returns the
        // button that closes its own dialog.
        user.answer = [&](wxDialog* dialog) -> int {
            if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
                EXPECT_EQ(files->GetWildcard(), "WAV files (*.wav)|*.wav");
                if (!chosen) return wxID_CANCEL;
                EXPECT_EQ(files->GetMessage(), "Select Sound File");
                // The chooser finds the file once it has read its folder.
                files->SetPath(wav.string());
                // Events must be processed until the path appears. Returning OK at once could
                // close the chooser before it has selected the file.
                EXPECT_TRUE(pump_until([&] { return !files->GetPath().empty(); }));
                return wxID_OK;
            }
            auto* field = named<wxTextCtrl>(*dialog, "Path to .wav file:");
            // The field can't be typed in, so the button is the only way to a new path.
            EXPECT_FALSE(field->IsEditable());
            // The file dialog opens and closes inside this call, so the path is already settled
            // when the editor is answered with OK on the next line.
            send(labelled<wxButton>(*dialog, "Browse..."), wxEVT_BUTTON, 0);
            return wxID_OK;
        };
        // The editor is opened directly and not through run_editor, because this test needs its
        // own responder to answer two nested dialogs.
        auto result = ui::routine_editors::get_item_editor_dialog(nullptr, "play_sound", &stored);
        ASSERT_TRUE(result);
        // On the second pass the expected path is the stored one, though no such file was made:
        // the editor keeps it without looking for it.
        EXPECT_EQ((*result)["params"]["path"], chosen ? wav.string() : "/old/ring.wav");
    }
}

// The process name belongs only to the "app" target. For "master" the key must be missing
// altogether, not stored empty, which the comparison of the whole dump makes sure of.
TEST(SystemActionEditors, VolumeStoresTheProcessOnlyForAnApplication) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* name;
        const char* stored;
        std::function<void(wxDialog&)> fill;
        const char* params;  // nullptr: refused
    };
    // The label is also the name of the text field, so the same text finds both the field and its
    // static text in the last part of the test.
    const char* field = "Process Name (e.g., spotify.exe, chrome.exe):";
    // The level is read as leniently as elsewhere: the text "40" gives 40 and 12.8 gives 12. The
    // name is trimmed, so "  chrome " is stored as "chrome", and one of three spaces counts as
    // missing and is refused.
    const Case cases[] = {
        {"new", nullptr, {}, R"({"level":75,"target_type":"master"})"},
        {"stored app", R"({"level":"40","target_type":"app","process_name":"Spotify.exe"})", {},
         R"({"level":40,"target_type":"app","process_name":"Spotify.exe"})"},
        {"master ignores a stray name", R"({"level":12.8,"target_type":"master","process_name":"stray"})",
         [&](wxDialog& d) { EXPECT_EQ(named<wxTextCtrl>(d, field)->GetValue(), ""); },
         R"({"level":12,"target_type":"master"})"},
        {"switched back to master", nullptr,
         [&](wxDialog& d) {
             // Row 1 is a single application and row 0 the master volume. The name is typed while
             // row 1 is chosen and must not be stored once the choice goes back to row 0.
             pick(radio(d), 1);
             named<wxTextCtrl>(d, field)->SetValue("vlc");
             pick(radio(d), 0);
             named<wxSpinCtrl>(d, "Set volume level to (%):")->SetValue(0);
         },
         R"({"level":0,"target_type":"master"})"},
        {"typed app", nullptr,
         [&](wxDialog& d) {
             pick(radio(d), 1);
             named<wxTextCtrl>(d, field)->SetValue("  chrome ");
             named<wxSpinCtrl>(d, "Set volume level to (%):")->SetValue(100);
         },
         R"({"level":100,"target_type":"app","process_name":"chrome"})"},
        {"app without a name", R"({"target_type":"app","process_name":"   "})", {}, nullptr},
    };
    for (const Case& c : cases) {
        const RoutineItem stored = c.stored ? item("set_volume", c.stored) : RoutineItem();
        const EditorRun run = run_editor("set_volume", c.stored ? &stored : nullptr, c.fill);
        if (c.params) {
            EXPECT_EQ(params_of(run), Params::parse(c.params).dump()) << c.name;
        } else {
            // A refused OK shows the message and yields no item. Checking both catches an editor
            // that warns but stores anyway.
            EXPECT_FALSE(run.item) << c.name;
            EXPECT_EQ(run.messages,
                      std::vector<std::string>{"You must enter a process name for the specific application target."});
        }
    }
    // A separate run for the state of the controls: the name field is disabled for the master
    // volume and enabled, with its label, as soon as an application is chosen. Cancel closes it,
    // since nothing stored is of interest.
    run_editor("set_volume", nullptr, [&](wxDialog& d) {
        auto* name = named<wxTextCtrl>(d, field);
        EXPECT_FALSE(name->IsEnabled());
        pick(radio(d), 1);
        EXPECT_TRUE(name->IsEnabled() && labelled<wxStaticText>(d, field)->IsEnabled());
    }, wxID_CANCEL);
}

// Two plans share the name "Quiet", so a name can't identify a plan. The cases check that the row
// leads to the right id in both directions, on opening and on storing.
TEST(SystemActionEditors, PowerPlansAreChosenByPositionSoSameNamedPlansKeepTheirIds) {
    ORVANE_REQUIRE_GUI();
    // Supplies a fixed list of plans, so the result does not depend on those of the computer
    // running the test. The object has to stay in scope while the editors run.
    PowerPlanListerOverride plans([] {
        return std::vector<routines::PowerPlan>{{"id-bal", "Balanced"}, {"id-a", "Quiet"}, {"id-b", "Quiet"}};
    });
    struct Case {
        const char* name;
        const char* stored;
        int shown;   // the selection the dialog opens with
        int chosen;  // -1: left as opened
        const char* params;  // nullptr: refused
    };
    // "id-b" must open on row 2, where a search by name would stop at row 1. The stored name is
    // never trusted: "old name" is replaced by the plan's present name, and a name without a guid
    // opens on row 0. A guid that is no longer listed selects nothing, so that OK can't silently
    // switch to another plan.
    const Case cases[] = {
        {"new", nullptr, 0, -1, R"({"guid":"id-bal","name_for_display":"Balanced"})"},
        {"without guid", R"({"name_for_display":"Quiet"})", 0, -1, R"({"guid":"id-bal","name_for_display":"Balanced"})"},
        {"first of two alike", R"({"guid":"id-a","name_for_display":"old name"})", 1, -1, R"({"guid":"id-a","name_for_display":"Quiet"})"},
        {"second of two alike", R"({"guid":"id-b"})", 2, -1, R"({"guid":"id-b","name_for_display":"Quiet"})"},
        {"choosing the first alike", nullptr, 0, 1, R"({"guid":"id-a","name_for_display":"Quiet"})"},
        {"deleted plan, then chosen", R"({"guid":"gone"})", wxNOT_FOUND, 2, R"({"guid":"id-b","name_for_display":"Quiet"})"},
        {"deleted plan, nothing chosen", R"({"guid":"gone"})", wxNOT_FOUND, -1, nullptr},
    };
    for (const Case& c : cases) {
        const RoutineItem stored = c.stored ? item("set_power_plan", c.stored) : RoutineItem();
        const EditorRun run = run_editor("set_power_plan", c.stored ? &stored : nullptr, [&](wxDialog& d) {
            auto* choice = named<wxChoice>(d, "Set active power plan to:");
            EXPECT_EQ(choice->GetCount(), 3u);
            EXPECT_EQ(choice->GetSelection(), c.shown) << c.name;
            // At -1 the selection stays as opened. For the deleted plan that means none, and OK is
            // refused.
            if (c.chosen >= 0) choose(choice, c.chosen);
        });
        if (c.params) {
            EXPECT_EQ(params_of(run), Params::parse(c.params).dump()) << c.name;
        } else {
            EXPECT_FALSE(run.item) << c.name;
            EXPECT_EQ(run.messages, std::vector<std::string>{"Please choose a power plan."}) << c.name;
        }
    }
}

TEST(SystemActionEditors, NoPowerPlansShowAnErrorInsteadOfTheDialog) {
    ORVANE_REQUIRE_GUI();
    PowerPlanListerOverride none([] { return std::vector<routines::PowerPlan>{}; });
    const RoutineItem stored = item("set_power_plan", R"({"guid":"id-a"})");
    // The cast gives both list elements the same pointer type. Without it the loop's element type
    // could not be deduced from nullptr and &stored.
    for (const RoutineItem* edited : {static_cast<const RoutineItem*>(nullptr), &stored}) {
        const EditorRun run = run_editor("set_power_plan", edited);
        EXPECT_FALSE(run.item);
        // "Error" is the only title, so the editor dialog itself never opened, neither for a new
        // action nor for a stored one.
        EXPECT_EQ(run.titles, std::vector<std::string>{"Error"});
        EXPECT_EQ(run.messages, std::vector<std::string>{"Could not retrieve power plans from your system."});
    }
}

// Four runs of the same editor over one set of files: storing a new choice, opening a stored one,
// an unreadable state, and targets that are all gone. Files are the identity here and names are
// only for display.
TEST(SystemActionEditors, RoutineToggleStoresCheckedRoutinesInRowOrder) {
    ORVANE_REQUIRE_GUI();
    TempHome home;
    // Done before the routines folder is asked for, since the files below are written into it.
    config::setup();
    const auto dir = routines::get_routines_dir();
    ASSERT_TRUE(dir);
    // Two routines share the name "Morning" and one has none, so a match by name would check the
    // wrong rows.
    write_text(*dir / "morning.json", R"({"name":"Morning","enabled":true})");
    write_text(*dir / "morning_2.json", R"({"name":"Morning","enabled":true})");
    write_text(*dir / "nameless.json", R"({"enabled":false})");
    // Rows follow the folder's listing; the test reads them back instead of assuming an order.
    const std::vector<routines::RoutineRecord> listed = routines::load_routines();
    ASSERT_EQ(listed.size(), 3u);
    auto file = [&](size_t row) { return listed[row]["original_filename"].get<std::string>(); };
    // A routine without a name is listed as "Unnamed", and the same text is expected among the
    // stored display names.
    auto name = [&](size_t row) { return listed[row].value("name", std::string("Unnamed")); };

    // Checked third row first, then the first: stored in row order.
    EditorRun run = run_editor("toggle_routine", nullptr, [](wxDialog& d) {
        auto* rows = named<wxCheckListBox>(d, "Select routines to control:");
        // Check sets the mark without sending an event, so the result depends on the editor
        // reading the rows themselves and not on a record of clicks.
        rows->Check(2);
        rows->Check(0);
        // Row 1 is Disable and is stored as false. Row 0 is Enable, stored as true.
        pick(radio(d), 1);
    });
    Params expected = {{"routine_filenames", {file(0), file(2)}}, {"state", false}, {"routine_names_for_display", {name(0), name(2)}}};
    EXPECT_EQ(params_of(run), expected.dump());

    // Editing again checks exactly the stored files, also among rows that read alike.
    const RoutineItem stored{{"type", "toggle_routine"},
                             {"params", {{"routine_filenames", {"morning_2.json", "deleted.json"}}, {"routine_names_for_display", {"x"}}}}};
    run = run_editor("toggle_routine", &stored, [&](wxDialog& d) {
        auto* rows = named<wxCheckListBox>(d, "Select routines to control:");
        for (unsigned row = 0; row < 3; ++row) EXPECT_EQ(rows->IsChecked(row), file(row) == "morning_2.json") << row;
        EXPECT_EQ(radio(d)->GetSelection(), 0);
    });
    // Only what is still checked is stored: "deleted.json" is dropped, the missing state becomes
    // true, and the display name is taken from the listed routine in place of "x".
    expected = {{"routine_filenames", {"morning_2.json"}}, {"state", true}, {"routine_names_for_display", {"Morning"}}};
    EXPECT_EQ(params_of(run), expected.dump());

    // Only true or false is a state: a text opens as Enable and says it could not be read.
    const RoutineItem texted = item("toggle_routine", R"({"routine_filenames":["morning.json"],"state":"false"})");
    run = run_editor("toggle_routine", &texted, [](wxDialog& d) {
        labelled<wxStaticText>(d, UNREADABLE_NOTICE);
        EXPECT_EQ(radio(d)->GetSelection(), 0);
    });
    // The text "false" is not taken as the state false. The action is stored with true, as the
    // dialog showed it.
    EXPECT_EQ(params_of(run), Params({{"routine_filenames", {"morning.json"}}, {"state", true},
                                      {"routine_names_for_display", {"Morning"}}}).dump());

    // A stored target that no longer exists checks nothing, and OK is then refused.
    const RoutineItem lost = item("toggle_routine", R"({"routine_filenames":["deleted.json"],"state":false})");
    // The stored state false is still read and opens as Disable, so a lost target does not reset
    // the rest of the action.
    run = run_editor("toggle_routine", &lost, [](wxDialog& d) { EXPECT_EQ(radio(d)->GetSelection(), 1); });
    EXPECT_FALSE(run.item);
    EXPECT_EQ(run.messages, std::vector<std::string>{"You must select at least one routine to control."});
}

// With no routine files the list is empty and nothing can be checked. The editor still opens,
// unlike the one for power plans, and refuses only when OK is pressed.
TEST(SystemActionEditors, RoutineToggleWithoutSavedRoutinesRefusesOk) {
    ORVANE_REQUIRE_GUI();
    TempHome home;
    config::setup();
    const EditorRun run = run_editor("toggle_routine", nullptr, [](wxDialog& d) {
        EXPECT_EQ(named<wxCheckListBox>(d, "Select routines to control:")->GetCount(), 0u);
    });
    EXPECT_FALSE(run.item);
    // The titles are in the order shown: the editor first, then the message box that refused OK.
    EXPECT_EQ(run.titles, (std::vector<std::string>{"Edit Enable/Disable Routines Action", "Input Error"}));
}

// Opens every editor in the table as a new item and cancels it. A new editor should get a row
// here, so that its title, its buttons and the names of its controls are checked too.
TEST(SystemActionEditors, EveryEditorIsTitledAndEveryControlNamed) {
    ORVANE_REQUIRE_GUI();
    TempHome home;
    // At least one plan is needed, because with an empty list the power plan editor shows an error
    // box and the title check would fail.
    PowerPlanListerOverride plans([] { return std::vector<routines::PowerPlan>{{"id", "Balanced"}}; });
    const std::pair<const char*, const char*> editors[] = {
        {"run_every", "Edit Recurring Condition"},
        {"battery_level", "Edit Battery Condition"},
        {"window_title", "Edit Active Window Title Condition"},
        {"system_usage", "Edit Sustained System Usage Condition"},
        {"user_idle", "Edit User Idle Condition"},
        {"is_charging", "Edit Charging Status Condition"},
        {"day_of_week", "Edit Day of Week Condition"},
        {"wifi_specific_network", "Edit WiFi Network Condition"},
        {"wifi_adapter_status", "Edit WiFi Adapter Status"},
        {"bluetooth_adapter_status", "Edit Bluetooth Adapter Status"},
        {"app_running", "Edit Application Status Condition"},
        {"set_power_plan", "Edit Set Power Plan Action"},
        {"set_volume", "Edit Control Volume Action"},
        {"tts", "Edit Text-to-Speech Action"},
        {"delay", "Edit Delay Action"},
        {"show_notification", "Edit Notification Action"},
        {"open_app", "Edit Open Application Action"},
        {"open_url", "Edit Open Website Action"},
        {"play_sound", "Edit Play Sound Action"},
        {"toggle_routine", "Edit Enable/Disable Routines Action"},
    };
    for (auto [type, title] : editors) {
        EXPECT_TRUE(ui::routine_editors::has_item_editor(type)) << type;
        const EditorRun run = run_editor(type, nullptr, [&](wxDialog& d) {
            // Compared with an empty list and not tested with empty(), so that a failure prints
            // the controls that have no name.
            EXPECT_EQ(unnamed_controls(d), std::vector<std::string>{}) << type;
            // Both buttons must carry the standard ids, by which they are looked up here.
            EXPECT_TRUE(d.FindWindow(wxID_OK) && d.FindWindow(wxID_CANCEL)) << type;
        }, wxID_CANCEL);
        EXPECT_EQ(run.titles, std::vector<std::string>{title});
        EXPECT_FALSE(run.item) << type;
    }
}
