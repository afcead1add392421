#pragma once
// Where a pane's shell comes from: reattached to a pane its server still
// runs, or spawned fresh (with the old pane's screen restored when the
// reattach failed). The blocking work runs on the background pool; until
// it lands the pane shows a placeholder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/terminal/link/route.hpp"
#include "lorv_app/terminal/view/view.hpp"

namespace lorv_app::terminal::view {

struct ShellRequest {
    std::optional<lorv_app::terminal::link::PaneWorkspace> workspace{};
    std::optional<std::uint64_t> reattach{};  // the pane to join, when it may still run
    std::optional<std::filesystem::path> cwd{};
    std::optional<lorv_core::wire::protocol::ShellSpec> shell{};
    std::optional<std::string> owner{};  // hyphenated workspace id
};

struct ShellParts {
    lorv_app::terminal::link::RemoteTerminal terminal;
    std::optional<lorv_app::terminal::link::PaneWorkspace> workspace;
    std::optional<lorv_core::wire::protocol::ShellSpec> shell;
    std::uint64_t pane_id = 0;
    std::optional<std::string> owner;
    bool attached = false;
};

// Blocks on sockets and on starting the server: never on the interface
// thread. Failures come back as the rendered error chain.
std::expected<ShellParts, std::string> spawn_shell_terminal_in(ShellRequest request);

// One pane's place in the window: a placeholder until its shell lands on
// the interface thread, then the pane's view. The landed view takes the
// focus only when the placeholder had it.
class ShellSlot {
public:
    ShellSlot(Context<ShellSlot>& cx, lorv::ui::WindowId window, ShellRequest request);

    lorv::ui::AnyElement render(Window& window, Context<ShellSlot>& cx);

    lorv::ui::FocusHandle focus_handle = lorv::ui::FocusHandle::make();
    std::optional<lorv::ui::Entity<TerminalView>> view;
    std::optional<std::string> failure;

private:
    void landed(std::expected<ShellParts, std::string> parts, Context<ShellSlot>& cx);

    lorv::ui::WindowId window_;
    lorv::ui::Task spawn_;
};

}  // namespace lorv_app::terminal::view
