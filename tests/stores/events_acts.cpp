// Personal events: delete and save act on the event as the user saw it, by its date and name.
#include "acts_table.h"
#include "common/json_format.h"
#include "data/holidays.h"
#include "test_env.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace orvane::testing::acts {
namespace {

using holidays::EventSave;
using holidays::EventSaveResult;
using holidays::SeenEvent;
using nlohmann::ordered_json;
using Refused = EventSaveResult::Refused;

std::filesystem::path events_file() { return config::APP_DATA_PATH.get() / "user_events.json"; }
// Throws on an empty or half-written file, which ends the row, so rows that leave such a file
// behind compare its text instead.
ordered_json held() { return ordered_json::parse(read_text(events_file())); }

ordered_json event(const std::string& name, const std::string& history = "") {
    // The fields stand in the order the store writes them, because comparing two ordered_json
    // objects takes the order of the keys into account.
    return ordered_json{{"history", history}, {"is_red_day", false}, {"name", name}, {"type", "Personal"}};
}

// The store the program read: "Gamma" on 2024-05-10 and one event of every year.
SeenEvent read_gamma() {
    write_text(events_file(), ordered_json{{"recurring", {{"12-25", event("Xmas")}}},
                                           {"specific", {{"2024-05-10", event("Gamma")}}}}
                                  .dump());
    // The load matters beyond its result: from here on the program knows the file to hold events,
    // so finding it empty later counts as a write under way and not as a fresh start.
    const ordered_json doc = holidays::load_user_events();
    return SeenEvent{"2024-05-10", false, doc["specific"]["2024-05-10"]};
}

void outside(const std::function<void(ordered_json&)>& change) {
    // Works on the file alone and calls nothing in holidays, so the program can learn of the
    // change only by reading the file again.
    ordered_json doc = held();
    change(doc);
    write_text(events_file(), doc.dump());
}

// The editor's save of `seen` with the user's fields.
EventSave edit(const SeenEvent& seen, const std::string& name, const std::string& history) {
    EventSave save;
    // The event as the editor opened it, against which both the user's fields and the file's are
    // compared. The fields seen, replacing and save_again stay unset here; a row sets one of them
    // once the user has answered a refusal.
    save.opened = seen;
    save.edited = {name, "Personal", history, false};
    save.date_key = seen.date_key;
    save.is_recurring = seen.is_recurring;
    return save;
}

ActRows added{{
    {"events", "delete", "replaced",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         // The date stays the same and the whole event under it is another one, so a delete that
         // went by the date alone would take the wrong event.
         outside([](ordered_json& doc) { doc["specific"]["2024-05-10"] = event("Mum's birthday"); });
         const std::string before = read_text(events_file());
         auto r = holidays::delete_seen_event(gamma);
         EXPECT_EQ(r.outcome, store::Outcome::changed);
         EXPECT_EQ(r.now, "Mum's birthday");
         EXPECT_EQ(read_text(events_file()), before) << "the event the user never saw stays";
     }},
    {"events", "delete", "history added",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         outside([](ordered_json& doc) { doc["specific"]["2024-05-10"]["history"] = "written elsewhere"; });
         // Date and name still match here. The delete is refused all the same, because the history
         // the user would lose is one they have not seen.
         auto r = holidays::delete_seen_event(gamma);
         EXPECT_EQ(r.outcome, store::Outcome::changed);
         EXPECT_EQ(r.now, "Gamma");
         EXPECT_EQ(held()["specific"]["2024-05-10"]["history"], "written elsewhere");
     }},
    {"events", "delete", "deleted",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         outside([](ordered_json& doc) { doc["specific"].erase("2024-05-10"); });
         const std::string before = read_text(events_file());
         EXPECT_EQ(holidays::delete_seen_event(gamma).outcome, store::Outcome::gone);
         EXPECT_EQ(read_text(events_file()), before);
     }},
    {"events", "delete", "another event added",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         outside([](ordered_json& doc) { doc["recurring"]["06-01"] = event("Outside"); });
         // A change under another date does not touch the event seen, so the delete goes ahead and
         // has to carry the new event along.
         EXPECT_TRUE(holidays::delete_seen_event(gamma).done());
         // As the order of keys counts in this comparison, it also checks that the dates are
         // written sorted: 06-01 was added after 12-25 but comes first.
         EXPECT_EQ(held(), (ordered_json{{"recurring", {{"06-01", event("Outside")}, {"12-25", event("Xmas")}}},
                                         {"specific", ordered_json::object()}}));
     }},
    {"events", "delete", "half-written",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         // The text is one line, and its first 40 characters end inside the key "is_red_day" of
         // the Xmas event, so it cannot pass for a whole document.
         const std::string half = read_text(events_file()).substr(0, 40);
         write_text(events_file(), half);
         EXPECT_EQ(holidays::delete_seen_event(gamma).outcome, store::Outcome::unreadable);
         EXPECT_EQ(read_text(events_file()), half);
     }},
    {"events", "save", "history added",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         outside([](ordered_json& doc) { doc["specific"]["2024-05-10"]["history"] = "added elsewhere"; });
         // The user changed the name and left the history as opened, which is empty. The save
         // therefore writes the new name and keeps the history added outside.
         auto r = holidays::save_seen_event(edit(gamma, "Gamma ray", ""));
         EXPECT_TRUE(r.act.done());
         EXPECT_EQ(held()["specific"]["2024-05-10"], event("Gamma ray", "added elsewhere"));
     }},
    {"events", "save", "same field changed",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         outside([](ordered_json& doc) { doc["specific"]["2024-05-10"]["history"] = "theirs"; });
         EventSave save = edit(gamma, "Gamma", "mine");
         const std::string before = read_text(events_file());
         // The history was empty when opened, is "theirs" in the file and "mine" in the editor.
         // With both sides changed there is no merge, and the field is named in the conflicts.
         auto r = holidays::save_seen_event(save);
         EXPECT_EQ(r.act.outcome, store::Outcome::changed);
         EXPECT_EQ(r.refused, Refused::both_changed);
         EXPECT_EQ(r.act.conflicts, std::vector<std::string>{"history"});
         EXPECT_EQ(r.held["history"], "theirs") << "the question names what the file holds";
         EXPECT_EQ(read_text(events_file()), before);
         // The user keeps theirs, over what the question named.
         save.seen = r.held;
         EXPECT_TRUE(holidays::save_seen_event(save).act.done());
         EXPECT_EQ(held()["specific"]["2024-05-10"]["history"], "mine");
     }},
    {"events", "save", "replaced",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         outside([](ordered_json& doc) { doc["specific"]["2024-05-10"] = event("Mum's birthday", "born 1950"); });
         const std::string before = read_text(events_file());
         // An event is known by its date and name, so another name under this date means another
         // event. The user's note is not merged into it, although the histories alone would look
         // like an ordinary conflict.
         auto r = holidays::save_seen_event(edit(gamma, "Gamma", "a note"));
         EXPECT_EQ(r.act.outcome, store::Outcome::changed);
         EXPECT_EQ(r.refused, Refused::other_event);
         EXPECT_EQ(r.act.now, "Mum's birthday");
         EXPECT_EQ(read_text(events_file()), before);
     }},
    {"events", "save", "deleted",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         outside([](ordered_json& doc) { doc["specific"].erase("2024-05-10"); });
         EventSave save = edit(gamma, "Gamma", "a note");
         EXPECT_EQ(holidays::save_seen_event(save).act.outcome, store::Outcome::gone);
         EXPECT_EQ(held()["specific"], ordered_json::object());
         // The user's answer to being told that the event is gone. Without it the save does not
         // bring back an event that was deleted elsewhere.
         save.save_again = true;
         EXPECT_TRUE(holidays::save_seen_event(save).act.done());
         EXPECT_EQ(held()["specific"]["2024-05-10"], event("Gamma", "a note"));
     }},
    {"events", "save", "half-written",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         const std::string whole = read_text(events_file());
         const std::string half = whole.substr(0, whole.size() / 2);
         write_text(events_file(), half);
         const EventSave save = edit(gamma, "Gamma ray", "");
         EXPECT_EQ(holidays::save_seen_event(save).act.outcome, store::Outcome::unreadable);
         EXPECT_EQ(read_text(events_file()), half) << "never set aside or replaced";
         // The sync client finishes its write; the next save goes onto it.
         write_text(events_file(), whole);
         // The very same save is used again: the refusal left nothing behind that would have to be
         // reset first.
         EXPECT_TRUE(holidays::save_seen_event(save).act.done());
         EXPECT_EQ(held()["recurring"]["12-25"], event("Xmas"));
         EXPECT_EQ(held()["specific"]["2024-05-10"]["name"], "Gamma ray");
     }},
    // A writer that has emptied the file and not yet written it: the program read it with
    // events, so the empty file is no fresh start. Refused, kept, and tried again at the next act.
    {"events", "save", "emptied",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         const std::string whole = read_text(events_file());
         // Blank text counts as empty just like a file of no bytes.
         for (const char* empty : {"", " \n"}) {
             write_text(events_file(), empty);
             // Asked first: the age that tells a write under way passes while the acts run.
             EXPECT_EQ(holidays::user_events_file_state(), holidays::EventsFileState::being_written);
             EXPECT_EQ(holidays::save_seen_event(edit(gamma, "Gamma ray", "")).act.outcome, store::Outcome::unreadable);
             EXPECT_EQ(holidays::delete_seen_event(gamma).outcome, store::Outcome::unreadable);
             // No value means that the file cannot be read now. A missing file gives an empty
             // object instead, as the row that deletes it shows, and a view would then drop its
             // events.
             EXPECT_EQ(holidays::read_user_events(), std::nullopt) << "a view keeps what it showed";
             EXPECT_EQ(read_text(events_file()), empty);
         }
         write_text(events_file(), whole);
         EXPECT_TRUE(holidays::save_seen_event(edit(gamma, "Gamma ray", "")).act.done());
         EXPECT_EQ(held()["recurring"]["12-25"], event("Xmas")) << "never the new event alone";
     }},
    {"events", "add", "emptied",
     [](ActsTest&) {
         // Called for its effect, not its result: having read events once is what makes the empty
         // file below a reason to refuse.
         read_gamma();
         write_text(events_file(), "");
         // Opened stays unset, as this is a new event. An event of every year is keyed by month
         // and day, without the year.
         EventSave save;
         save.edited = {"Mine", "Personal", "", false};
         save.date_key = "05-10";
         save.is_recurring = true;
         EXPECT_EQ(holidays::save_seen_event(save).act.outcome, store::Outcome::unreadable);
         EXPECT_EQ(read_text(events_file()), "");
     }},
    // An empty file the program never saw holding events is a fresh start; one whose last
    // event the user deleted here is too.
    {"events", "add", "empty from the start",
     [](ActsTest&) {
         write_text(events_file(), "");
         // The same empty text as in the rows above, but no events were read before it, so the
         // state is reads and not being_written.
         EXPECT_EQ(holidays::user_events_file_state(), holidays::EventsFileState::reads);
         EventSave save;
         save.edited = {"Mine", "Personal", "", false};
         save.date_key = "05-10";
         save.is_recurring = true;
         EXPECT_TRUE(holidays::save_seen_event(save).act.done());
         SeenEvent mine{"05-10", true, held()["recurring"]["05-10"]};
         // Deletes the single event, so the program now knows the file to hold none. That is why
         // emptying it afterwards does not block the next save.
         EXPECT_TRUE(holidays::delete_seen_event(mine).done());
         write_text(events_file(), "");
         EXPECT_TRUE(holidays::save_seen_event(save).act.done());
         EXPECT_EQ(held()["recurring"]["05-10"]["name"], "Mine");
     }},
    // Deleted outside, then emptied: what it holds is nothing, a fresh start.
    {"events", "save", "deleted then emptied",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         std::filesystem::remove(events_file());
         // This read is a step of the row and not just a check: the program learns that the events
         // are gone. Had it last seen Gamma in the file, the empty file would be refused as
         // unreadable and not reported as gone.
         EXPECT_EQ(holidays::read_user_events(), ordered_json::object());
         write_text(events_file(), "");
         EventSave save = edit(gamma, "Gamma", "");
         EXPECT_EQ(holidays::save_seen_event(save).act.outcome, store::Outcome::gone);
         save.save_again = true;
         EXPECT_TRUE(holidays::save_seen_event(save).act.done());
     }},
    // A stray line after the document (a hand edit, a merge marker) is a lasting fault: every
    // act is refused and the file kept; once the stamp is old it is told as damaged.
    {"events", "save", "stray line",
     [](ActsTest&) {
         const SeenEvent gamma = read_gamma();
         // The document before the stray line is complete, so a parser that stopped at its end
         // would accept the file, and the next save would drop the line.
         const std::string damaged = read_text(events_file()) + "\n<<<<<<< mine\n";
         write_text(events_file(), damaged);
         EXPECT_EQ(holidays::save_seen_event(edit(gamma, "Gamma ray", "")).act.outcome, store::Outcome::unreadable);
         EXPECT_EQ(holidays::delete_seen_event(gamma).outcome, store::Outcome::unreadable);
         EXPECT_EQ(read_text(events_file()), damaged);
         // Lets the file grow old enough to be told as damaged. A freshly written one may still
         // pass for a write under way.
         std::this_thread::sleep_for(std::chrono::milliseconds(3200));
         EXPECT_EQ(holidays::user_events_file_state(), holidays::EventsFileState::damaged);
         // Age changes what the user is told, not what the acts do: they are still refused and the
         // text stays.
         EXPECT_EQ(holidays::save_seen_event(edit(gamma, "Gamma ray", "")).act.outcome, store::Outcome::unreadable);
         EXPECT_EQ(read_text(events_file()), damaged);
     }},
    {"events", "add", "added on that date",
     [](ActsTest&) {
         read_gamma();
         outside([](ordered_json& doc) { doc["recurring"]["05-10"] = event("Outside"); });
         EventSave save;
         save.edited = {"Mine", "Personal", "", false};
         save.date_key = "05-10";
         save.is_recurring = true;
         auto r = holidays::save_seen_event(save);
         // Gamma on 2024-05-10 is not in the way, since dated and yearly events are kept apart.
         // The date is occupied by the yearly event added outside, which the refusal names.
         EXPECT_EQ(r.refused, Refused::occupied);
         EXPECT_EQ(r.act.now, "Outside");
         EXPECT_EQ(held()["recurring"]["05-10"], event("Outside"));
         // The user agreed to replace the event the question named.
         save.replacing = r.held;
         EXPECT_TRUE(holidays::save_seen_event(save).act.done());
         EXPECT_EQ(held()["recurring"]["05-10"]["name"], "Mine");
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
