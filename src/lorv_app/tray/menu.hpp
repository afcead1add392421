#pragma once
// The status menu: what the tray knows of the agents of every window (a
// snapshot), the menu and tooltip made of it, and the commands its entries
// send back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/tray/icon.hpp"

namespace lorv_app::tray {

struct TrayAction {
    enum class Kind : std::uint8_t { Show,
                                     FocusPane,
                                     SetNotifyMode,
                                     OpenSettings,
                                     CheckForUpdates,
                                     QuitAndStop };
    Kind kind = Kind::Show;
    std::uint8_t mode = 0;   // SetNotifyMode: 0 never, 1 unfocused, 2 always
    std::uint64_t pane = 0;  // FocusPane: the entity id of the pane's view
    bool operator==(const TrayAction&) const = default;
};

// One pane that runs a coding agent.
struct AgentRow {
    std::string title;
    std::uint64_t pane = 0;
    AgentStatus status = AgentStatus::Idle;
    CLIAgent agent = CLIAgent::Claude;
    bool operator==(const AgentRow&) const = default;
};

struct TraySnapshot {
    std::vector<AgentRow> rows;  // waiting first, then working, done, idle
    std::uint8_t notify = 1;
    // The interface language the menu's texts are in.
    std::size_t language = 0;
    bool operator==(const TraySnapshot&) const = default;
};

// The menu, top to bottom: Show, the agent rows, Notifications, Settings,
// Check for Updates, Quit. An agent row whose avatar cannot be drawn shows
// no picture.
std::vector<lorv::ui::StatusMenuItem> build_menu(const TraySnapshot& snapshot, const LogoMask& logo);
// "lorv", or "lorv — 2 waiting, 1 done" while agents wait, work or are done.
std::string tooltip(const TraySnapshot& snapshot);
// The command an entry's id stands for; none for an unknown or malformed id.
std::optional<TrayAction> action_for_id(std::string_view id);
// The rows sorted for the menu: waiting, working, done, idle; each group
// keeps window, tab and pane order.
void sort_rows(std::vector<AgentRow>& rows);

}  // namespace lorv_app::tray
