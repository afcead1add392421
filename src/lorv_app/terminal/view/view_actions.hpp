#pragma once
// The pane's own actions ("terminal::CopyText", ...) and its context menu.
// Key bindings, the menu bar, the palette and the context menu dispatch
// these to the focused pane; the application actions a pane's menu offers
// travel on to the window's root view.

#include <optional>
#include <string>

#include "lorv_app/terminal/text/link_resolve.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_ui/action.hpp"

namespace lorv_app::terminal::view {

namespace terminal_actions {
// clang-format off
#define LORV_TERMINAL_ACTIONS(X)                                                                                   \
    X(FindInTerminal) X(FindNext) X(FindPrevious) X(ClearScrollback) X(CopyText) X(PasteText) X(AlternatePaste)  \
    X(SelectAll) X(CutText) X(UndoEdit) X(RedoEdit) X(InsertNewline) X(InsertNewlineFallback)
// clang-format on
#define LORV_TERMINAL_DECLARE_ACTION(Name) LORV_UI_ACTION(terminal, Name)
LORV_TERMINAL_ACTIONS(LORV_TERMINAL_DECLARE_ACTION)
#undef LORV_TERMINAL_DECLARE_ACTION
}  // namespace terminal_actions

// What the context menu is built from: flags captured at the pane's last
// render and its state when the menu opens.
struct MenuFacts {
    bool local_right_press = true;  // false: the press went to the program
    bool has_selection = false;
    bool broadcast_excluded = false;
    std::optional<lorv_app::terminal::text::LinkTarget> context_link;
    std::uint64_t host_id = 0;
    bool agent_can_fork = false;  // a fork-capable agent with a known session, not behind SSH
    lorv::ui::FocusHandle context;
};

lorv::kit::PopupMenu build_pane_menu(lorv::kit::PopupMenu menu, const MenuFacts& facts);

// The name shown for a file link: its last component when that is an
// ordinary name, else the whole path.
std::string link_label(const std::string& path);

}  // namespace lorv_app::terminal::view
