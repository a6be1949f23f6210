#include "ui/routines/item_editor.h"

namespace orvane::ui::routine_editors {

std::span<const ItemEditor> messaging_and_input_editors() { return {}; }

}  // namespace orvane::ui::routine_editors
