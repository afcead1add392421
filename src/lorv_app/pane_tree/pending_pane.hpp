#pragma once
// The view that stands in a leaf while the pane's shell is being started on
// a server that has to be reached first. It shows that the machine is being
// reached, or why it could not be, and offers to try again.

#include <cstdint>
#include <optional>
#include <string>

#include "lorv_core/layout/machine.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::pane_tree {

// The spawn a placeholder waits for: what the new pane is to be, kept so
// that it can be tried again. The pane id is known once the server gave one.
struct PendingSpawn {
    std::optional<std::uint64_t> pane_id{};
    std::optional<std::string> cwd{};
    std::optional<lorv_core::config::shells::ShellSpec> shell{};
    std::optional<lorv_core::layout::machine::AgentFacts> agent{};
};

// The user asked to start the pane again.
struct RetryRequested {};

class PendingPane {
public:
    PendingPane(PendingSpawn s, std::string where) : spawn(std::move(s)), label(std::move(where)) {}

    lorv::ui::AnyElement render(lorv::ui::Window& window, lorv::ui::Context<PendingPane>& cx);

    // The spawn failed: shows the error with a way to try again.
    void fail(std::string message, lorv::ui::Context<PendingPane>& cx);
    // Back to the starting state at once, then asks for the spawn again.
    void retry(lorv::ui::Context<PendingPane>& cx);

    PendingSpawn spawn;
    lorv::ui::FocusHandle focus_handle = lorv::ui::FocusHandle::make();
    std::string label;                 // where the shell is being started
    std::optional<std::string> error;  // absent while the spawn runs
    // Set by the pane tree each frame: the leaf's opacity when dimmed.
    float opacity = 1;
};

// How long one turn of the spinner takes.
inline constexpr auto kSpinTurn = std::chrono::milliseconds(900);

}  // namespace lorv_app::pane_tree
