/*
 * Pairs the type key of each event, messaging, variable, window and input item with the function
 * that edits it, and hands the table out as a view.
 */
#include "ui/routines/messaging_and_input_editors.h"

namespace orvane::ui::routine_editors {

std::span<const ItemEditor> messaging_and_input_editors() {
    // Static, because the returned span only points at the array and must outlive the call.
    static constexpr ItemEditor editors[] = {
        {"event_occurs", edit_event_occurs},
        {"send_to_phone", edit_send_to_phone},
        {"smart_lookup", edit_smart_lookup},
        {"type_text", edit_type_text},
        {"control_window", edit_control_window},
        {"modify_variable", edit_modify_variable},
        {"set_variable", edit_set_variable},
        {"variable_matches", edit_variable_matches},
        {"global_hotkey", edit_global_hotkey},
        {"close_application", edit_close_application},
        {"monitor_clipboard", edit_monitor_clipboard},
        {"send_keys_to_window", edit_send_keys_to_window},
        {"time", edit_time},
    };
    return editors;
}

}  // namespace orvane::ui::routine_editors
