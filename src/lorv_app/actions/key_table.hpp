#pragma once
// The actions a user can bind, in their fixed order: each with its default
// key stroke, the key context its binding acts in, and the group and label
// it is listed under. Listings and the key map follow this order.
//
// Key strokes are written as the framework's parser reads them
// ("secondary-shift-t"). On Linux "secondary" is Ctrl+Shift, and with Shift
// or Alt named beside it Ctrl+Alt+Shift, so two rows can land on one
// chord: the later of them keeps no default. The platform's window
// commands without a Linux meaning (hide the other programs, show them
// all, zoom) keep no default either. A row may carry a second default
// (Ctrl+Tab and Ctrl+PageDown both step to the next tab).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_app/i18n/catalogue.hpp"

namespace lorv_app::actions {

// The sections the palette and the key bindings' listing are grouped in,
// in their order.
enum class CommandGroup : std::uint8_t { TabsPanes,
                                         Workspaces,
                                         View,
                                         Git,
                                         Terminal,
                                         Ssh,
                                         Agents,
                                         Application };
inline constexpr std::size_t kCommandGroupCount = 8;

// The title of a group's section.
lorv_app::i18n::L10nKey group_title(CommandGroup group);

struct KeyTableRow {
    std::string_view name;     // bare, as in config.json: "NewTab"
    std::string_view keys;     // the written default; empty: none
    std::string_view context;  // empty: anywhere in the window
    CommandGroup group;
    lorv_app::i18n::L10nKey label;  // with {n} for the numbered rows
    std::string_view also = {};     // a second default; empty: none
};

// Every bindable action, in order.
const std::vector<KeyTableRow>& key_table();
const KeyTableRow* find_row(std::string_view name);

// (action name, default key strokes) in table order, the list empty where
// the action keeps none on this platform. A fresh list each call.
std::vector<std::pair<std::string, std::vector<std::string>>> default_bindings();

// Whether an action means anything on this desktop: the other desktop's
// window commands are left out of the menus, the palette and the listings.
bool offered_here(std::string_view name);

// The context predicate of an action's binding; none outside the table or
// for a binding that acts anywhere.
std::optional<std::string> action_context(std::string_view name);

// The registered name of a bindable action: "lorv::NewTab", or
// "terminal::FindInTerminal" for the pane's own actions; none outside the
// table.
std::optional<std::string> registered_action(std::string_view name);

}  // namespace lorv_app::actions
