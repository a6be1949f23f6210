// The editor entry's own paths: the lock-screen item and a type without an editor.
#include <gtest/gtest.h>

#include "modal_responder.h"
#include "ui/routines/item_editor.h"
#include "wx_env.h"

using namespace orvane;
using ui::routine_editors::get_item_editor_dialog;
using ui::routine_editors::has_item_editor;
using ui::routine_editors::RoutineItem;

TEST(ItemEditorEntry, LockScreenNeedsNoDialogAndUnknownTypesGetNothing) {
    ORVANE_REQUIRE_GUI();
    orvane::testing::ModalResponder user;

    auto fresh = get_item_editor_dialog(nullptr, "lock_screen");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->dump(), R"({"type":"lock_screen","params":{}})");
    // The given item carries a param that the lock-screen item does not have. The result must
    // still equal the fresh one, so old params are dropped and not merged.
    const RoutineItem old = {{"type", "lock_screen"}, {"params", {{"stale", 1}}}};
    EXPECT_EQ(get_item_editor_dialog(nullptr, "lock_screen", &old), fresh);
    EXPECT_TRUE(has_item_editor("lock_screen"));

    // Matching is exact: the empty string and the upper-case spelling count as unknown, just like
    // a made-up type. Both functions have to agree on each of them.
    for (const char* type : {"no_such_type", "", "LOCK_SCREEN"}) {
        EXPECT_FALSE(get_item_editor_dialog(nullptr, type)) << type;
        EXPECT_FALSE(has_item_editor(type)) << type;
    }
    EXPECT_TRUE(user.titles.empty()) << "no dialog and no message";
}
