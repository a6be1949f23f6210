// The routine manager's and editor's acts on a routine as the list showed it, with its file
// changed outside in between.
#include <filesystem>

#include "acts_table.h"
#include "routines/routine_store.h"
#include "test_env.h"

namespace orvane::testing::acts {
namespace {

using routines::RoutineRecord;
using store::Outcome;

// The result is dereferenced unchecked, so the routines folder must be available before a row
// runs.
std::filesystem::path folder() { return *routines::get_routines_dir(); }

// A switched-off routine with one action by default. Rows compare whole records with it, so a
// field added here becomes part of what those comparisons expect.
RoutineRecord routine(const std::string& name, const char* actions = R"([{"type": "lock_screen", "params": {}}])") {
    RoutineRecord r = RoutineRecord::object();
    r["name"] = name;
    r["enabled"] = false;
    r["conditions"] = RoutineRecord::array();
    r["actions"] = RoutineRecord::parse(actions);
    r["condition_logic"] = "and";
    return r;
}

// The text comes from the store's own routine_file_text, so a file put here looks like one the
// program saved.
void put(const std::string& file, const RoutineRecord& r) { write_text(folder() / file, routines::routine_file_text(r)); }
RoutineRecord stored(const std::string& file) { return RoutineRecord::parse(read_text(folder() / file)); }

// alpha.json as the list shows it.
RoutineRecord seen_alpha() {
    // Written afresh on each call, so a caller gets alpha back in its first state whatever an
    // earlier step left in that file.
    put("alpha.json", routine("alpha"));
    // Taken from the listing and not from routine(), because acts such as delete get this record
    // alone and must find the file from it. Taking entry 0 needs alpha to be listed first, so
    // callers begin with no other routine in the folder.
    return routines::list_routines().routines.at(0);
}

// Differs from alpha in both name and actions, so at alpha's file it counts as another routine and
// not as alpha changed.
const RoutineRecord medication = routine("Medication reminder", R"([{"type": "tts", "params": {"text": "Pills"}}])");
// The name can still be read, but the text ends inside the actions list. An act must not take the
// file for alpha on the strength of the name.
const std::string half_written = "{\r\n    \"name\": \"alpha\",\r\n    \"actions\": [";

// The record is taken by value, so the caller's one stays as it was and calls can be nested to set
// several fields.
RoutineRecord with(RoutineRecord r, const std::string& key, const RoutineRecord& value) {
    r[key] = value;
    return r;
}

// The file replaced by another routine, cut short, or gone: each refused and the file as it is.
void refused_for_each_outside(ActsTest&, const std::function<store::ActResult(const RoutineRecord& seen)>& act) {
    {
        // Each block calls seen_alpha again, which puts alpha.json back after the damage of the
        // block before.
        const RoutineRecord seen = seen_alpha();
        put("alpha.json", medication);
        const store::ActResult r = act(seen);
        // The outcome is other rather than changed, and now carries the name found in the file.
        EXPECT_EQ(r.outcome, Outcome::other);
        EXPECT_EQ(r.now, "Medication reminder");
        EXPECT_EQ(stored("alpha.json"), medication);
    }
    {
        const RoutineRecord seen = seen_alpha();
        write_text(folder() / "alpha.json", half_written);
        EXPECT_EQ(act(seen).outcome, Outcome::unreadable);
        EXPECT_EQ(read_text(folder() / "alpha.json"), half_written);
    }
    {
        const RoutineRecord seen = seen_alpha();
        std::filesystem::remove(folder() / "alpha.json");
        EXPECT_EQ(act(seen).outcome, Outcome::gone);
    }
    // Holds only if the folder was empty at the start: the last block removed alpha.json, so
    // anything left was written by the act.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 0) << "no copy, no new file";
}

static ActRows added{{
    {"routines", "delete", "replaced, half-written, deleted",
     [](ActsTest& t) { refused_for_each_outside(t, routines::delete_seen_routine); }},
    {"routines", "delete", "changed",
     [](ActsTest&) {
         // Its actions changed elsewhere: the user did not see what would be deleted.
         const RoutineRecord seen = seen_alpha();
         // The name stays alpha and only the actions differ, so the outcome is changed, where a
         // different name as well gives other.
         const RoutineRecord now = with(routine("alpha"), "actions", medication["actions"]);
         put("alpha.json", now);
         EXPECT_EQ(routines::delete_seen_routine(seen).outcome, Outcome::changed);
         EXPECT_EQ(stored("alpha.json"), now);
         // A damaged file mended elsewhere is not deleted as damaged.
         write_text(folder() / "broken.json", half_written);
         put("broken.json", medication);
         // The file was damaged when listed but parses now, so the delete is refused and now tells
         // which routine it holds.
         const store::ActResult r = routines::delete_damaged_routine_file("broken.json");
         EXPECT_EQ(r.outcome, Outcome::changed);
         EXPECT_EQ(r.now, "Medication reminder");
         EXPECT_TRUE(std::filesystem::exists(folder() / "broken.json"));
     }},
    {"routines", "run", "replaced, half-written, deleted",
     [](ActsTest& t) {
         // The wrapper fits read_seen_routine to the one-argument form. The null output is enough
         // here, as no case in the helper hands a record back.
         refused_for_each_outside(t, [](const RoutineRecord& seen) {
             return routines::read_seen_routine(seen, routines::SeenAct::run, nullptr);
         });
     }},
    {"routines", "run", "changed",
     [](ActsTest&) {
         // Switched on elsewhere: it runs, as its file holds it; other actions: it does not.
         const RoutineRecord seen = seen_alpha();
         // Only the enabled state differs from what was seen, and that does not stop a run.
         put("alpha.json", with(routine("alpha"), "enabled", true));
         RoutineRecord current;
         EXPECT_EQ(routines::read_seen_routine(seen, routines::SeenAct::run, &current).outcome, Outcome::done);
         // The record handed back comes from the file: seen still says false here.
         EXPECT_EQ(current["enabled"], true);
         // The actions are what a run would carry out, so a difference there stops it, even when
         // the list is now empty.
         put("alpha.json", with(routine("alpha"), "actions", RoutineRecord::array()));
         EXPECT_EQ(routines::read_seen_routine(seen, routines::SeenAct::run, &current).outcome, Outcome::changed);
     }},
    {"routines", "duplicate", "replaced, half-written, deleted",
     [](ActsTest& t) {
         refused_for_each_outside(t, [](const RoutineRecord& seen) { return routines::duplicate_seen_routine(seen); });
     }},
    {"routines", "duplicate", "changed",
     [](ActsTest&) {
         // Switched on elsewhere: copied as the file holds it (a copy starts off); another
         // condition added elsewhere: nothing copied.
         const RoutineRecord seen = seen_alpha();
         RoutineRecord on = with(routine("alpha"), "enabled", true);
         // A field the list did not show is enough to refuse the copy, although the enabled state
         // alone is not.
         on["note"] = "added elsewhere";
         put("alpha.json", on);
         std::string copy;
         EXPECT_EQ(routines::duplicate_seen_routine(seen, &copy).outcome, Outcome::changed) << "a field added";
         // With the note gone, only the enabled state differs, so this second try shows that the
         // note caused the refusal.
         on.erase("note");
         put("alpha.json", on);
         EXPECT_EQ(routines::duplicate_seen_routine(seen, &copy).outcome, Outcome::done);
         EXPECT_EQ(copy, "alpha (Copy)");
         // The copy differs from its source in name and state only. Its source is switched on, and
         // the copy is stored switched off.
         EXPECT_EQ(stored("alpha_copy.json"), with(routine("alpha (Copy)"), "enabled", false));
         EXPECT_EQ(stored("alpha.json"), on);
     }},
    {"routines", "toggle", "changed, replaced, renamed, half-written, deleted",
     [](ActsTest&) {
         // The Toggle Routine action's target is the routine it names, found under the lock as
         // the folder holds it now; only its state is written, so an action added elsewhere stays.
         const auto toggle = [](bool state) { return routines::switch_routine("alpha.json", "alpha", state); };
         // The actions differ from the plain alpha, so a toggle that wrote back a whole remembered
         // record would lose them.
         const RoutineRecord now = with(routine("alpha"), "actions", medication["actions"]);
         put("alpha.json", now);
         EXPECT_EQ(toggle(true).outcome, Outcome::done);
         EXPECT_EQ(stored("alpha.json"), with(now, "enabled", true));
         put("alpha.json", medication);
         const store::ActResult other = toggle(true);
         EXPECT_EQ(other.outcome, Outcome::other);
         EXPECT_EQ(other.now, "Medication reminder");
         EXPECT_EQ(stored("alpha.json"), medication) << "another routine is never switched";
         // Moved out of alpha.json but kept in the folder, so the search for alpha has a wrong
         // candidate to pass over. The last line checks that it was not touched.
         std::filesystem::rename(folder() / "alpha.json", folder() / "medication.json");
         put("alpha_synced.json", now);
         // No alpha.json exists now. The routine is found by its name in alpha_synced.json,
         // switched there, and reported as moved with the file in where.
         const store::ActResult moved = toggle(false);
         EXPECT_EQ(moved.outcome, Outcome::moved);
         EXPECT_EQ(moved.where, "alpha_synced.json");
         EXPECT_EQ(stored("alpha_synced.json"), with(now, "enabled", false));
         std::filesystem::remove(folder() / "alpha_synced.json");
         write_text(folder() / "alpha.json", half_written);
         EXPECT_EQ(toggle(false).outcome, Outcome::unreadable);
         EXPECT_EQ(read_text(folder() / "alpha.json"), half_written);
         std::filesystem::remove(folder() / "alpha.json");
         // Nothing is left with the name alpha, so the toggle fails and must not create the file
         // again.
         EXPECT_EQ(toggle(false).outcome, Outcome::gone);
         EXPECT_FALSE(std::filesystem::exists(folder() / "alpha.json"));
         EXPECT_EQ(stored("medication.json"), medication);
     }},
    {"routines", "save", "changed",
     [](ActsTest&) {
         // Enabled and an action added elsewhere, the logic changed in the editor: all kept.
         const RoutineRecord seen = seen_alpha();
         RoutineRecord outside = with(routine("alpha"), "enabled", true);
         // The outside version now has two actions and is switched on, while the edit below starts
         // from seen, which has one action and is off.
         outside["actions"].push_back(medication["actions"][0]);
         put("alpha.json", outside);
         RoutineRecord edited = with(seen, "condition_logic", "or");
         RoutineRecord saved;
         // seen is the base: fields the edit left alone come from the file, and the field it
         // changed comes from the edit. So the result is on, with two actions and the logic "or".
         ASSERT_EQ(routines::save_edited_routine(seen, seen, edited, {}, &saved).outcome, Outcome::done);
         // A save onto an existing file also records its file name in original_filename, so the
         // expected record has that field too.
         EXPECT_EQ(stored("alpha.json"), with(with(outside, "condition_logic", "or"), "original_filename", "alpha.json"));
         // The same field changed on both sides: asked, nothing written until answered.
         const RoutineRecord seen_again = routines::list_routines().routines.at(0);
         // The base has two actions, the file now has none and the edit has one. Both sides left
         // the base, so neither can be picked without asking.
         put("alpha.json", with(seen_again, "actions", RoutineRecord::array()));
         edited = with(seen_again, "actions", medication["actions"]);
         const store::ActResult asked = routines::save_edited_routine(seen_again, seen_again, edited);
         EXPECT_EQ(asked.outcome, Outcome::changed);
         // Only the field that clashes is named, not the others in the record.
         EXPECT_EQ(asked.conflicts, std::vector<std::string>{"actions"});
         EXPECT_EQ(stored("alpha.json")["actions"], RoutineRecord::array());
         // The same save with an answer that names "actions": the edit's value now replaces the
         // one in the file.
         ASSERT_EQ(routines::save_edited_routine(seen_again, seen_again, edited, {{"actions"}, true}).outcome,
                   Outcome::done);
         EXPECT_EQ(stored("alpha.json")["actions"], medication["actions"]);
     }},
    {"routines", "save", "replaced, then keep mine",
     [](ActsTest&) {
         // The file holds another routine: one of the two is kept whole, never a mix. Asked
         // first, with nothing written; then the user's routine as edited beside the other.
         const RoutineRecord seen = seen_alpha();
         put("alpha.json", medication);
         const RoutineRecord edited = with(seen, "enabled", true);
         const store::ActResult asked = routines::save_edited_routine(seen, seen, edited);
         EXPECT_EQ(asked.outcome, Outcome::other);
         EXPECT_EQ(asked.now, "Medication reminder");
         // One file in the folder means the question left no second routine behind.
         EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1);
         RoutineRecord saved;
         // The whole answer stores the user's record as it was edited, without merging in fields
         // from the routine that took its file.
         const store::ActResult kept = routines::save_edited_routine(seen, seen, edited, {.whole = true}, &saved);
         ASSERT_EQ(kept.outcome, Outcome::done);
         // alpha.json is occupied by the other routine, so the next free name is used and handed
         // back in where.
         EXPECT_EQ(kept.where, "alpha_2.json");
         EXPECT_EQ(stored("alpha.json"), medication);
         EXPECT_EQ(stored("alpha_2.json"), with(routine("alpha"), "enabled", true)) << "the user's, whole";
         // Saved again from its own file, it stays there beside the other.
         const RoutineRecord listed = routines::list_routines().routines.at(0)["name"] == "alpha"
                                          ? routines::list_routines().routines.at(0)
                                          : routines::list_routines().routines.at(1);
         // listed was picked by name, so the order of the two routines does not matter. Saving it
         // must not move it back to alpha.json or on to a further file.
         ASSERT_EQ(routines::save_edited_routine(listed, listed, with(listed, "condition_logic", "or")).outcome,
                   Outcome::done);
         EXPECT_EQ(stored("alpha_2.json")["condition_logic"], "or");
         EXPECT_EQ(stored("alpha.json"), medication);
         // The name alpha would lead to alpha.json, which holds Medication reminder. That does not
         // make it taken for the routine already stored in alpha_2.json.
         EXPECT_FALSE(routines::refused_name("alpha", std::string("alpha_2.json")));
     }},
    {"routines", "save", "renamed outside, by a sync and by a second copy",
     [](ActsTest&) {
         // Followed, asked about by its new name, and saved onto it: never a second routine.
         for (const bool by_copy : {false, true}) {
             SCOPED_TRACE(by_copy ? "a second copy" : "a sync");
             // Both passes share one folder, and the first leaves its duplicate behind. Without
             // clearing, seen_alpha could list the wrong routine and the count of files would be
             // off.
             for (const auto& entry : std::filesystem::directory_iterator(folder())) std::filesystem::remove(entry);
             const RoutineRecord seen = seen_alpha();
             const std::string where = by_copy ? "alpha_walk.json" : "alpha_synced.json";
             if (by_copy) {
                 // The second copy renames through an ordinary save, which changes both the name
                 // and the file, while seen stays as it was before. The sync case moves the file
                 // only.
                 RoutineRecord renamed = with(seen, "name", "Alpha walk");
                 ASSERT_EQ(routines::save_edited_routine(seen, seen, renamed).outcome, Outcome::done);
             } else {
                 std::filesystem::rename(folder() / "alpha.json", folder() / where);
             }
             const RoutineRecord edited = with(seen, "enabled", true);
             const store::ActResult asked = routines::save_edited_routine(seen, seen, edited);
             // The old file is gone, but the routine is found under its new one. The save stops
             // there to ask, giving the present name and file.
             ASSERT_EQ(asked.outcome, Outcome::moved);
             EXPECT_EQ(asked.now, by_copy ? "Alpha walk" : "alpha");
             EXPECT_EQ(asked.where, where);
             EXPECT_EQ(stored(where)["enabled"], false) << "nothing written before the answer";
             RoutineRecord saved;
             // onto names the file the question was about, so the edit is merged into that file
             // instead of recreating alpha.json.
             const store::ActResult done = routines::save_edited_routine(seen, seen, edited, {.onto = where}, &saved);
             ASSERT_EQ(done.outcome, Outcome::done);
             EXPECT_EQ(done.where, where);
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1) << "one routine";
             EXPECT_EQ(stored(where)["enabled"], true);
             // The edit did not touch the name, so a name given elsewhere stays while the enabled
             // state comes from the edit.
             EXPECT_EQ(stored(where)["name"], by_copy ? "Alpha walk" : "alpha");
             // Run Now, Duplicate and Delete act on it where it is now.
             RoutineRecord current;
             // Moved does not mean failed here: the record is still filled in, with
             // original_filename pointing at the present file.
             const store::ActResult run = routines::read_seen_routine(seen, routines::SeenAct::run, &current);
             EXPECT_EQ(run.outcome, Outcome::moved);
             EXPECT_EQ(current["original_filename"], where);
             std::string copy;
             EXPECT_EQ(routines::duplicate_seen_routine(seen, &copy).outcome, Outcome::moved);
             // The copy is named after the routine's present name in its file, not the one in
             // seen.
             EXPECT_EQ(copy, by_copy ? "Alpha walk (Copy)" : "alpha (Copy)");
             // The state is set to true to match what the save above stored, so the record differs
             // from the file only by the rename.
             EXPECT_EQ(routines::delete_seen_routine(with(seen, "enabled", true)).outcome, Outcome::moved);
             EXPECT_FALSE(std::filesystem::exists(folder() / where));
         }
     }},
    {"routines", "save", "renamed elsewhere to the name typed here",
     [](ActsTest&) {
         // Its new name's file holds the routine itself: the name is not refused as taken, and the
         // save goes onto it, one routine.
         const RoutineRecord seen = seen_alpha();
         // This stands for the rename made elsewhere. seen is not refreshed, so it still belongs
         // to alpha.json afterwards.
         ASSERT_EQ(routines::save_edited_routine(seen, seen, with(seen, "name", "Alpha walk")).outcome, Outcome::done);
         EXPECT_FALSE(routines::refused_name("Alpha walk", std::string("alpha.json")));
         put("beta.json", routine("beta"));
         // The counterpart: beta.json holds a routine unrelated to the one from alpha.json, so
         // that name stays refused.
         EXPECT_TRUE(routines::refused_name("beta", std::string("alpha.json"))) << "another routine's file";
         const RoutineRecord edited = with(with(seen, "name", "Alpha walk"), "enabled", true);
         // Even with the same name typed on both sides the first save asks, as the file is not
         // where the list showed it.
         ASSERT_EQ(routines::save_edited_routine(seen, seen, edited).outcome, Outcome::moved);
         const store::ActResult done = routines::save_edited_routine(seen, seen, edited, {.onto = "alpha_walk.json"});
         ASSERT_EQ(done.outcome, Outcome::done);
         EXPECT_EQ(done.where, "alpha_walk.json");
         EXPECT_EQ(stored("alpha_walk.json")["enabled"], true);
         EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 2) << "Alpha walk and beta";
     }},
    {"routines", "save", "a routine made anew at a file another was renamed from, then deleted",
     [](ActsTest&) {
         // beta was saved from alpha.json long ago; the alpha made there since is another routine,
         // so once it is deleted it is gone, never beta.
         put("beta.json", with(routine("beta"), "original_filename", "alpha.json"));
         // Two files now lead back to alpha.json: this one by its place and beta by its
         // original_filename. The differing name and actions tell them apart.
         put("alpha.json", routine("alpha", R"([{"type": "tts", "params": {"text": "Hello"}}])"));
         RoutineRecord seen;
         for (const RoutineRecord& r : routines::list_routines().routines)
             if (r["name"] == "alpha") seen = r;
         // A record made without a value is null, so this stops the row if the listing did not
         // contain alpha.
         ASSERT_FALSE(seen.is_null());
         std::filesystem::remove(folder() / "alpha.json");
         const RoutineRecord beta = stored("beta.json");
         // beta.json still names alpha.json as its origin, but that alone must not make it the
         // moved alpha, or the edit would land in beta.
         EXPECT_EQ(routines::save_edited_routine(seen, seen, with(seen, "enabled", true)).outcome, Outcome::gone);
         EXPECT_EQ(routines::delete_seen_routine(seen).outcome, Outcome::gone);
         EXPECT_EQ(stored("beta.json"), beta);
     }},
    {"routines", "save", "deleted, then saved again",
     [](ActsTest&) {
         // Stored anew only when no file holds it; one that a sync brought back is followed.
         const RoutineRecord seen = seen_alpha();
         std::filesystem::remove(folder() / "alpha.json");
         const RoutineRecord edited = with(seen, "enabled", true);
         // Without an answer, a missing file is only reported. Storing it again takes the whole
         // answer used below.
         EXPECT_EQ(routines::save_edited_routine(seen, seen, edited).outcome, Outcome::gone);
         put("alpha_synced.json", routine("alpha"));
         // Even with whole given, the folder is searched first: alpha is back under another file
         // name, and writing alpha.json would make two of it.
         EXPECT_EQ(routines::save_edited_routine(seen, seen, edited, {.whole = true}).outcome, Outcome::moved);
         std::filesystem::remove(folder() / "alpha_synced.json");
         const store::ActResult anew = routines::save_edited_routine(seen, seen, edited, {.whole = true});
         ASSERT_EQ(anew.outcome, Outcome::done);
         // With no file holding it any more, the routine is stored under its first file name, with
         // the edited state and no other field changed.
         EXPECT_EQ(stored("alpha.json"), with(routine("alpha"), "enabled", true));
     }},
    {"routines", "save", "replaced, half-written, deleted",
     [](ActsTest& t) {
         refused_for_each_outside(t, [](const RoutineRecord& seen) {
             // The edit switches the routine on so that there is something to write; otherwise an
             // untouched file would prove little.
             return routines::save_edited_routine(seen, seen, with(seen, "enabled", true));
         });
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
