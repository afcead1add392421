#pragma once
// A workspace's tabs and pane trees as plain records: what a closed tab is
// kept as, what a window is rebuilt from, and what the server's workspace
// tree turns into. In memory only; they have no file or wire form.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/base/uuid.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/layout/group_key.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_app/pane_tree/tree.hpp"

namespace lorv_app::window::model {

using lorv_core::config::cli_agent::CLIAgent;
using lorv_core::layout::group_key::GroupKey;
using ShellSpec = lorv_core::wire::protocol::ShellSpec;
using TabId = lorv_core::base::Uuid;

struct SessionPane {
    struct Leaf {
        std::optional<std::uint64_t> pane{};  // the server's pane id
        std::optional<std::string> cwd{};
        std::optional<ShellSpec> shell{};
        std::optional<std::string> agent_session{};
        std::optional<std::vector<std::string>> agent_argv{};
        std::optional<CLIAgent> agent{};
        bool operator==(const Leaf&) const = default;
    };
    struct Split {
        pane_tree::Axis axis = pane_tree::Axis::Horizontal;
        float ratio = 0.5f;  // the first child's share
        std::unique_ptr<SessionPane> first;
        std::unique_ptr<SessionPane> second;
        bool operator==(const Split& o) const {
            return axis == o.axis && ratio == o.ratio && *first == *o.first && *second == *o.second;
        }
    };

    SessionPane() : node(Leaf{}) {}
    explicit SessionPane(Leaf leaf) : node(std::move(leaf)) {}
    static SessionPane split(pane_tree::Axis axis, float ratio, SessionPane first, SessionPane second);
    SessionPane(SessionPane&&) noexcept = default;
    SessionPane& operator=(SessionPane&&) noexcept = default;
    SessionPane(const SessionPane& o) : node(Leaf{}) { *this = o; }
    SessionPane& operator=(const SessionPane& o);

    const Leaf* as_leaf() const { return std::get_if<Leaf>(&node); }
    const Split* as_split() const { return std::get_if<Split>(&node); }
    bool operator==(const SessionPane&) const = default;

    std::variant<Leaf, Split> node;
};

struct SessionTab {
    SessionPane root;
    std::optional<GroupKey> group;
    std::optional<std::string> name;
    std::optional<TabId> id;
    // Where a closed tab stood in its window: reopening puts it back there.
    std::optional<std::size_t> place{};
    bool operator==(const SessionTab&) const = default;
};

struct Session {
    std::vector<SessionTab> tabs;
    std::size_t active = 0;
    bool operator==(const Session&) const = default;
};

// Arguments typed in the settings window: blanks separate words, single
// quotes keep everything, double quotes keep everything but \" and \\.
// None when a quoted part is left open.
std::optional<std::vector<std::string>> split_shell_args(std::string_view text);

}  // namespace lorv_app::window::model
