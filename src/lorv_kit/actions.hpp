#pragma once
// The kit's actions. Components listen for them on their elements; the
// kit's default bindings map keys to them inside each component's key
// context ("TextInput", "Menu", "List", "Popover").

#include "lorv_ui/action.hpp"

namespace lorv::kit::actions {
// Focus traversal.
LORV_UI_ACTION(kit, FocusNext)
LORV_UI_ACTION(kit, FocusPrevious)
// Menus and lists.
LORV_UI_ACTION(kit, SelectPrevious)
LORV_UI_ACTION(kit, SelectNext)
LORV_UI_ACTION(kit, SelectFirst)
LORV_UI_ACTION(kit, SelectLast)
LORV_UI_ACTION(kit, SelectChild)
LORV_UI_ACTION(kit, SelectParent)
LORV_UI_ACTION(kit, Confirm)
LORV_UI_ACTION(kit, SecondaryConfirm)
LORV_UI_ACTION(kit, Cancel)
// Text input.
LORV_UI_ACTION(input, Backspace)
LORV_UI_ACTION(input, Delete)
LORV_UI_ACTION(input, DeleteWordLeft)
LORV_UI_ACTION(input, DeleteWordRight)
LORV_UI_ACTION(input, Left)
LORV_UI_ACTION(input, Right)
LORV_UI_ACTION(input, Up)
LORV_UI_ACTION(input, Down)
LORV_UI_ACTION(input, SelectLeft)
LORV_UI_ACTION(input, SelectRight)
LORV_UI_ACTION(input, SelectUp)
LORV_UI_ACTION(input, SelectDown)
LORV_UI_ACTION(input, WordLeft)
LORV_UI_ACTION(input, WordRight)
LORV_UI_ACTION(input, SelectWordLeft)
LORV_UI_ACTION(input, SelectWordRight)
LORV_UI_ACTION(input, Home)
LORV_UI_ACTION(input, End)
LORV_UI_ACTION(input, SelectToHome)
LORV_UI_ACTION(input, SelectToEnd)
LORV_UI_ACTION(input, SelectAll)
LORV_UI_ACTION(input, Copy)
LORV_UI_ACTION(input, Cut)
LORV_UI_ACTION(input, Paste)
LORV_UI_ACTION(input, Undo)
LORV_UI_ACTION(input, Redo)
LORV_UI_ACTION(input, Enter)
LORV_UI_ACTION(input, SecondaryEnter)
LORV_UI_ACTION(input, Escape)
}  // namespace lorv::kit::actions
