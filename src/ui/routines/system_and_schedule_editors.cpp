#include "ui/routines/item_editor.h"

namespace orvane::ui::routine_editors {

std::span<const ItemEditor> system_and_schedule_editors() { return {}; }

}  // namespace orvane::ui::routine_editors
