/*
 * Gets a pane its shell and puts the resulting view in the pane's place. The constructor sends the
 * request to a background task, which tries to reattach and otherwise spawns. The result comes
 * back through landed, which stores either a view or an error text. What render draws follows from
 * those two fields, so landed notifies on both paths.
 */
#include "lorv_app/terminal/view/shell_slot.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::terminal::view {

namespace pt = lorv_app::terminal::link;
namespace protocol = lorv_core::wire::protocol;
using namespace lorv::ui;

namespace {

namespace msg = lorv_app::i18n::msg;

}  // namespace

std::expected<ShellParts, std::string> spawn_shell_terminal_in(ShellRequest request) {
    const auto route = pt::PaneRoute::for_workspace(request.workspace);
    std::optional<protocol::RestoreFrom> restore;
    if (request.reattach) {
        auto attached = pt::RemoteTerminal::attach_on(route, *request.reattach);
        if (attached)
            return ShellParts{std::move(*attached), request.workspace, request.shell, *request.reattach, request.owner, true};
        // Both kinds of attach failure lead to a fresh spawn; they differ only in how they are
        // logged.
        if (pt::attach_unanswered(attached.error()))
            lorv_core::base::log::warn("lorv_app::terminal::view", "attach to pane {} went unanswered ({}); spawning fresh", *request.reattach, attached.error().to_string());
        else
            lorv_core::base::log::info("lorv_app::terminal::view", "pane {} is gone on its machine ({}); spawning fresh", *request.reattach, attached.error().to_string());
        // Set only after a failed reattach, so a pane that never named an old one spawns without a
        // restored screen.
        restore = protocol::RestoreFrom{*request.reattach, std::string(lorv_app::i18n::t(msg::RestoredScreenBanner))};
    }
    auto spawned = pt::RemoteTerminal::spawn_on(
        route, pt::SpawnRequest{.cwd = request.cwd, .shell = request.shell, .workspace = request.owner, .restore = restore});
    if (!spawned) return std::unexpected(spawned.error().to_string());
    // The pane id is the one the spawn returned, not the id asked for in reattach.
    return ShellParts{std::move(spawned->first), request.workspace, request.shell, spawned->second, request.owner, false};
}

ShellSlot::ShellSlot(Context<ShellSlot>& cx, WindowId window, ShellRequest request) : window_(window) {
    using Outcome = std::shared_ptr<std::expected<ShellParts, std::string>>;
    spawn_ = cx.template spawn_background<Outcome>(
        [request = std::move(request)]() mutable {
            return std::make_shared<std::expected<ShellParts, std::string>>(spawn_shell_terminal_in(std::move(request)));
        },
        [](ShellSlot& slot, Outcome outcome, Context<ShellSlot>& cx) { slot.landed(std::move(*outcome), cx); });
}

void ShellSlot::landed(std::expected<ShellParts, std::string> parts, Context<ShellSlot>& cx) {
    // No retry follows a failure: the view stays unset and the placeholder goes on showing the
    // error.
    if (!parts) {
        lorv_core::base::log::warn("lorv_app::terminal::view", "pane shell did not start: {}", parts.error());
        failure = parts.error();
        cx.notify();
        return;
    }
    // The id is read after the terminal is moved out, which is fine because only that one member
    // was moved from.
    auto entity = TerminalView::with_terminal(cx.app(), std::move(parts->terminal), parts->pane_id);
    entity.update(cx.app(), [&](TerminalView& v, Context<TerminalView>&) {
        if (parts->shell) v.shell_program = parts->shell->program;
    });
    view = entity;
    // The window may have closed while the shell was starting, in which case the lookup gives null
    // and focus is left alone. Otherwise focus must move now, since the next render no longer
    // draws the placeholder that tracks the old handle.
    if (auto* window = cx.app().window(window_); window && focus_handle.is_focused(*window)) {
        const auto handle = entity.read(cx.app())->focus_handle;
        window->focus(handle);
    }
    cx.notify();
}

AnyElement ShellSlot::render(Window&, Context<ShellSlot>&) {
    if (view) return AnyElement(AnyView(*view));
    auto placeholder = div().id("pane-placeholder").size_full().track_focus(focus_handle).p(px(4));
    if (failure) placeholder.child(lorv::ui::text(*failure));
    return AnyElement(std::move(placeholder));
}

}  // namespace lorv_app::terminal::view
